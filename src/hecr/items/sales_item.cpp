#include "hecr/items/sales_item.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include "data/numbers.h"
#include "data/sysdata.h"
#include "hecr/hecr_protocol.h"
#include "hecr/hecr_table_item.h"
#include "runtime/platform.h"
#include "runtime/sysparams.h"
#include "tasks/custom_protocol.h"

namespace vk {

namespace {

constexpr int32_t kOpenTotal = std::numeric_limits<int32_t>::max();
constexpr size_t kSaleRecordLen = 128;
// A sale record's reply starts with the request's 6 bytes.
constexpr size_t kSaleReplyHead = 6;
constexpr size_t kPLUReportLen = 64;
constexpr size_t kSlotLen = 32;
// The department and group reports start with a head of this many slots.
constexpr int32_t kHeadSlots = 8;

bool IsSaleRecord(const uint8_t* Record) { return Record[0] == 'D' || Record[0] == 'R'; }

int64_t Pow10(int Exponent) {
  int64_t v = 1;
  for (int i = 0; i < std::clamp(Exponent, 0, 9); ++i) v *= 10;
  return v;
}

// Every number is read whole (64-bit) and divided exactly: a total of a
// busy scale passes 2^31 hundredths soon enough.
std::u16string BcdNumber(const uint8_t* p, int32_t n) {
  int64_t v = 0;
  if (n <= 0 || !TVKSysData::ReadBCDValue(p, n, v)) v = 0;
  return IntToText(v);
}
std::u16string ScaledBcd(const uint8_t* p, int32_t n, int64_t Multiple) {
  int64_t v = 0;
  if (n <= 0 || !TVKSysData::ReadBCDValue(p, n, v)) v = 0;
  return FormatScaled(v, Multiple);
}
std::u16string ScaledBin(const uint8_t* p, int32_t n, int64_t Multiple) {
  int64_t v = 0;
  if (n <= 0 || !TVKSysData::ReadBINValue(p, n, v)) v = 0;
  return FormatScaled(v, Multiple);
}

// ---- Sale record codecs ----

std::u16string ExportSaleIP(const TVKCodecContext&, const uint8_t* p, int32_t n) {
  if (n < 4) return {};
  char buf[20];
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", p[0], p[1], p[2], p[3]);
  return Widen(buf);
}

// The 6-digit PLU number, or the 8-digit one at its second place when the
// scale's codes are 8 digits long.
std::u16string ExportSalePLUID(const TVKCodecContext& c, const uint8_t* p, int32_t n, const uint8_t* p8,
                               int32_t n8) {
  return c.LFCodeLen == 8 ? BcdNumber(p8, n8) : BcdNumber(p, n);
}

// Money: BCD divided by 10 to the power of the record's decimals byte (its
// second place), taken as 0..9 whatever the byte holds.
std::u16string ExportSaleMoney(const TVKCodecContext&, const uint8_t* p, int32_t n, const uint8_t* d, int32_t dn) {
  return ScaledBcd(p, n, Pow10(dn > 0 ? d[0] : 0));
}

// The weight divisor by the record's unit code (its second place).
int64_t SaleWeightRatio(uint8_t UnitID) {
  switch (UnitID) {
    case 4: case 6: case 9: case 10: case 11: case 12: return 1000;
    case 5: return 10;
    default: return 1;
  }
}
std::u16string ExportSaleWeight(const TVKCodecContext& c, const uint8_t* p, int32_t n, const uint8_t* u,
                                int32_t un) {
  return ScaledBin(p, n, c.WeightUseg || un < 1 ? 1 : SaleWeightRatio(u[0]));
}

bool BcdByte(uint8_t b, int& Out) {
  if ((b >> 4) > 9 || (b & 0x0F) > 9) return false;
  Out = (b >> 4) * 10 + (b & 0x0F);
  return true;
}

// Month, day, hour, minute, two-digit year, each a BCD byte. A sale of this
// year or the one before or after reads as a date; an older or later one
// keeps its digits after the century the scale would mean. Bytes that form
// no date give an empty cell: the record itself is still worth keeping.
std::u16string ExportSaleTime(const TVKCodecContext&, const uint8_t* p, int32_t n) {
  if (n < 5 || std::all_of(p, p + 5, [](uint8_t b) { return b == 0; })) return {};
  int mo = 0, d = 0, h = 0, mi = 0, yy = 0;
  TDateTime dt = 0;
  if (!BcdByte(p[0], mo) || !BcdByte(p[1], d) || !BcdByte(p[2], h) || !BcdByte(p[3], mi) || !BcdByte(p[4], yy) ||
      !TryEncodeDateTime(2000 + yy, mo, d, h, mi, 0, 0, dt))
    return {};
  char buf[48];
  if (std::abs(yy - platform::Now().year % 100) <= 1)
    std::snprintf(buf, sizeof buf, "%d-%d-%d %d:%02d:00", 2000 + yy, mo, d, h, mi);
  else
    std::snprintf(buf, sizeof buf, "%s%02X-%02X-%02X %02X:%02X:00", yy >= 50 ? "13" : "14", p[4], p[0], p[1], p[2],
                  p[3]);
  return Widen(buf);
}

constexpr TVKSDKRAMFieldInfo kSaleRecordFields[] = {
    FieldInfo(u"TypeID", 0, nullptr, &TVKSysData::GetBIN, 1),
    FieldInfo(u"IP", 1, nullptr, &ExportSaleIP, 4),
    FieldInfo(u"ReceiptNO", 5, nullptr, &TVKSysData::GetBIN, 4),
    FieldInfo(u"PLUID", 9, nullptr, nullptr, 3, nullptr, &ExportSalePLUID, 87, 4),
    FieldInfo(u"UnitPrice", 12, nullptr, nullptr, 4, nullptr, &ExportSaleMoney, 48, 1),
    FieldInfo(u"TotalPrice", 16, nullptr, nullptr, 5, nullptr, &ExportSaleMoney, 48, 1),
    FieldInfo(u"DiscountAmt", 21, nullptr, nullptr, 4, nullptr, &ExportSaleMoney, 48, 1),
    FieldInfo(u"UnitID", 25, nullptr, &TVKSysData::GetBIN, 1),
    FieldInfo(u"Weight", 26, nullptr, nullptr, 4, nullptr, &ExportSaleWeight, 25, 1),
    FieldInfo(u"SaleTime", 30, nullptr, &ExportSaleTime, 5),
    FieldInfo(u"Clerk", 40, nullptr, &TVKSysData::GetASC, 8),
    FieldInfo(u"Tracecode", 49, nullptr, &TVKSysData::GetASC, 33),
    FieldInfo(u"LinkF", 82, nullptr, &TVKSysData::GetBIN, 1),
    FieldInfo(u"Pcode", 99, nullptr, &TVKSysData::GetBCD, 8),
    FieldInfo(u"EcrId", 107, nullptr, &TVKSysData::GetBIN, 4),
};

// ---- Report codecs ----

std::u16string ExportBcdNumber(const TVKCodecContext&, const uint8_t* p, int32_t n) { return BcdNumber(p, n); }
std::u16string ExportThousandthsBin(const TVKCodecContext&, const uint8_t* p, int32_t n) {
  return ScaledBin(p, n, 1000);
}
std::u16string ExportThousandthsBcd(const TVKCodecContext&, const uint8_t* p, int32_t n) {
  return ScaledBcd(p, n, 1000);
}
std::u16string ExportReportAmount(const TVKCodecContext& c, const uint8_t* p, int32_t n) {
  return ScaledBin(p, n, c.AmountMultiple);
}

constexpr TVKSDKRAMFieldInfo kPLUReportFields[] = {
    FieldInfo(u"PLUID", 0, nullptr, &ExportBcdNumber, 3),
    FieldInfo(u"DepartmentID", 3, nullptr, &TVKSysData::GetBIN, 1),
    FieldInfo(u"GroupID", 4, nullptr, &TVKSysData::GetBIN, 1),
    FieldInfo(u"ItemCode", 5, nullptr, &ExportBcdNumber, 8),
    FieldInfo(u"TotalWeight", 13, nullptr, &ExportThousandthsBin, 8),
    FieldInfo(u"TotalAmount", 21, nullptr, &ExportReportAmount, 8),
    FieldInfo(u"Sales", 29, nullptr, &TVKSysData::GetBIN, 2),
    FieldInfo(u"SaleCount", 31, nullptr, &ExportThousandthsBin, 4),
};

// A slot carries no number: the first column is its position.
constexpr TVKSDKRAMFieldInfo kDepartmentReportFields[] = {
    FieldInfo(u"DepartmentID", 0, nullptr, &ExportRowId, 0),
    FieldInfo(u"TotalWeight", 0, nullptr, &ExportThousandthsBcd, 8),
    FieldInfo(u"TotalAmount", 8, nullptr, &ExportReportAmount, 8),
    FieldInfo(u"Sales", 16, nullptr, &TVKSysData::GetBIN, 2),
    FieldInfo(u"SaleCount", 18, nullptr, &ExportThousandthsBin, 4),
};
constexpr TVKSDKRAMFieldInfo kGroupReportFields[] = {
    FieldInfo(u"GroupID", 0, nullptr, &ExportRowId, 0),
    FieldInfo(u"TotalWeight", 0, nullptr, &ExportThousandthsBcd, 8),
    FieldInfo(u"TotalAmount", 8, nullptr, &ExportReportAmount, 8),
    FieldInfo(u"Sales", 16, nullptr, &TVKSysData::GetBIN, 2),
    FieldInfo(u"SaleCount", 18, nullptr, &ExportThousandthsBin, 4),
};

}  // namespace

extern constexpr TVKSDKRAMDefineInfo kSaleRecordTable = TableDefine(kSaleRecordFields, 128, 128);
extern constexpr TVKSDKRAMDefineInfo kPLUReportTable = TableDefine(kPLUReportFields, 64, 64);
extern constexpr TVKSDKRAMDefineInfo kDepartmentReportTable =
    TableDefine(kDepartmentReportFields, 32, 32, u"DepartmentID", 1, 99);
extern constexpr TVKSDKRAMDefineInfo kGroupReportTable = TableDefine(kGroupReportFields, 32, 32, u"GroupID", 1, 99);
static_assert(DefineFits(kSaleRecordTable) && DefineFits(kPLUReportTable) && DefineFits(kDepartmentReportTable) &&
              DefineFits(kGroupReportTable));

// ---- Sale records ----

void TVKSDKHecrSaleRecordItem::RequestData(int32_t Index, int32_t Code, uint8_t (&Out)[6]) {
  const auto index = static_cast<uint32_t>(Index);
  const auto code = static_cast<uint32_t>(Code);
  Out[0] = static_cast<uint8_t>(index >> 24);
  Out[1] = static_cast<uint8_t>(index >> 16);
  for (int i = 0; i < 4; ++i) Out[2 + i] = static_cast<uint8_t>(code >> (8 * i));
}

void TVKSDKHecrSaleRecordItem::Create() {
  TVKSDKHecrCustomItem::Create();
  FCMD = Cmd().Up;
  FCtx.WeightUseg = SysParams().SaleRecordUseg;
  FSendCompltetPackage = false;
  FConfirmIndex = -1;
  std::random_device seed;
  std::mt19937 gen(seed());
  RandomCode = std::uniform_int_distribution<int32_t>(0, kOpenTotal - 1)(gen);
  if (Params().ProcType != VKSDK_PROC_UPLOAD) return;
  FTotal = kOpenTotal;
  WriteUploadHeader();
}

bool TVKSDKHecrSaleRecordItem::GetUpSendData(int32_t Index, TVKBytes& Data) {
  uint8_t data[6];
  if (FSendCompltetPackage) {
    // The confirmation names the exchange that found no records left.
    FConfirmIndex = Index;
    RequestData(Index - 1, RandomCode, data);
    Data = TVKHecrProtocol::Package(TVKHecrProtocol::kSign, 0, kHecrSaleConfirmCmd, ParamOf(Index - 1), 0, data,
                                    sizeof data);
    return true;
  }
  RequestData(Index, RandomCode, data);
  Data = TVKHecrProtocol::Package(TVKHecrProtocol::kSign, 0, FCMD, ParamOf(Index),
                                  static_cast<uint8_t>(Params().DataID), data, sizeof data);
  return true;
}

TVKSDKHecrRecvCheck TVKSDKHecrSaleRecordItem::SetUpRecvData(int32_t Index, const TVKBytes& Data) {
  const TVKHecrHeadInfo head = TVKHecrProtocol::GetHeadInfo(Data);
  if (FSendCompltetPackage) {
    // Only the scale's acknowledgement of the confirmation ends the task
    // well; without it the scale keeps the records (and the file has them).
    if (head.CMD == kHecrAckCmd && ParamMatches(head.Param, FConfirmIndex - 1)) {
      DoProgress(VKSDK_OK, static_cast<uint32_t>(FDataIndex), static_cast<uint32_t>(FTotal));
      return rcStop;
    }
    if (head.CMD == kHecrAckCmd || head.CMD == FCMD) return rcRetry;  // a late copy of an earlier answer
    WriteDebug("The scale did not acknowledge the confirmation of the sale records.");
    return FailStop(VKSDK_ERR_NO_REPLY, static_cast<uint32_t>(FDataIndex));
  }
  if (head.CMD != FCMD) return FailStop(VKSDK_ERR_NO_REPLY, static_cast<uint32_t>(FDataIndex));
  if (!ParamMatches(head.Param, Index)) return rcRetry;
  const size_t size = ReplyDataSize(Data);
  if (size < kSaleReplyHead) {
    WriteDebug("Sale record reply too short.");
    return FailStop(VKSDK_ERR_NO_REPLY, static_cast<uint32_t>(FDataIndex));
  }
  if (size == kSaleReplyHead) return EndOfRecords();
  const uint8_t* data = ReplyData(Data);
  // A record cut off at the end of the reply would make a broken line (and
  // be dropped from the scale once confirmed): the reply is refused whole.
  const size_t whole = (size - kSaleReplyHead) / kSaleRecordLen * kSaleRecordLen + kSaleReplyHead;
  if (whole < size && IsSaleRecord(data + whole)) {
    WriteDebug("Sale record reply ends inside a record.");
    return FailStop(VKSDK_ERR_NO_REPLY, static_cast<uint32_t>(FDataIndex));
  }
  for (size_t at = kSaleReplyHead; at < whole; at += kSaleRecordLen) {
    if (!IsSaleRecord(data + at)) continue;
    WriteTextLine(RecordToText(data + at, kSaleRecordLen));
    ++FDataIndex;
    DoProgress(VKSDK_PROGRESS, static_cast<uint32_t>(FDataIndex), static_cast<uint32_t>(FTotal));
  }
  return rcContinue;
}

TVKSDKHecrRecvCheck TVKSDKHecrSaleRecordItem::EndOfRecords() {
  FTotal = FDataIndex;
  TVKSDKExecParams& p = Params();
  const bool confirm = p.DataType == 263 && p.DataID != 1;
  if (!confirm) {
    DoProgress(VKSDK_OK, static_cast<uint32_t>(FDataIndex), static_cast<uint32_t>(FTotal));
    return rcStop;
  }
  // The scale drops what is confirmed: every line must be in the file
  // first, and the file closed.
  if (!p.FileStream || !p.FileStream->Flush() || p.FileStream->Failed()) {
    WriteDebug("The output file could not be written.");
    return FailStop(VKSDK_ERR_CREATE_FILE, static_cast<uint32_t>(FDataIndex));
  }
  p.FileStream.reset();
  FSendCompltetPackage = true;
  return rcContinue;
}

// ---- Reports ----

void TVKSDKHecrReportItem::Create() {
  TVKSDKHecrCustomItem::Create();
  FAmountMultiple = Params().DeviceRawData.ReportAmountMultiple();
  FCtx.AmountMultiple = FAmountMultiple;
  switch (Params().ProcType) {
    case VKSDK_PROC_UPLOAD:
      FTotal = FDef->MaxCount > 0 ? FDef->MaxCount : kOpenTotal;
      WriteUploadHeader();
      break;
    case VKSDK_PROC_DELETE:
      FTotal = 1;
      break;
    default:
      break;
  }
}

bool TVKSDKHecrReportItem::GetDelSendData(int32_t Index, TVKBytes& Data) {
  BuildFrame(Data, Cmd().Del, ClearParam(Index), nullptr, 0);
  return true;
}

TVKSDKHecrRecvCheck TVKSDKHecrReportItem::SetDelRecvData(int32_t Index, const TVKBytes& Data) {
  const TVKHecrHeadInfo head = TVKHecrProtocol::GetHeadInfo(Data);
  // The scale echoes the request's Param; an index in its place is taken too.
  if (head.CMD == kHecrAckCmd && (head.Param == ClearParam(Index) || ParamMatches(head.Param, Index))) {
    DoProgress(VKSDK_PROGRESS, static_cast<uint32_t>(Index) + 1, static_cast<uint32_t>(FTotal));
    DoProgress(VKSDK_OK, static_cast<uint32_t>(Index) + 1, static_cast<uint32_t>(FTotal));
    return rcStop;
  }
  return FailStop(VKSDK_ERR_NO_REPLY, static_cast<uint32_t>(Index) + 1);
}

bool TVKSDKHecrPLUReportItem::GetUpSendData(int32_t Index, TVKBytes& Data) {
  BuildFrame(Data, Cmd().Up, ParamOf(Index), nullptr, 0);
  return true;
}

TVKSDKHecrRecvCheck TVKSDKHecrPLUReportItem::SetUpRecvData(int32_t Index, const TVKBytes& Data) {
  const TVKHecrHeadInfo head = TVKHecrProtocol::GetHeadInfo(Data);
  const auto done = static_cast<uint32_t>(FDataIndex);
  if (head.CMD != Cmd().Up) {
    DoProgress(VKSDK_ERR_NO_REPLY, done, done);
    return rcStop;
  }
  if (!ParamMatches(head.Param, Index)) return rcRetry;
  const size_t size = ReplyDataSize(Data);
  // A reply without a whole record is the end of the report.
  if (size < kPLUReportLen) {
    DoProgress(VKSDK_OK, done, done);
    return rcStop;
  }
  const uint8_t* data = ReplyData(Data);
  for (size_t at = 0; at + kPLUReportLen <= size; at += kPLUReportLen) {
    const uint8_t* r = data + at;
    // The upload's very first record is the report's head; a record
    // without a PLU number is an unused one.
    if ((Index == 0 && at == 0) || (r[0] == 0 && r[1] == 0 && r[2] == 0)) continue;
    WriteTextLine(RecordToText(r, kPLUReportLen));
    ++FDataIndex;
    DoProgress(VKSDK_PROGRESS, static_cast<uint32_t>(FDataIndex), static_cast<uint32_t>(FTotal));
    if (FDataIndex >= FTotal) {
      DoProgress(VKSDK_OK, static_cast<uint32_t>(FDataIndex), static_cast<uint32_t>(FTotal));
      return rcStop;
    }
  }
  return rcContinue;
}

bool TVKSDKHecrSlotReportItem::GetUpSendData(int32_t Index, TVKBytes& Data) {
  BuildFrame(Data, Cmd().Up, UpParam(Index), nullptr, 0);
  return true;
}

TVKSDKHecrRecvCheck TVKSDKHecrSlotReportItem::SetUpRecvData(int32_t Index, const TVKBytes& Data) {
  const TVKHecrHeadInfo head = TVKHecrProtocol::GetHeadInfo(Data);
  const size_t size = ReplyDataSize(Data);
  if (head.CMD == Cmd().Up && ChecksUpParam() && !ParamMatches(head.Param, Index)) return rcRetry;
  if (head.CMD != Cmd().Up || size == 0) {
    DoProgress(VKSDK_ERR_NO_REPLY, static_cast<uint32_t>(FDataIndex), static_cast<uint32_t>(FDataIndex));
    return rcStop;
  }
  // FDataIndex counts slots across the replies, the head's included.
  const uint8_t* data = ReplyData(Data);
  for (size_t at = 0; at + kSlotLen <= size; at += kSlotLen, ++FDataIndex) {
    if (FDataIndex < kHeadSlots) continue;
    const int32_t number = FDataIndex - kHeadSlots + 1;
    FCtx.RowId = number;
    WriteTextLine(RecordToText(data + at, kSlotLen));
    DoProgress(VKSDK_PROGRESS, static_cast<uint32_t>(number), static_cast<uint32_t>(FTotal));
    if (number >= FTotal) {
      ++FDataIndex;
      DoProgress(VKSDK_OK, static_cast<uint32_t>(number), static_cast<uint32_t>(FTotal));
      return rcStop;
    }
  }
  return rcContinue;
}

}  // namespace vk
