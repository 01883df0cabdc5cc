/*
 * Tests the TVKSysData field codecs, which turn text into fixed-size byte fields and back: BCD,
 * big- and little-endian binary, ASC and Text. Each table test calls a codec through the shared
 * SetFn or GetFn pointer type, with a TVKCodecContext that carries a code page. It then compares
 * the return value, the field bytes or the decoded string. Later tests check that ASC cuts between
 * whole characters, that Text escapes control bytes as {$hh}, that the AsciiTransparent shortcut
 * matches full conversion, and that encode, decode, encode gives the same bytes.
 */
#include "data/sysdata.h"

#include <gtest/gtest.h>

#include "runtime/codepage.h"

namespace vk {
namespace {

using SetFn = bool (*)(const TVKCodecContext&, std::u16string_view, uint8_t*, int32_t);
using GetFn = std::u16string (*)(const TVKCodecContext&, const uint8_t*, int32_t);

// One row of the Set table; the field size is taken from want, so one vector gives both the size
// and the expected bytes.
struct SetCase {
  const char* name;
  SetFn set;
  std::u16string text;
  TVKBytes want;  // the field after Set (it starts filled with EE)
  bool ok;
};

// Worked cases: BCD right-aligns two digits per byte, so "5" in two bytes gives 00 05, and "100"
// needs three digit places that one byte lacks, so it is refused. Empty or non-numeric text writes
// zeros and succeeds. BIN in one byte takes -128..255 and writes big-endian two's complement, so
// -2 in four bytes is FF FF FF FE. A 3-byte BIN field returns true but stays EE. BINLE and PecrBIN
// write the same value low byte first, so 258 gives 02 01.
TEST(SysData, SetWritesTheFieldOrRefusesWhatDoesNotFit) {
  const uint8_t E = 0xEE;  // untouched
  const SetCase cases[] = {
      {"BCD 1234", &TVKSysData::SetBCD, u"1234", {0x12, 0x34}, true},
      {"BCD 5", &TVKSysData::SetBCD, u"5", {0x00, 0x05}, true},
      {"BCD 99 in one byte", &TVKSysData::SetBCD, u"99", {0x99}, true},
      {"BCD 100 in one byte", &TVKSysData::SetBCD, u"100", {E}, false},
      {"BCD 98765 in two", &TVKSysData::SetBCD, u"98765", {E, E}, false},
      {"BCD 1234567 in three", &TVKSysData::SetBCD, u"1234567", {E, E, E}, false},
      {"BCD empty", &TVKSysData::SetBCD, u"", {0x00, 0x00}, true},
      {"BCD not a number", &TVKSysData::SetBCD, u"12a", {0x00, 0x00}, true},
      {"BCD 20 digits", &TVKSysData::SetBCD, u"99999999999999999999", {E, E, E, E, E, E, E, E, E, E}, false},
      {"BIN 300 in one byte", &TVKSysData::SetBIN, u"300", {E}, false},
      {"BIN 255 in one byte", &TVKSysData::SetBIN, u"255", {0xFF}, true},
      {"BIN -128 in one byte", &TVKSysData::SetBIN, u"-128", {0x80}, true},
      {"BIN -129 in one byte", &TVKSysData::SetBIN, u"-129", {E}, false},
      {"BIN -1 in two", &TVKSysData::SetBIN, u"-1", {0xFF, 0xFF}, true},
      {"BIN 65536 in two", &TVKSysData::SetBIN, u"65536", {E, E}, false},
      {"BIN 258 in two", &TVKSysData::SetBIN, u"258", {0x01, 0x02}, true},
      {"BIN 4294967295 in four", &TVKSysData::SetBIN, u"4294967295", {E, E, E, E}, false},
      {"BIN $FFFFFFFF in four", &TVKSysData::SetBIN, u"$FFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF}, true},
      {"BIN -2 in four", &TVKSysData::SetBIN, u"-2", {0xFF, 0xFF, 0xFF, 0xFE}, true},
      {"BIN x", &TVKSysData::SetBIN, u"x", {0x00, 0x00}, true},
      {"BIN size 3 untouched", &TVKSysData::SetBIN, u"5", {E, E, E}, true},
      {"BIN size 8", &TVKSysData::SetBIN, u"-2", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, true},
      {"UBIN 4294967295", &TVKSysData::SetUBIN, u"4294967295", {0xFF, 0xFF, 0xFF, 0xFF}, true},
      {"UBIN 4294967296", &TVKSysData::SetUBIN, u"4294967296", {E, E, E, E}, false},
      {"UBIN -1 in four", &TVKSysData::SetUBIN, u"-1", {0xFF, 0xFF, 0xFF, 0xFF}, true},
      {"UBIN 2 bytes as BIN", &TVKSysData::SetUBIN, u"258", {0x01, 0x02}, true},
      {"BINLE 258", &TVKSysData::SetBINLE, u"258", {0x02, 0x01}, true},
      {"BINLE 70000 in two", &TVKSysData::SetBINLE, u"70000", {E, E}, false},
      {"BINLE four", &TVKSysData::SetBINLE, u"$01020304", {0x04, 0x03, 0x02, 0x01}, true},
      {"PecrBIN 258", &TVKSysData::SetPecrBIN, u"258", {0x02, 0x01}, true},
  };
  // 65001 is UTF-8; the numeric codecs here do not depend on the code page.
  TVKCodecContext ctx{65001};
  for (const auto& c : cases) {
    // Filling with EE shows every byte Set leaves alone: on refusal want is all EE, so a refused
    // value must not touch the field.
    TVKBytes field(c.want.size(), E);
    // The case name tags any failure, because both expectations share one loop.
    EXPECT_EQ(c.set(ctx, c.text, field.data(), static_cast<int32_t>(field.size())), c.ok) << c.name;
    EXPECT_EQ(field, c.want) << c.name;
  }
}

// One row of the Get table: the raw field bytes and the text Get must produce from them.
struct GetCase {
  const char* name;
  GetFn get;
  TVKBytes bytes;
  std::u16string want;
};

// BIN reads sizes 1 and 2 as unsigned (FF FF gives 65535) and sizes 4 and 8 as signed (FF FF FF FF
// gives -1). Size 3 gives an empty string. A BCD nibble above 9 makes the whole value "0". ASC
// drops the blanks and CR around "A B". Text writes each control byte as {$hh}.
TEST(SysData, GetReadsTheField) {
  const GetCase cases[] = {
      {"BCD", &TVKSysData::GetBCD, {0x00, 0x12, 0x34}, u"1234"},
      {"BCD zero", &TVKSysData::GetBCD, {0x00, 0x00, 0x00}, u"0"},
      {"BCD not decimal", &TVKSysData::GetBCD, {0x0A, 0x00}, u"0"},
      {"BIN -1 size 4", &TVKSysData::GetBIN, {0xFF, 0xFF, 0xFF, 0xFF}, u"-1"},
      {"BIN size 2 unsigned", &TVKSysData::GetBIN, {0xFF, 0xFF}, u"65535"},
      {"BIN size 1", &TVKSysData::GetBIN, {0xFE}, u"254"},
      {"BIN size 8", &TVKSysData::GetBIN, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, u"-2"},
      {"BIN size 3", &TVKSysData::GetBIN, {0x01, 0x02, 0x03}, u""},
      {"UBIN size 4", &TVKSysData::GetUBIN, {0xFF, 0xFF, 0xFF, 0xFF}, u"4294967295"},
      {"BINLE", &TVKSysData::GetBINLE, {0x02, 0x01}, u"258"},
      {"BINLE size 4", &TVKSysData::GetBINLE, {0xFE, 0xFF, 0xFF, 0xFF}, u"-2"},
      {"ASC", &TVKSysData::GetASC, {0x41, 0x42, 0, 0, 0, 0, 0, 0, 0, 0}, u"AB"},
      {"ASC blanks", &TVKSysData::GetASC, {0x20, 0x41, 0x20, 0x42, 0x0D, 0x00}, u"A B"},
      {"Text", &TVKSysData::GetText, {0x41, 0x0D, 0x0A, 0x09, 0x42, 0x00}, u"A{$0D}{$0A}{$09}B"},
  };
  // One UTF-8 context serves every case.
  TVKCodecContext ctx{65001};
  for (const auto& c : cases)
    EXPECT_EQ(c.get(ctx, c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.want) << c.name;
}

// ASC writes only whole characters into a 5-byte field and zero-fills the rest. For example, in
// 65001 "ABC中" needs 3 + 3 bytes, so 中 is dropped and two zeros follow. In 936 each of 苹果汁 takes
// two bytes, so two fit and byte 5 is zero.
TEST(SysData, AscCutsAtWholeCharactersAndZeroFills) {
  struct Case {
    uint32_t cp;
    std::u16string text;
    TVKBytes want;
  } cases[] = {
      {1252, u"ABCDEFGHIJKL", {'A', 'B', 'C', 'D', 'E'}},
      {1252, u"AB", {'A', 'B', 0, 0, 0}},
      {65001, u"ABC中", {'A', 'B', 'C', 0, 0}},
      {65001, u"中A", {0xE4, 0xB8, 0xAD, 'A', 0}},
      {936, u"苹果汁", {0xC6, 0xBB, 0xB9, 0xFB, 0}},
      {950, u"Aあい", {'A', 0xA3, 0xC0, 0xA3, 0xCA}},
  };
  // Each field starts as EE, so a byte the codec skipped would show in the comparison.
  for (const auto& c : cases) {
    TVKBytes field(5, 0xEE);
    // {c.cp} builds a context from the code page alone; every case must report success even when
    // text is cut.
    EXPECT_TRUE(TVKSysData::SetASC({c.cp}, c.text, field.data(), 5));
    EXPECT_EQ(field, c.want) << c.cp;
  }
}

TEST(SysData, TextUnescapesOnSetAndEscapesOnGet) {
  TVKCodecContext ctx{65001};
  TVKBytes field(8, 0);
  // Set turns the {$0D}{$0A} escapes back into raw bytes and zero-fills the 8-byte field, and Get
  // restores the same escaped text.
  ASSERT_TRUE(TVKSysData::SetText(ctx, u"A{$0D}{$0A}B", field.data(), 8));
  EXPECT_EQ(field, (TVKBytes{'A', 0x0D, 0x0A, 'B', 0, 0, 0, 0}));
  EXPECT_EQ(TVKSysData::GetText(ctx, field.data(), 8), u"A{$0D}{$0A}B");
  // UnescapeControlChars accepts backslash escapes, <br> (which becomes CR LF) and {$hh} in one
  // string.
  EXPECT_EQ(TVKSysData::UnescapeControlChars(u"a\\r\\n\\tb<br>c{$09}"), u"a\r\n\tb\r\nc\t");
}

// Text fields copy ASCII and decode padded bytes only up to their first
// zero when the code page keeps ASCII as its own bytes: for every code page
// that gives exactly what the full conversion gives.
TEST(SysData, TextShortcutsGiveWhatConvertingGives) {
  // Texts cover empty, blanks, escapes, backslash sequences, CJK, Latin-1 letters, raw control
  // characters and strings longer than either field size.
  const std::u16string texts[] = {u"",      u"ABC",          u" A B ",      u"tab\there", u"{$09}x{$0D}",
                                  u"a\\tb", u"苹果汁 12",     u"Äpfel rot",  u"\u0001x\u001F",
                                  u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", u"产地：山东产地：山东产地：山东"};
  // Fields include blank padding, a zero inside the field, no zero at all, and lone or truncated
  // multi-byte sequences, so the first-zero shortcut is tested at its edges.
  const TVKBytes fields[] = {
      {'A', 'B', 0, 0, 0, 0},        {0x20, 0x41, 0x09, 0, 0, 0},   {'A', 0, 'B', 0, 0, 0},
      {0, 0, 0, 0, 0, 0},            {0x81, 0, 0, 0, 0, 0},         {0xE4, 0xB8, 0, 0, 0, 0},
      {0xC4, 0xE3, 'A', 0, 0, 0},    {0x0D, 'A', 0x0A, 0, 0, 0},    {'A', 'B', 'C', 'D', 'E', 'F'},
      {0xC6, 0xBB, 0xB9, 0xFB, 0x81, 0x40}, {0x82, 0xA0, 0, 0, 0, 0}, {0x20, 0x20, 0, 0x20, 0, 0},
  };
  // The slow context keeps AsciiTransparent at its default, while the fast one takes what
  // IsAsciiTransparent reports for the code page. Each pair of calls therefore compares the
  // shortcut, wherever it is enabled, with full conversion.
  for (uint32_t cp : {936u, 65001u, 1252u, 932u, 949u, 950u, 1200u, 0u}) {
    TVKCodecContext slow{cp}, fast{cp};
    fast.AsciiTransparent = IsAsciiTransparent(cp);
    for (SetFn set : {&TVKSysData::SetASC, &TVKSysData::SetText}) {
      for (const auto& t : texts) {
        // Size 4 forces most texts to be cut, while size 40 fits them, so both the cutting and the
        // zero-fill paths are compared.
        for (int32_t n : {4, 40}) {
          TVKBytes a(static_cast<size_t>(n), 0xEE), b(static_cast<size_t>(n), 0xEE);
          // Both the success flag and the written bytes must agree.
          EXPECT_EQ(set(slow, t, a.data(), n), set(fast, t, b.data(), n));
          EXPECT_EQ(a, b) << cp << " " << n;
        }
      }
    }
    for (GetFn get : {&TVKSysData::GetASC, &TVKSysData::GetText}) {
      for (const auto& f : fields) {
        const int32_t n = static_cast<int32_t>(f.size());
        EXPECT_EQ(get(slow, f.data(), n), get(fast, f.data(), n)) << cp << " " << int(f[0]);
      }
    }
  }
}

// Every codec: encode -> decode -> encode gives the same bytes.
TEST(SysData, EveryCodecRoundTrips) {
  // One codec pair with the field size and the text to encode first.
  struct Pair {
    SetFn set;
    GetFn get;
    int32_t size;
    std::u16string text;
  } pairs[] = {
      {&TVKSysData::SetBCD, &TVKSysData::GetBCD, 6, u"123456789012"},
      {&TVKSysData::SetBIN, &TVKSysData::GetBIN, 1, u"-1"},
      {&TVKSysData::SetBIN, &TVKSysData::GetBIN, 2, u"-300"},
      {&TVKSysData::SetBIN, &TVKSysData::GetBIN, 4, u"-123456"},
      {&TVKSysData::SetBIN, &TVKSysData::GetBIN, 8, u"-1234567890123"},
      {&TVKSysData::SetUBIN, &TVKSysData::GetUBIN, 4, u"-5"},
      {&TVKSysData::SetBINLE, &TVKSysData::GetBINLE, 4, u"70000"},
      {&TVKSysData::SetASC, &TVKSysData::GetASC, 6, u"Ṭest中"},
      {&TVKSysData::SetText, &TVKSysData::GetText, 12, u"a\r\nb\tc"},
  };
  TVKCodecContext ctx{65001};
  for (const auto& p : pairs) {
    // a holds the first encoding and b the re-encoding of the decoded text.
    TVKBytes a(p.size, 0), b(p.size, 0);
    ASSERT_TRUE(p.set(ctx, p.text, a.data(), p.size));
    // The decoded text may differ from p.text: UBIN -5 in four bytes reads back as 4294967291, and
    // Text returns the CR, LF and tab escaped. This is why the check compares bytes rather than
    // strings.
    std::u16string back = p.get(ctx, a.data(), p.size);
    ASSERT_TRUE(p.set(ctx, back, b.data(), p.size));
    // The text is narrowed one code unit at a time, so only its ASCII part prints legibly.
    EXPECT_EQ(a, b) << std::string(back.begin(), back.end());
  }
}

}  // namespace
}  // namespace vk
