// The dataset packet in which an SQL-table scale answers a query over its
// HTTP link: an XML document whose root "DATAPACKET" holds "METADATA" (a
// "FIELDS" list, one "FIELD" per column with its "attrname" and
// "fieldtype") and then "ROWDATA" with one "ROW" element per record, one
// attribute per column whose value is not null. The reader keeps the
// column names, the class of each column's type and every value (a missing
// attribute is null, which is not the same as an empty text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

// What a column's fieldtype means for the text written from it.
enum class TVKPacketFieldClass : uint8_t { Text, Integer, Floating, Date, DateTime, Other };

struct TVKPacketField {
  std::u16string Name;
  TVKPacketFieldClass Class = TVKPacketFieldClass::Other;
};

// One value of a record; no value is null.
using TVKPacketValue = std::optional<std::u16string>;
using TVKPacketRow = std::vector<TVKPacketValue>;

struct TVKDataPacket {
  std::vector<TVKPacketField> Fields;
  std::vector<TVKPacketRow> Rows;  // each with one value per field

  // The first column of that name, letter case ignored; -1 when none.
  int32_t FieldIndex(std::u16string_view Name) const;
};

// A reply above these bounds is refused rather than held in memory.
inline constexpr size_t kMaxPacketBytes = size_t{256} << 20;
inline constexpr size_t kMaxPacketRows = 1000000;

// The class of a fieldtype ("string", "i4", "r8", "dateTime", ...); an
// unknown type is Other.
TVKPacketFieldClass PacketFieldClass(std::string_view FieldType);

// Reads a UTF-8 packet. False for anything that is not one: XML that is not
// well-formed, another root, no METADATA or FIELDS, a FIELD without a name
// or type, no ROWDATA, a ROWDATA before the fields, an element other than
// ROW inside ROWDATA, more than kMaxPacketRows rows or more than
// kMaxPacketBytes of input. An empty ROWDATA is a packet of no rows.
bool ReadDataPacket(const uint8_t* Data, size_t Size, TVKDataPacket& Out);

// A value as it goes into an uploaded text file: text with CR, LF and TAB
// written as {$0D}, {$0A} and {$09}; integers as the decimal of their
// value taken as a 32-bit signed integer; floating values in general
// notation with '.'; dates and date-times as "YYYY-MM-DD HH:mm:SS"; other
// types and null as empty. A number or date that cannot be read is kept as
// its (escaped) text rather than lost.
std::u16string PacketCellText(TVKPacketFieldClass Class, const TVKPacketValue& Value);

}  // namespace vk
