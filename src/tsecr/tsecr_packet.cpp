/*
 * Reads a DATAPACKET XML reply into field descriptions and rows of optional text values, and
 * renders one cell as output-file text. ParsePacket walks the root's children with pugixml: the
 * first METADATA supplies the fields, each with a name and a class taken from its fieldtype. A
 * single ROWDATA then supplies ROW elements whose attributes are matched to fields by name.
 * ReadDataPacket exposes a packet only when parsing succeeds, and PacketCellText formats a value
 * by its field's class, falling back to the escaped raw text when the value does not parse.
 */
#include "tsecr/tsecr_packet.h"

#include <pugixml.hpp>

#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "data/numbers.h"
#include "data/text_file.h"
#include "runtime/types.h"

namespace vk {

namespace {

// The escapes of a text cell of the TSecr family (CR, LF and TAB).
constexpr int32_t kTSecrCellEscapes = 3;

// An empty part counts as not digits, so a missing date or time piece makes the whole text fail.
bool IsDigits(std::u16string_view s) {
  if (s.empty()) return false;
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// "YYYYMMDD", "YYYY-MM-DD", optionally followed by "THH:MM:SS" (then
// milliseconds) or " HH:MM:SS", as "YYYY-MM-DD HH:mm:SS"; empty when the
// text is none of these.
std::u16string DateTimeText(std::u16string_view v) {
  // Both date forms leave the remainder in rest; with no remainder the time becomes 00:00:00.
  std::u16string_view y, mo, d, rest;
  if (v.size() >= 8 && IsDigits(v.substr(0, 8))) {
    y = v.substr(0, 4), mo = v.substr(4, 2), d = v.substr(6, 2), rest = v.substr(8);
  } else if (v.size() >= 10 && v[4] == u'-' && v[7] == u'-') {
    y = v.substr(0, 4), mo = v.substr(5, 2), d = v.substr(8, 2), rest = v.substr(10);
  } else {
    return {};
  }
  if (!IsDigits(y) || !IsDigits(mo) || !IsDigits(d)) return {};
  std::u16string time = u"00:00:00";
  if (!rest.empty()) {
    // The remainder needs a separator plus HH:MM:SS (9 characters); anything after that must be
    // digits and is dropped.
    if (rest.size() < 9 || (rest[0] != u'T' && rest[0] != u' ') || rest[3] != u':' || rest[6] != u':') return {};
    const std::u16string_view h = rest.substr(1, 2), mi = rest.substr(4, 2), s = rest.substr(7, 2);
    const std::u16string_view ms = rest.substr(9);
    if (!IsDigits(h) || !IsDigits(mi) || !IsDigits(s) || (!ms.empty() && !IsDigits(ms))) return {};
    time = std::u16string(h) + u":" + std::u16string(mi) + u":" + std::u16string(s);
  }
  return std::u16string(y) + u"-" + std::u16string(mo) + u"-" + std::u16string(d) + u" " + time;
}

}  // namespace

// Returns the first field that SameFieldName accepts, or -1 when none does.
int32_t TVKDataPacket::FieldIndex(std::u16string_view Name) const {
  for (size_t i = 0; i < Fields.size(); ++i)
    if (SameFieldName(Fields[i].Name, Name)) return static_cast<int32_t>(i);
  return -1;
}

TVKPacketFieldClass PacketFieldClass(std::string_view t) {
  using C = TVKPacketFieldClass;
  static constexpr struct {
    std::string_view Type;
    C Class;
  } kTypes[] = {
      {"string", C::Text},    {"string.uni", C::Text}, {"wstring", C::Text},  {"i1", C::Integer},
      {"i2", C::Integer},     {"i4", C::Integer},      {"i8", C::Integer},    {"ui1", C::Integer},
      {"ui2", C::Integer},    {"ui4", C::Integer},     {"ui8", C::Integer},   {"r4", C::Floating},
      {"r8", C::Floating},    {"fixed", C::Floating},  {"fixedFMT", C::Floating}, {"date", C::Date},
      {"dateTime", C::DateTime}, {"SQLdateTime", C::DateTime},
  };
  // The match is exact and case-sensitive; an unknown type becomes Other, which PacketCellText
  // renders as an empty cell.
  for (const auto& e : kTypes)
    if (e.Type == t) return e.Class;
  return C::Other;
}

namespace {

bool ParsePacket(const uint8_t* Data, size_t Size, TVKDataPacket& Out) {
  // Oversized input is refused before the XML parser sees it.
  if (Size > kMaxPacketBytes || (Size > 0 && Data == nullptr)) return false;
  pugi::xml_document doc;
  if (!doc.load_buffer(Data, Size, pugi::parse_default, pugi::encoding_utf8)) return false;
  const pugi::xml_node root = doc.document_element();
  if (std::string_view(root.name()) != "DATAPACKET") return false;

  // The fields come first: a ROWDATA met before them is no packet.
  bool haveFields = false, haveRows = false;
  // The keys view strings owned by doc, so the map is only valid while doc lives.
  std::unordered_map<std::string_view, size_t> column;
  for (const pugi::xml_node part : root.children()) {
    const std::string_view name = part.name();
    // A second METADATA matches neither branch and is ignored, like any other unknown child.
    if (name == "METADATA" && !haveFields) {
      const pugi::xml_node fields = part.child("FIELDS");
      if (!fields) return false;
      for (const pugi::xml_node f : fields.children("FIELD")) {
        const pugi::xml_attribute n = f.attribute("attrname"), t = f.attribute("fieldtype");
        if (!n || !t) return false;
        column.emplace(n.value(), Out.Fields.size());
        Out.Fields.push_back({Utf8ToUtf16(n.value()), PacketFieldClass(t.value())});
      }
      haveFields = true;
    } else if (name == "ROWDATA") {
      if (!haveFields || haveRows) return false;
      haveRows = true;
      for (const pugi::xml_node row : part.children()) {
        // Text and comment nodes are skipped, but any other element name, or a row beyond
        // kMaxPacketRows, rejects the whole packet.
        if (row.type() != pugi::node_element) continue;
        if (std::string_view(row.name()) != "ROW" || Out.Rows.size() >= kMaxPacketRows) return false;
        TVKPacketRow values(Out.Fields.size());
        for (const pugi::xml_attribute a : row.attributes()) {
          const auto at = column.find(a.name());
          // Attributes naming no field are ignored; a repeated attribute keeps its first value.
          if (at != column.end() && !values[at->second]) values[at->second] = Utf8ToUtf16(a.value());
        }
        Out.Rows.push_back(std::move(values));
      }
    }
  }
  // An empty ROWDATA still counts: the packet is valid with zero rows.
  return haveFields && haveRows;
}

}  // namespace

bool ReadDataPacket(const uint8_t* Data, size_t Size, TVKDataPacket& Out) {
  TVKDataPacket packet;
  const bool ok = ParsePacket(Data, Size, packet);
  // Out is replaced in both cases, so a failed parse never leaves partial fields or rows behind.
  Out = ok ? std::move(packet) : TVKDataPacket{};
  return ok;
}

std::u16string PacketCellText(TVKPacketFieldClass Class, const TVKPacketValue& Value) {
  if (!Value) return {};
  const std::u16string& v = *Value;
  switch (Class) {
    case TVKPacketFieldClass::Text:
      return EncodeStr(v, kTSecrCellEscapes);
    case TVKPacketFieldClass::Integer: {
      int64_t n = 0;
      // The 64-bit value wraps to 32 bits, for example 4294967297 becomes 1.
      if (ParseInt64(v, n) == TVKIntParse::ipOk) return IntToText(static_cast<int32_t>(static_cast<uint32_t>(n)));
      break;
    }
    case TVKPacketFieldClass::Floating: {
      // NaN as the default marks text that is not a number.
      const double x = MyStrToFloatDef(v, std::numeric_limits<double>::quiet_NaN());
      if (!std::isnan(x)) return MyFloatToStr(x);
      break;
    }
    case TVKPacketFieldClass::Date:
    case TVKPacketFieldClass::DateTime:
      if (std::u16string t = DateTimeText(v); !t.empty()) return t;
      break;
    case TVKPacketFieldClass::Other:
      return {};
  }
  // Integer, floating and date values that fail to parse are written as their escaped original
  // text.
  return EncodeStr(v, kTSecrCellEscapes);
}

}  // namespace vk
