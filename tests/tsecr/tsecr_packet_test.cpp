// The dataset packet reader: what it keeps of a good packet (names, type
// classes, values with null apart from empty) and which bodies it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/types.h"
#include "tsecr/tsecr_packet.h"

namespace {

using vk::TVKDataPacket;
using vk::TVKPacketFieldClass;
using vk::TVKPacketValue;
using C = TVKPacketFieldClass;

const std::string kHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Hands the body's bytes to ReadDataPacket as a pointer and length; the bool says whether the body
// was taken as a packet.
bool Read(const std::string& body, TVKDataPacket& p) {
  return vk::ReadDataPacket(reinterpret_cast<const uint8_t*>(body.data()), body.size(), p);
}

// Wraps field and row markup in the DATAPACKET, METADATA, FIELDS, PARAMS and ROWDATA layout the
// reader accepts; an empty rows string gives an empty ROWDATA element.
std::string Packet(const std::string& fields, const std::string& rows) {
  return kHead + R"(<DATAPACKET Version="2.0"><METADATA><FIELDS>)" + fields +
         "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// V gives a present value from UTF-8; kNull is the absent value, which is what a row gets for an
// attribute it leaves out.
TVKPacketValue V(const char* utf8) { return vk::Utf8ToUtf16(utf8); }
const TVKPacketValue kNull;

// Row 1's Name decodes its entities to &, <, quotes, CR, LF and tab, with é kept; row 2 has
// Name="" (present, empty) and omits Price and Made (null); the bare third ROW gives four nulls.
TEST(TSecrPacket, ReadsNamesClassesAndValuesWithNullApartFromEmpty) {
  const std::string body = Packet(
      R"(<FIELD attrname="ID" fieldtype="i4"/><FIELD attrname="Name" fieldtype="string" WIDTH="255"/>)"
      R"(<FIELD attrname="Price" fieldtype="r8"/><FIELD attrname="Made" fieldtype="dateTime"/>)",
      R"(<ROW ID="1" Name="a&amp;b &lt;&quot;c&quot;&gt;&#13;&#10;&#9;é" Price="1.5" Made="20240305T14:07:09000"/>)"
      R"(<ROW ID="2" Name=""/><ROW/>)");
  TVKDataPacket p;
  ASSERT_TRUE(Read(body, p));
  ASSERT_EQ(p.Fields.size(), 4u);
  EXPECT_EQ(p.Fields[1].Name, u"Name");
  EXPECT_EQ(p.Fields[0].Class, C::Integer);
  EXPECT_EQ(p.Fields[1].Class, C::Text);
  EXPECT_EQ(p.Fields[2].Class, C::Floating);
  EXPECT_EQ(p.Fields[3].Class, C::DateTime);
  // Field lookup ignores case, so "made" finds Made at index 3; an unknown name gives -1.
  EXPECT_EQ(p.FieldIndex(u"made"), 3);
  EXPECT_EQ(p.FieldIndex(u"Nope"), -1);
  const std::vector<vk::TVKPacketRow> rows = {
      {V("1"), V("a&b <\"c\">\r\n\t\xC3\xA9"), V("1.5"), V("20240305T14:07:09000")},
      {V("2"), V(""), kNull, kNull},
      {kNull, kNull, kNull, kNull},
  };
  EXPECT_EQ(p.Rows, rows);
}

// Type names match exactly, so "I4" in upper case falls to Other, like time, boolean and bin.hex.
TEST(TSecrPacket, EveryFieldTypeHasItsClass) {
  const struct {
    const char* type;
    C cls;
  } cases[] = {
      {"string", C::Text},       {"string.uni", C::Text}, {"wstring", C::Text},      {"i1", C::Integer},
      {"i2", C::Integer},        {"i4", C::Integer},      {"i8", C::Integer},        {"ui1", C::Integer},
      {"ui2", C::Integer},       {"ui4", C::Integer},     {"ui8", C::Integer},       {"r4", C::Floating},
      {"r8", C::Floating},       {"fixed", C::Floating},  {"fixedFMT", C::Floating}, {"date", C::Date},
      {"dateTime", C::DateTime}, {"SQLdateTime", C::DateTime}, {"time", C::Other},   {"boolean", C::Other},
      {"bin.hex", C::Other},     {"I4", C::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    TVKDataPacket p;
    // Each type is read as a one-field packet with an empty ROWDATA.
    ASSERT_TRUE(Read(Packet(std::string(R"(<FIELD attrname="F" fieldtype=")") + c.type + "\"/>", ""), p));
    ASSERT_EQ(p.Fields.size(), 1u);
    EXPECT_EQ(p.Fields[0].Class, c.cls);
    EXPECT_TRUE(p.Rows.empty());
  }
}

// Every case must be refused and leave the fresh packet with no fields and no rows; "truncated"
// drops the last 20 characters of an otherwise good body.
TEST(TSecrPacket, RefusesWhatIsNotAPacket) {
  const std::string field = R"(<FIELD attrname="A" fieldtype="i4"/>)";
  const std::string good = Packet(field, R"(<ROW A="1"/>)");
  const struct {
    const char* what;
    std::string body;
  } cases[] = {
      {"empty body", ""},
      {"plain text", "TotalLine\r\n5\r\n"},
      {"truncated", good.substr(0, good.size() - 20)},
      {"wrong root", kHead + "<PACKET><METADATA><FIELDS/></METADATA><ROWDATA/></PACKET>"},
      {"no metadata", kHead + "<DATAPACKET><ROWDATA/></DATAPACKET>"},
      {"no fields", kHead + "<DATAPACKET><METADATA/><ROWDATA/></DATAPACKET>"},
      {"no rowdata", kHead + "<DATAPACKET><METADATA><FIELDS>" + field + "</FIELDS></METADATA></DATAPACKET>"},
      {"rows before fields",
       kHead + R"(<DATAPACKET><ROWDATA><ROW A="1"/></ROWDATA><METADATA><FIELDS>)" + field +
           "</FIELDS></METADATA></DATAPACKET>"},
      {"field without type", Packet(R"(<FIELD attrname="A"/>)", "")},
      {"field without name", Packet(R"(<FIELD fieldtype="i4"/>)", "")},
      {"other element among rows", Packet(field, R"(<ROW A="1"/><RECORD A="2"/>)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TVKDataPacket p;
    EXPECT_FALSE(Read(c.body, p));
    EXPECT_TRUE(p.Fields.empty());
    EXPECT_TRUE(p.Rows.empty());
  }
  // One packet object is reused: after the good read holds 1 row, the later reads leave Rows
  // empty, so a read replaces earlier rows rather than adding to them.
  TVKDataPacket p;
  EXPECT_TRUE(Read(good, p));
  EXPECT_EQ(p.Rows.size(), 1u);
  EXPECT_TRUE(Read(Packet(field, ""), p)) << "an empty ROWDATA is a packet of no rows";
  // A self-closed ROWDATA is accepted the same way as an empty one.
  EXPECT_TRUE(Read(kHead + "<DATAPACKET><METADATA><FIELDS>" + field + "</FIELDS></METADATA><ROWDATA/></DATAPACKET>", p));
  EXPECT_TRUE(p.Rows.empty());
}

TEST(TSecrPacket, RefusesMoreRowsThanTheBound) {
  std::string rows;
  rows.reserve(vk::kMaxPacketRows * 7 + 7);
  // The loop runs kMaxPacketRows + 1 times, one row over the bound, so this body must be refused.
  for (size_t i = 0; i <= vk::kMaxPacketRows; ++i) rows += "<ROW/>";
  TVKDataPacket p;
  EXPECT_FALSE(Read(Packet(R"(<FIELD attrname="A" fieldtype="i4"/>)", rows), p));
  // Removing one six-character "<ROW/>" leaves exactly kMaxPacketRows rows, which is accepted.
  rows.resize(rows.size() - 6);
  EXPECT_TRUE(Read(Packet(R"(<FIELD attrname="A" fieldtype="i4"/>)", rows), p));
  EXPECT_EQ(p.Rows.size(), vk::kMaxPacketRows);
}

// Text cells write control characters as {$hh}, and null and empty both give "". Integers wrap to
// 32 bits: 4294967297 (2^32 + 1) gives 1 and 2147483648 (2^31) gives -2147483648. "1.50" loses its
// trailing zero. A date gains 00:00:00, and the compact date-time form with or without
// milliseconds gives "2024-03-05 14:07:09". Unreadable numbers and dates are kept as text, while
// Other gives "".
TEST(TSecrPacket, CellTextByClass) {
  const struct {
    C cls;
    TVKPacketValue value;
    std::u16string text;
  } cases[] = {
      {C::Text, V("a\r\nb\tc"), u"a{$0D}{$0A}b{$09}c"},
      {C::Text, kNull, u""},
      {C::Text, V(""), u""},
      {C::Integer, V("-42"), u"-42"},
      {C::Integer, V("4294967297"), u"1"},  // taken as a 32-bit value
      {C::Integer, V("2147483648"), u"-2147483648"},
      {C::Integer, V("x\t"), u"x{$09}"},  // not a number: kept as text
      {C::Floating, V("1.50"), u"1.5"},
      {C::Floating, V("1E20"), u"1E20"},
      {C::Floating, V("0.1"), u"0.1"},
      {C::Date, V("20240305"), u"2024-03-05 00:00:00"},
      {C::DateTime, V("20240305T14:07:09000"), u"2024-03-05 14:07:09"},
      {C::DateTime, V("20240305T14:07:09"), u"2024-03-05 14:07:09"},
      {C::DateTime, V("2024-03-05 14:07:09"), u"2024-03-05 14:07:09"},
      {C::DateTime, V("yesterday"), u"yesterday"},
      {C::Other, V("true"), u""},
  };
  for (const auto& c : cases) {
    // An absent value shows as <null> in the trace.
    SCOPED_TRACE(vk::Utf16ToUtf8(c.value.value_or(u"<null>")));
    EXPECT_EQ(vk::PacketCellText(c.cls, c.value), c.text);
  }
}

}  // namespace
