/*
 * Tests the text-file layer. It covers encoding detection from the byte-order mark, line indexing
 * of a file stream or a memory buffer into offset and count spans, and reading single lines back
 * through those spans. It also covers whole-file reading into tab-split cells, writing a header
 * and lines, and helpers for splitting, column matching, escaping, hex and IP addresses. WriteFile
 * puts each input in the temp directory and reopens it through TVKFileStream. FileCases supplies
 * the shared inputs with the lines the streaming index must yield.
 */
#include "data/text_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/sysdata.h"
#include "runtime/codepage.h"
#include "support/sdk_loader.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

// Writes the bytes unchanged to a fresh temp file and returns its path.
fs::path WriteFile(const TVKBytes& bytes) {
  // The counter gives every call a new name (t0.txt, t1.txt, ...), so a later file never
  // overwrites one a stream may still read.
  static int n = 0;
  fs::path p = vktest::TempDir() / ("t" + std::to_string(n++) + ".txt");
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return p;
}

TVKBytes Bytes(std::string_view s) { return TVKBytes(s.begin(), s.end()); }

TVKBytes Concat(std::initializer_list<TVKBytes> parts) {
  TVKBytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Byte-order marks for UTF-8, UTF-16 LE and UTF-16 BE, joined to bodies with Concat.
const TVKBytes kUtf8Mark{0xEF, 0xBB, 0xBF};
const TVKBytes kLEMark{0xFF, 0xFE};
const TVKBytes kBEMark{0xFE, 0xFF};

// One input file with the code page to read it in.
struct FileCase {
  const char* name;
  TVKBytes bytes;
  uint32_t cp;
  std::vector<std::u16string> lines;  // what the streaming index yields
};

// The cases cover blank lines and files of only line ends (which yield no lines), a CR alone
// ending a line, and BOM-less UTF-8 whose first bytes must be kept. In "utf16be mark", U+0A0D is
// stored as the bytes 0A 0D, which must not be taken as line ends inside a two-byte unit.
std::vector<FileCase> FileCases() {
  return {
      {"utf8 mark, CR LF, blank line", Concat({kUtf8Mark, Bytes("ID\tName\r\n1\tA\r\n\r\n2\tB\r\n")}), 65001,
       {u"ID\tName", u"1\tA", u"2\tB"}},
      {"utf8 without mark keeps its first bytes", Bytes("ID\tName\r\n1\t\xC3\xA9\r\n"), 65001,
       {u"ID\tName", u"1\té"}},
      {"LF only", Bytes("ID\tPrice\n1\t2.5\n2\t3\n"), 65001, {u"ID\tPrice", u"1\t2.5", u"2\t3"}},
      {"CR only", Bytes("ID\rX\rY"), 65001, {u"ID", u"X", u"Y"}},
      {"no final line end", Bytes("ID\tPrice\r\n1\t12.5"), 65001, {u"ID\tPrice", u"1\t12.5"}},
      {"CR alone inside a line", Bytes("ID\tName\tPrice\r\n1\tA\r\tB\t9.99\r\n"), 65001,
       {u"ID\tName\tPrice", u"1\tA", u"\tB\t9.99"}},
      {"utf16le mark", Concat({kLEMark, StringToCodePageBytes(u"ID\tName\r\n1\t中\r\n", 1200)}), 1200,
       {u"ID\tName", u"1\t中"}},
      {"utf16be mark", Concat({kBEMark, StringToCodePageBytes(u"ID\r\n\r\n1\t\u0A0D\n", 1201)}), 1201,
       {u"ID", u"1\t\u0A0D"}},
      {"utf16be without mark", StringToCodePageBytes(u"ID\n2", 1201), 1201, {u"ID", u"2"}},
      {"936", StringToCodePageBytes(u"ID\tName1\r\n1\t苹果\r\n", 936), 936, {u"ID\tName1", u"1\t苹果"}},
      {"empty file", {}, 65001, {}},
      {"only line ends", Bytes("\r\n\r\n\n"), 65001, {}},
  };
}

TEST(TextFile, StreamingIndexFindsEveryLineWhole) {
  // Each case checks the line count, each line's text read back through its span, and that the
  // memory scan gives the same offsets.
  for (const auto& c : FileCases()) {
    SCOPED_TRACE(c.name);
    auto f = TVKFileStream::OpenRead(WriteFile(c.bytes));
    ASSERT_TRUE(f);
    TVKSDKLinesInfo index = GetFileLinesInfo(*f, c.cp);
    ASSERT_EQ(index.size(), c.lines.size());
    for (size_t i = 0; i < index.size(); ++i) EXPECT_EQ(ReadLineFromFileStream(*f, index[i], c.cp), c.lines[i]);
    // The in-memory scan agrees with the file scan.
    TVKSDKLinesInfo mem = GetLinesInfo(c.bytes.data(), c.bytes.size(), c.cp);
    ASSERT_EQ(mem.size(), index.size());
    for (size_t i = 0; i < mem.size(); ++i) EXPECT_EQ(mem[i].Offset, index[i].Offset);
  }
}

// Lines of every length up to a few words, with every kind of line end, so
// that each end falls at each place of an eight-byte step of the scan.
TEST(TextFile, IndexFindsLineEndsAtEveryOffset) {
  // "\n\n" adds a blank line after each line, which the index skips, so want still has 40 entries.
  const char* ends[] = {"\r\n", "\r", "\n", "\n\n"};
  for (const char* end : ends) {
    std::string text;
    TVKSDKLinesInfo want;
    for (int len = 1; len <= 40; ++len) {
      want.push_back({static_cast<int32_t>(text.size()), len});
      // Tabs at even positions and letters at odd ones make each line real tab-separated cells.
      for (int i = 0; i < len; ++i) text += static_cast<char>(i % 2 ? 'a' + i % 26 : '\t');
      text += end;
    }
    const TVKBytes bytes(text.begin(), text.end());
    auto f = TVKFileStream::OpenRead(WriteFile(bytes));
    ASSERT_TRUE(f);
    // The streaming scan and the in-memory scan must both give exactly these spans.
    for (const TVKSDKLinesInfo& got : {GetFileLinesInfo(*f, 65001), GetLinesInfo(bytes.data(), bytes.size(), 65001)}) {
      ASSERT_EQ(got.size(), want.size()) << end;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Offset, want[i].Offset) << i;
        EXPECT_EQ(got[i].Count, want[i].Count) << i;
      }
    }
  }
}

