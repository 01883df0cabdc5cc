/*
 * Provides the base for Pecr data items, along with the family's registry that maps class names to
 * factories and lists its field tables. Create selects a send/receive handler pair from the run's
 * ProcType; subclasses override these handlers, and the base versions send nothing and stop at
 * once. Helpers send progress and debug lines through FPecrProtocol, write file lines through the
 * run's params, and turn records into tab-separated lines. ReadParamBlock fetches the option block
 * over UDP so that PriceMultipleOf can read its price decimals.
 */
#include "pecr/pecr_item.h"

#include <cstring>

#include "data/table_ops.h"
#include "data/text_file.h"
#include "pecr/items/options_item.h"
#include "pecr/items/plu_item.h"
#include "pecr/pecr_protocol.h"
#include "runtime/sysparams.h"
#include "transport/udp_client.h"

namespace vk {

namespace {

// The same data type the option item reads its block with (kReadType).
constexpr uint8_t kParamBlockType = 108;
// The offset of DotCount in the option table.
constexpr size_t kParamDotCount = 17;

struct Maker {
  const char* ClassName;
  TVKSDKPecrItemFactory Make;
};
// Items are found by exact class-name match; a class not listed here gets no factory.
constexpr Maker kMakers[] = {
    {"TVKSDKPecrPLUItem", &MakePecrItem<TVKSDKPecrPLUItem>},
    {"TVKSDKPecrOptionsItem", &MakePecrItem<TVKSDKPecrOptionsItem>},
};

// The four PLU layouts, one for each combination of the two flags, followed by the option table.
const TVKSDKRAMDefineInfo* const kTables[] = {
    &TVKSDKPecrPLUItem::Layout(false, false), &TVKSDKPecrPLUItem::Layout(false, true),
    &TVKSDKPecrPLUItem::Layout(true, false), &TVKSDKPecrPLUItem::Layout(true, true), &TVKSDKPecrOptionsItem::Table()};

}  // namespace

std::span<const TVKSDKRAMDefineInfo* const> PecrTableDefines() { return kTables; }

TVKSDKPecrItemFactory PecrItemFactoryOf(const TVKDataTypeRow* Row) {
  // A missing row or a row without a class name yields nullptr instead of a lookup.
  if (!Row || !Row->ItemClass) return nullptr;
  for (const auto& m : kMakers)
    if (std::strcmp(m.ClassName, Row->ItemClass) == 0) return m.Make;
  return nullptr;
}

void TVKSDKPecrCustomItem::Create() {
  // DefineFields runs before anything else so that FFields is set before any handler uses it.
  DefineFields();
  FDataIndex = 0;
  // For a ProcType not listed here, the handler pointers stay as they were.
  switch (Params().ProcType) {
    case VKSDK_PROC_DOWNLOAD:
      FGetSendData = &TVKSDKPecrCustomItem::GetDownSendData;
      FSetRecvData = &TVKSDKPecrCustomItem::SetDownRecvData;
      break;
    case VKSDK_PROC_UPLOAD:
      FGetSendData = &TVKSDKPecrCustomItem::GetUpSendData;
      FSetRecvData = &TVKSDKPecrCustomItem::SetUpRecvData;
      break;
    case VKSDK_PROC_DELETE:
      FGetSendData = &TVKSDKPecrCustomItem::GetDelSendData;
      FSetRecvData = &TVKSDKPecrCustomItem::SetDelRecvData;
      break;
    default:
      break;
  }
}

// The base handlers clear Data and return false, so an item that overrides nothing stops at its
// first request.
bool TVKSDKPecrCustomItem::GetDownSendData(int32_t, TVKBytes& Data) {
  Data.clear();
  return false;
}
bool TVKSDKPecrCustomItem::SetDownRecvData(int32_t, const TVKBytes&) { return false; }
bool TVKSDKPecrCustomItem::GetUpSendData(int32_t, TVKBytes& Data) {
  Data.clear();
  return false;
}
bool TVKSDKPecrCustomItem::SetUpRecvData(int32_t, const TVKBytes&) { return false; }
bool TVKSDKPecrCustomItem::GetDelSendData(int32_t, TVKBytes& Data) {
  Data.clear();
  return false;
}
bool TVKSDKPecrCustomItem::SetDelRecvData(int32_t, const TVKBytes&) { return false; }

TVKSDKExecParams& TVKSDKPecrCustomItem::Params() const { return *FPecrProtocol->GetPExecParams(); }

const TVKDataTypeRow& TVKSDKPecrCustomItem::Row() const {
  // A static fallback for when Params().Row is null, so Row() can always return a reference.
  static constexpr TVKDataTypeRow kNoRow{ptPecr, -1, nullptr, nullptr};
  const TVKDataTypeRow* row = Params().Row;
  return row ? *row : kNoRow;
}

void TVKSDKPecrCustomItem::DoProgress(uint32_t ErrorCode, uint32_t Index, uint32_t Total) {
  FPecrProtocol->DoProgress(ErrorCode, Index, Total);
}

void TVKSDKPecrCustomItem::WriteDebug(std::string_view line) { FPecrProtocol->WriteDebug(line); }
void TVKSDKPecrCustomItem::WriteDebug(std::u16string_view line) { FPecrProtocol->WriteDebug(line); }

void TVKSDKPecrCustomItem::WriteDebugAndLog(std::u16string_view line) {
  TVKSDKExecParams& p = Params();
  if (p.DebugList) p.DebugList->Add(line);
  if (p.LogList) p.LogList->Add(line);
}

// Reports against FTotal and returns false, so a handler can end with return Fail(...).
bool TVKSDKPecrCustomItem::Fail(uint32_t ErrorCode, uint32_t Index) {
  DoProgress(ErrorCode, Index, static_cast<uint32_t>(FTotal));
  return false;
}

std::u16string TVKSDKPecrCustomItem::RecordToText(const uint8_t* Data, size_t Size,
                                                  std::span<const TVKSDKRAMFieldInfo> Fields, int32_t Offset) const {
  std::u16string line;
  bool first = true;
  for (const TVKSDKRAMFieldInfo& f : Fields) {
    if (IsNilField(f) || !f.ExportFun) continue;
    if (!first) line.push_back(u'\t');
    first = false;
    // Example: with Offset 0 and Size 10, a field at 8 of size 4 gives 12 > 10. It still gets its
    // tab, so later cells stay in their columns.
    const int64_t at = static_cast<int64_t>(Offset) + f.Offset;
    if (at < 0 || at + f.Size > static_cast<int64_t>(Size)) continue;  // a field past the data: an empty cell
    AppendCell(line, f.ExportFun(FCtx, Data + at, f.Size));
  }
  return line;
}

std::u16string TVKSDKPecrCustomItem::FieldsHeaderLine(std::span<const TVKSDKRAMFieldInfo> Fields) {
  std::u16string line;
  for (const TVKSDKRAMFieldInfo& f : Fields) {
    if (IsNilField(f)) continue;
    if (!line.empty()) line.push_back(u'\t');
    line += f.ImportName;
  }
  return line;
}

bool TVKSDKPecrCustomItem::WriteTextLine(std::u16string_view Line) {
  TVKSDKExecParams& p = Params();
  // Without a FileStream this returns false and writes nothing.
  return p.FileStream && WriteLineToFileStream(*p.FileStream, Line, p.FileCodePage);
}

bool TVKSDKPecrCustomItem::ReadParamBlock(TVKBytes& Block) {
  // The block starts as kPecrDataSize zero bytes, so a failed read leaves DotCount at 0 and
  // PriceMultipleOf returns 1.
  Block.assign(kPecrDataSize, 0);
  const TVKSDKExecParams& p = Params();
  const TVKSDKSysParams& sp = SysParams();
  TVKSDKUDPClientClass client(p.Addr, p.Port);
  TVKBytes request(kPecrDataSize, 0);
  // The request is a zeroed frame whose first byte carries the read type.
  request[0] = kParamBlockType;
  // Only replies that pass CheckPackage are accepted; GetData retries up to SyncTryCount times
  // with SyncTimeOut each.
  const TVKSDKUDPClientClass::AnswerCheck accept = [](const TVKBytes& d) { return TVKPecrProtocol::CheckPackage(d); };
  TVKBytes reply = client.GetData(request, sp.SyncTimeOut, sp.SyncTryCount, p.DebugList.get(), {}, accept);
  if (!TVKPecrProtocol::CheckPackage(reply)) return false;
  Block = TVKPecrProtocol::GetData(reply);
  return true;
}

int32_t TVKSDKPecrCustomItem::PriceMultipleOf(const TVKBytes& Block) {
  // Example: DotCount 2 gives 100. A block of 17 bytes or fewer, or any value outside 1..3, gives
  // 1.
  switch (Block.size() > kParamDotCount ? Block[kParamDotCount] : 0) {
    case 1: return 10;
    case 2: return 100;
    case 3: return 1000;
    default: return 1;
  }
}

}  // namespace vk
