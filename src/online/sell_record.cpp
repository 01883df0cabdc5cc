/*
 * Decodes the scale's sell request frame and builds the PLU records the PC answers with. The field
 * table gives each column name its offset, width and import function inside the 231-byte record.
 * BuildSellRecords passes the host's text, that table and a codec context to GenerateDataDynArray.
 * The context carries the price multiple taken from the request by PriceMultipleOf, and the price
 * importers read it from there. Every export function returns empty text.
 */
#include "online/sell_record.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "data/numbers.h"
#include "data/sysdata.h"
#include "data/table_ops.h"
#include "data/text_file.h"

namespace vk::online {

namespace {

// ---- Prices: the decimal text × the request's multiple, rounded half to
// even (unreadable text is 0), as BCD or big-endian binary ----
bool ImportPriceBCD(const TVKCodecContext& c, std::u16string_view s, uint8_t* p, int32_t n) {
  int64_t v = 0;
  // Negative results are refused because a BCD field has no sign; the binary variant below keeps
  // them.
  if (!ScaleDecimal(s, c.PriceMultiple, v) || v < 0) return false;
  return TVKSysData::WriteBCDValue(static_cast<uint64_t>(v), p, n);
}
bool ImportPriceBIN(const TVKCodecContext& c, std::u16string_view s, uint8_t* p, int32_t n) {
  int64_t v = 0;
  if (!ScaleDecimal(s, c.PriceMultiple, v)) return false;
  return TVKSysData::WriteBINValue(v, p, n);
}

// ---- Dates: BCD yyyyMMddhhmm; an empty cell leaves the zero bytes, other
// text that is no date is the first day of the calendar ----
bool ImportSellDate(const TVKCodecContext&, std::u16string_view s, uint8_t* p, int32_t n) {
  while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
  // A blank cell writes nothing, so the record keeps whatever bytes it already had there.
  if (s.empty()) return true;
  // NaN marks text that MyStrToDateTimeDef could not read; it then falls through to the defaults
  // below.
  const TDateTime invalid = std::numeric_limits<double>::quiet_NaN();
  TDateTime dt = MyStrToDateTimeDef(s, invalid);
  // The defaults are used when the text is no date, giving the 12 digits 189912300000.
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, sec = 0, ms = 0;
  if (!std::isnan(dt)) DecodeDateTime(dt, y, mo, d, h, mi, sec, ms);
  // A year outside 0..9999 would not fit the 4 year digits of the 12-digit value, so the cell
  // fails.
  if (y < 0 || y > 9999) return false;
  // Packs year, month, day, hour and minute as decimal digit groups; seconds and milliseconds are
  // dropped.
  const uint64_t v = static_cast<uint64_t>(y) * 100000000ull + static_cast<uint64_t>(mo) * 1000000ull +
                     static_cast<uint64_t>(d) * 10000ull + static_cast<uint64_t>(h) * 100ull +
                     static_cast<uint64_t>(mi);
  return TVKSysData::WriteBCDValue(v, p, n);
}

// ---- DiscountRate: an integer 0..100 (others 0), modulo 100, as the BCD
// digits 00dd ----
bool ImportRate(const TVKCodecContext&, std::u16string_view s, uint8_t* p, int32_t n) {
  int32_t v = StrToIntDef(s, 0);
  // Values out of range and unreadable text both become 0.
  if (v < 0 || v > 100) v = 0;
  // The modulo turns 100 into 0, so only 0..99 are ever written.
  return TVKSysData::WriteBCDValue(static_cast<uint64_t>(v % 100), p, n);
}

// The record is only ever written; reading it back is the scale's business.
std::u16string NoExport(const TVKCodecContext&, const uint8_t*, int32_t) { return {}; }

// Short aliases that keep each table row on one line; X exports nothing.
constexpr TVKSDKImportFun BCD = &TVKSysData::SetBCD;
constexpr TVKSDKImportFun BIN = &TVKSysData::SetBIN;
constexpr TVKSDKImportFun ASC = &TVKSysData::SetASC;
constexpr TVKSDKImportFun PRICE = &ImportPriceBCD;
constexpr TVKSDKImportFun DATE = &ImportSellDate;
constexpr TVKSDKExportFun X = &NoExport;

// Offsets run back to back, each field starting where the one before ends (ItemCode at 5, 8 wide,
// so Name1 at 13). The two unnamed 2-byte slots at 171 and 173 have no importer.
constexpr TVKSDKRAMFieldInfo kSellFields[] = {
    FieldInfo(u"ID", 0, BCD, X, 3),
    FieldInfo(u"DepartmentID", 3, BCD, X, 1),
    FieldInfo(u"GroupID", 4, BCD, X, 1),
    FieldInfo(u"ItemCode", 5, BCD, X, 8),
    FieldInfo(u"Name1", 13, ASC, X, 40),
    FieldInfo(u"Name2", 53, ASC, X, 40),
    FieldInfo(u"Name3", 93, ASC, X, 40),
    FieldInfo(u"Label1ID", 133, BIN, X, 1),
    FieldInfo(u"Label2ID", 134, BIN, X, 1),
    FieldInfo(u"BarcodeType1", 135, BIN, X, 1),
    FieldInfo(u"BarcodeType2", 136, BIN, X, 1),
    FieldInfo(u"UnitID", 137, BIN, X, 1),
    FieldInfo(u"Price", 138, PRICE, X, 6),
    FieldInfo(u"FreshnessDate", 144, BIN, X, 2),
    FieldInfo(u"PackageRange", 146, BIN, X, 1),
    FieldInfo(u"PackageType", 147, BIN, X, 1),
    FieldInfo(u"PackageWeight", 148, BCD, X, 4),
    FieldInfo(u"Text1ID", 152, BIN, X, 1),
    FieldInfo(u"Text2ID", 153, BIN, X, 1),
    FieldInfo(u"Text3ID", 154, BIN, X, 1),
    FieldInfo(u"Text4ID", 155, BIN, X, 1),
    FieldInfo(u"DiscountID", 156, BIN, X, 1),
    FieldInfo(u"Flag1", 157, BIN, X, 1),
    FieldInfo(u"Flag2", 158, BIN, X, 1),
    FieldInfo(u"TareID", 159, BIN, X, 1),
    FieldInfo(u"ICEValue", 160, BIN, X, 1),
    FieldInfo(u"ProducedDate", 161, DATE, X, 6),
    FieldInfo(u"PackageDays", 167, BIN, X, 2),
    FieldInfo(u"PackageHours", 169, BIN, X, 1),
    FieldInfo(u"Flag3", 170, BIN, X, 1),
    FieldInfo(kNilFieldName, 171, nullptr, nullptr, 2),
    FieldInfo(kNilFieldName, 173, nullptr, nullptr, 2),
    FieldInfo(u"OriginID", 175, BIN, X, 2),
    FieldInfo(u"DiscountRate", 177, &ImportRate, X, 2),
    FieldInfo(u"TareValue", 179, BCD, X, 4),
    FieldInfo(u"HalfDiscount", 183, BIN, X, 2),
    FieldInfo(u"QuarterDiscount", 185, BIN, X, 2),
    FieldInfo(u"Tax1", 187, BIN, X, 1),
    FieldInfo(u"Tax2", 188, BIN, X, 1),
    FieldInfo(u"Tax3", 189, BIN, X, 1),
    FieldInfo(u"Tax4", 190, BIN, X, 1),
    FieldInfo(u"ValidDate", 191, BIN, X, 2),
    FieldInfo(u"Text5ID", 193, BIN, X, 1),
    FieldInfo(u"Text6ID", 194, BIN, X, 1),
    FieldInfo(u"Text7ID", 195, BIN, X, 1),
    FieldInfo(u"Text8ID", 196, BIN, X, 1),
    FieldInfo(u"LimitPrice", 197, &ImportPriceBIN, X, 4),
    FieldInfo(u"TraceabilityCode", 201, BCD, X, 3),
    FieldInfo(u"PackagePrice", 204, PRICE, X, 4),
    FieldInfo(u"ProducedDateRule", 208, BIN, X, 1),
    FieldInfo(u"PackageDateFrom", 209, BIN, X, 1),
    FieldInfo(u"FreshnessDateFrom", 210, BIN, X, 1),
    FieldInfo(u"ValidDateFrom", 211, BIN, X, 1),
    FieldInfo(u"DiscountBeginTime", 212, DATE, X, 6),
    FieldInfo(u"DiscountEndTime", 218, DATE, X, 6),
    FieldInfo(u"DiscountPrice", 224, PRICE, X, 6),
    FieldInfo(u"DiscountFlag", 230, BIN, X, 1),
};
// Compile-time check that the table spans exactly the 231-byte record.
static_assert(RecordLength(kSellFields, std::size(kSellFields)) == kSellRecordSize,
              "the answer record ends with DiscountFlag at 230");
// Compile-time check that no field runs past the record's end.
static_assert(FieldsFit(kSellFields, std::size(kSellFields), kSellRecordSize));

// Reads n bytes as a big-endian number; the callers pass 2 or 4.
uint32_t BE(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::optional<SellRequest> ParseSellRequest(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < kRequestHeadSize) return std::nullopt;
  const size_t dataLen = BE(bytes + 2, 2);
  // With DataLen 5, the frame must be 16 + 5 + 1 = 22 bytes, the last one being the sum.
  if (dataLen == 0 ? size != kRequestHeadSize : size != dataLen + kRequestHeadSize + 1) return std::nullopt;
  if (dataLen != 0) {
    uint8_t sum = 0;
    // Adds every byte but the last; the uint8_t cast wraps the sum modulo 256.
    for (size_t i = 0; i + 1 < size; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    if (sum != bytes[size - 1]) return std::nullopt;
  }
  SellRequest r;
  r.Cmd = static_cast<uint16_t>(BE(bytes, 2));
  r.DeviceType = bytes[4];
  r.State = bytes[5];
  r.Random = BE(bytes + 6, 4);
  // Data excludes both the 16-byte head and the trailing sum.
  r.Data.assign(bytes + kRequestHeadSize, bytes + kRequestHeadSize + dataLen);
  return r;
}

uint16_t AnswerPortOf(uint8_t DeviceType) {
  switch (DeviceType) {
    // Device type 4 gets answers on 5002 and type 5 on 5003. Any other type returns 0, which the
    // service treats as not served.
    case 4: return 5002;
    case 5: return 5003;
    default: return 0;
  }
}

int32_t ItemNumberOf(const SellRequest& r) {
  if (!HasRequestData(r)) return -1;
  // With 5 data bytes, the first one is the only digit.
  const size_t digits = r.Data.size() - 4;
  // Each byte becomes one UTF-16 unit, so a byte that is not an ASCII digit makes the parse fail.
  std::u16string text(r.Data.begin(), r.Data.begin() + static_cast<ptrdiff_t>(digits));
  int32_t v = 0;
  return ParseInt32(text, v) == TVKIntParse::ipOk ? v : -1;
}

int32_t DepartmentNumberOf(const SellRequest& r) {
  // Fewer than 2 data bytes give department 0.
  return r.Data.size() >= 2 ? static_cast<int32_t>(BE(r.Data.data(), 2)) : 0;
}

int32_t PriceMultipleOf(const SellRequest& r) {
  if (r.Data.size() < 4) return 1;
  // The first of the 4 trailing bytes is the exponent; for example, 2 gives a multiple of 100.
  int e = r.Data[r.Data.size() - 4];
  // 10^10 would overflow int32_t, so the exponent is capped at 9.
  if (e > 9) e = 9;
  int32_t m = 1;
  while (e-- > 0) m *= 10;
  return m;
}

std::span<const TVKSDKRAMFieldInfo> SellRecordFields() { return kSellFields; }

TVKBytesDynArray BuildSellRecords(std::u16string_view Text, int32_t PriceMultiple) {
  TVKCodecContext ctx;
  ctx.CodePage = 0;  // the system ANSI code page
  ctx.PriceMultiple = PriceMultiple;
  // The count of failed lines is not used here.
  int32_t failed = 0;
  return GenerateDataDynArray(StringToStringDataItems(Text), kSellFields,
                              static_cast<int32_t>(std::size(kSellFields)), ctx, failed);
}

}  // namespace vk::online