TEST(TextFile, WholeFileReaderSplitsAtEveryLineEnd) {
  for (const auto& c : FileCases()) {
    SCOPED_TRACE(c.name);
    auto f = TVKFileStream::OpenRead(WriteFile(c.bytes));
    // GetImportStringsDynArray reads the whole file and splits every kept line on tabs.
    TVKStringsDynArray table = GetImportStringsDynArray(*f, c.cp);
    ASSERT_EQ(table.size(), c.lines.size());
    for (size_t i = 0; i < table.size(); ++i) {
      TVKStrings want = SplitString(c.lines[i], u'\t');
      // The last line of a file without a final line end gets one extra empty cell.
      std::u16string text = CodePageBytesToString(c.bytes, c.cp);
      // For "no final line end", the last line "1\t12.5" is expected as {"1", "12.5", ""}.
      bool lastOpen = i + 1 == table.size() && !text.empty() && text.back() != u'\n' && text.back() != u'\r';
      if (lastOpen) want.emplace_back();
      EXPECT_EQ(table[i], want) << i;
    }
  }
}

TEST(TextFile, WholeFileReaderDropsBlankAndSingleTabLines) {
  // The line holding only a tab and the empty line are both dropped, leaving the header and one
  // row; code page 0 is passed.
  auto f = TVKFileStream::OpenRead(WriteFile(Bytes("ID\tName\n\t\n\n1\tA\n")));
  TVKStringsDynArray t = GetImportStringsDynArray(*f, 0);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1], (TVKStrings{u"1", u"A"}));
}

TEST(TextFile, ReadLineDropsLineEndsInsideAHandMadeSpan) {
  auto f = TVKFileStream::OpenRead(WriteFile(Bytes("1\tA\r\tB\t9.99\r\n")));
  // The span {0, 11} covers "1\tA\r\tB\t9.99"; the CR inside it is left out of the text.
  EXPECT_EQ(ReadLineFromFileStream(*f, {0, 11}, 65001), u"1\tA\tB\t9.99");
}

TEST(TextFile, EncodingTypeComesFromTheMark) {
  EXPECT_EQ(GetFileEncodingType(WriteFile(Concat({kUtf8Mark, Bytes("ID")}))), 65001);
  EXPECT_EQ(GetFileEncodingType(WriteFile(Concat({kLEMark, Bytes("I")}))), 1200);
  EXPECT_EQ(GetFileEncodingType(WriteFile(kBEMark)), 1201);
  // Two bytes of the UTF-8 mark are not a mark, so the result is 0, as it is for plain text and a
  // missing file.
  EXPECT_EQ(GetFileEncodingType(WriteFile(Bytes("\xEF\xBB"))), 0);
  EXPECT_EQ(GetFileEncodingType(WriteFile(Bytes("ID"))), 0);
  EXPECT_EQ(GetFileEncodingType(vktest::TempDir() / "missing.txt"), 0);
}

TEST(TextFile, WrittenLinesReadBack) {
  for (uint32_t cp : {65001u, 1200u, 1201u, 936u}) {
    fs::path p = vktest::TempDir() / "out.txt";
    {
      auto w = TVKFileStream::Create(p);
      // WriteStreamHeader writes the code page's mark; 936 has none, so detection later returns 0
      // for it.
      ASSERT_TRUE(WriteStreamHeader(*w, cp));
      WriteLineToFileStream(*w, u"ID\tName1", cp);
      WriteLineToFileStream(*w, u"1\t苹果", cp);
    }
    uint16_t enc = GetFileEncodingType(p);
    EXPECT_EQ(enc, cp == 936 ? 0 : cp);
    auto f = TVKFileStream::OpenRead(p);
    TVKSDKLinesInfo idx = GetFileLinesInfo(*f, cp);
    // Two entries show the header adds no line of its own.
    ASSERT_EQ(idx.size(), 2u) << cp;
    EXPECT_EQ(ReadLineFromFileStream(*f, idx[1], cp), u"1\t苹果") << cp;
  }
}

TEST(TextFile, SplittingCellsAndPieces) {
  EXPECT_EQ(SplitString(u"a\tb\t", u'\t'), (TVKStrings{u"a", u"b", u""}));
  // An empty string gives no cells, but a lone tab gives two empty cells.
  EXPECT_EQ(SplitString(u"", u'\t'), TVKStrings{});
  EXPECT_EQ(SplitString(u"\t", u'\t'), (TVKStrings{u"", u""}));
  TVKStrings list{u"x"};
  // SplitStringList appends to the list it is given, so "x" stays first, and an empty piece is
  // kept between and after separators.
  SplitStringList(u"a;;b;", u";", list);
  EXPECT_EQ(list, (TVKStrings{u"x", u"a", u"", u"b", u""}));
  list.clear();
  SplitStringList(u"a<>b", u"<>", list);
  EXPECT_EQ(list, (TVKStrings{u"a", u"b"}));
  // Any line end (CR LF, LF or CR) splits rows, and the blank line is dropped.
  EXPECT_EQ(StringToStringDataItems(u"ID\tN\r\n1\ta\n\n2\tb\r3\tc"),
            (TVKStringsDynArray{{u"ID", u"N"}, {u"1", u"a"}, {u"2", u"b"}, {u"3", u"c"}}));
}

// A getter that returns nothing, so most test fields have a non-null get pointer.
std::u16string Get(const TVKCodecContext&, const uint8_t*, int32_t) { return {}; }

TEST(TextFile, ColumnsMatchFieldNamesWithAsciiCaseFolded) {
  const TVKSDKRAMFieldInfo fields[] = {
      FieldInfo(u"%Nil%", 0, nullptr, nullptr, 1), FieldInfo(u"ID", 1, nullptr, &Get, 3),
      FieldInfo(u"Price", 4, nullptr, &Get, 6),    FieldInfo(u"Ärger", 10, nullptr, &Get, 1),
      FieldInfo(u"ID", 11, nullptr, &Get, 1),
  };
  TVKStrings header{u"id", u"PRICE", u"Other", u"%nil%", u"ärger", u"Ärger", u"Id"};
  // Only ASCII letters are folded, so "ärger" misses "Ärger" while "Ärger" matches field 3.
  // "%nil%" gets -1 though a field of that name exists. "Id" maps to 1, the first ID, not the one
  // at index 4.
  EXPECT_EQ(GetFieldLineIndexs(header, fields, 5), (TVKIntegers{1, 2, -1, -1, -1, 3, 1}));
  EXPECT_EQ(GetFieldLineIndexs(u"ID\tprice", fields, 5), (TVKIntegers{1, 2}));
  EXPECT_EQ(GetFieldIndex(header, u"Price"), 1);
  EXPECT_EQ(GetFieldIndex(TVKStrings{u"ärger"}, u"Ärger"), -1);
  EXPECT_EQ(GetFieldIndex(TVKStringsDynArray{}, u"ID"), -1);
  // This overload gives one index per name: "b" finds "B" at 1 before the exact "b" at 3, "A"
  // finds "a" at 2, and the empty name matches nothing even though the header has an empty cell.
  EXPECT_EQ(GetFieldLineIndexs(TVKStrings{u"", u"B", u"a", u"b"}, TVKStrings{u"b", u"A", u"", u"z"}),
            (TVKIntegers{1, 2, -1, -1}));
  // The %Nil% field is left out, while the duplicate ID is kept in field order.
  EXPECT_EQ(GetHecrFields(fields, 5), u"ID\tPrice\tÄrger\tID");
}

TEST(TextFile, EscapesHexAndAddresses) {
  // At level 2 only CR is escaped in this string; level 3 also escapes LF and tab.
  EXPECT_EQ(EncodeStr(u"a\r\n\tb", 2), u"a{$0D}\n\tb");
  EXPECT_EQ(EncodeStr(u"a\r\n\tb", 3), u"a{$0D}{$0A}{$09}b");
  EXPECT_EQ(DecodeStr(u"a{$0D}{$0A}{$09}\\r\\nb"), u"a\r\n\t\r\nb");
  EXPECT_EQ(Bytes2Hex(TVKBytes{0x0A, 0xFF, 0x00}), u"0AFF00");
  // The pair "Fz" gives 00, and the odd trailing digit of "ABC" is dropped.
  EXPECT_EQ(Hex2Bytes(u"0aFz"), (TVKBytes{0x0A, 0x00}));
  EXPECT_EQ(Hex2Bytes(u"ABC"), TVKBytes{0xAB});
  TVKBytes buf{0, 0, 1, 0};
  EXPECT_TRUE(isMemZero(buf, 0, 2));
  EXPECT_FALSE(isMemZero(buf, 1, 2));
  // A range running past the end of the buffer still counts as zero when the bytes inside it are.
  EXPECT_TRUE(isMemZero(buf, 3, 10));
  EXPECT_EQ(IPToInteger(u"192.168.1.1"), 0xC0A80101u);
  // An octet above 255, too few or too many parts, letters, or an empty part all give 0.
  for (const char16_t* bad : {u"192.168.1.300", u"192.168.1", u"1.2.3.4.5", u"a.b.c.d", u"1..2.3"})
    EXPECT_EQ(IPToInteger(bad), 0u);
  EXPECT_EQ(IntegerToIP(0xC0A80101u), u"192.168.1.1");
  // The leading zero in "01" does not change the address.
  EXPECT_TRUE(SameIPAddress(u"10.0.0.1", u"10.0.0.01"));
  // Both backslash and slash count as separators.
  EXPECT_EQ(MyExtractFileName(u"C:\\data/dir\\plu.txt"), u"plu.txt");
  EXPECT_EQ(MyExtractFileName(u"plu.txt"), u"plu.txt");
}

}  // namespace
}  // namespace vk
