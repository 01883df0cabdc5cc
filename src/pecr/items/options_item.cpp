/*
 * Moves a scale's 256-byte option block between a tab-separated name/value file and the device,
 * using the constexpr field table below to place every setting in the block. For a download,
 * Create parses the file into one block, GetDownSendData sends it in a single frame, and
 * SetDownRecvData checks the one-byte reply. For an upload, Create writes the header line,
 * GetUpSendData asks for the block, and SetUpRecvData writes one line per setting. A parse failure
 * found in Create is held in FPendingError and reported on the first send request, so no frame is
 * built. A static_assert checks at compile time that every field fits inside the block.
 */
#include "pecr/items/options_item.h"

#include "data/name_value.h"
#include "data/sysdata.h"
#include "data/text_file.h"
#include "pecr/pecr_frame.h"
#include "pecr/pecr_protocol.h"

namespace vk {

namespace {

// One-byte settings: the decimal value in one byte.
constexpr TVKSDKRAMFieldInfo Byte(std::u16string_view Name, int32_t At) {
  return FieldInfo(Name, At, &TVKSysData::SetBIN, &TVKSysData::GetBIN, 1);
}
// Four-digit passwords, packed BCD in two bytes.
constexpr TVKSDKRAMFieldInfo Password(std::u16string_view Name, int32_t At) {
  return FieldInfo(Name, At, &TVKSysData::SetBCD, &TVKSysData::GetBCD, 2);
}
// Text in the device's code page, cut at the field, no terminator.
constexpr TVKSDKRAMFieldInfo Text(std::u16string_view Name, int32_t At, int32_t Size) {
  return FieldInfo(Name, At, &TVKSysData::SetASC, &TVKSysData::GetASC, Size);
}
// Bytes that carry no setting.
constexpr TVKSDKRAMFieldInfo Unused(int32_t At, int32_t Size) { return FieldInfo(kNilFieldName, At, nullptr, nullptr, Size); }

// The block's settings in offset order. UseUnit1 takes two bytes here,
// little-endian.
constexpr TVKSDKRAMFieldInfo kOptionFields[] = {
    Unused(0, 7),
    Byte(u"PrintBackGround", 7),
    Byte(u"OnlyPLUKeySale", 8),
    Byte(u"LabelAlign", 9),
    Byte(u"PrintDefaultLabel", 10),
    Byte(u"PaperType", 11),
    Byte(u"ReceiptDateFormat", 12),
    Byte(u"PrintUnitInPrice", 13),
    Byte(u"PrintUnit", 14),
    FieldInfo(u"UseUnit1", 15, &TVKSysData::SetBINLE, &TVKSysData::GetBINLE, 2),
    Byte(u"DotCount", 17),
    Unused(18, 3),
    Byte(u"OptionsLock", 21),
    Byte(u"AccountLock", 22),
    Byte(u"DiscountLock", 23),
    Byte(u"EditPLULock", 24),
    Byte(u"AmountDotCount", 25),
    Byte(u"DefaultBarcodeType", 26),
    Password(u"OptionsPassword", 27),
    Password(u"AccountPassword", 29),
    Password(u"DiscountPassword", 31),
    Password(u"EditPLUPassword", 33),
    Byte(u"PrintTimeInReceipt", 35),
    Byte(u"RoundSetup", 36),
    Byte(u"YearFormat", 37),
    Byte(u"PrintDelay", 38),
    Unused(39, 1),
    Byte(u"PrintDelMark", 40),
    Byte(u"EditPriceLock", 41),
    Password(u"EditPricePassword", 42),
    Byte(u"PrintSourcePriceInBarcode", 44),
    Byte(u"PrintWeightInBothPackage", 45),
    Byte(u"DefaultMessage1", 46),
    Byte(u"DefaultMessage2", 47),
    Byte(u"BarcodeWidthMode", 48),
    Unused(49, 1),
    Byte(u"SYS_LABEL_ROTATE", 50),
    Unused(51, 1),
    Byte(u"UpdateTime", 52),
    Byte(u"AntiWind", 53),
    Byte(u"TareLock", 54),
    Password(u"TarePassword", 55),
    Unused(57, 3),
    Byte(u"DisplayDensity", 60),
    Byte(u"PrintSourceInPrice", 61),
    Byte(u"SelfDateSub1", 62),
    Byte(u"NotGetLabelBackStep", 63),
    Byte(u"PriceLock", 64),
    Unused(65, 1),
    Byte(u"Dis23Dep", 66),
    Unused(67, 5),
    Byte(u"BillFullWarn", 72),
    Byte(u"Sheft364PrintNil", 73),
    Byte(u"SaleDays", 74),
    Byte(u"BarcodeTypeSetB1", 75),
    Byte(u"BarcodeTypeSetB2", 76),
    Byte(u"BarcodeTypeSetB3", 77),
    Byte(u"BarcodeTypeSetB4", 78),
    Byte(u"BarcodeTypeSetB5", 79),
    Byte(u"BarcodeTypeSetB6", 80),
    Byte(u"ZeroWeightPrint", 81),
    Unused(82, 1),
    Byte(u"UseDoubleMessage", 83),
    Byte(u"ReceiptFormat", 84),
    Byte(u"PluNameAlign", 85),
    Byte(u"PrintTestPage", 86),
    Byte(u"CheckPrintCover", 87),
    Unused(88, 2),
    Byte(u"ZeroPriceCheck", 90),
    Unused(91, 4),
    Byte(u"ChangePricePrintMode", 95),
    Byte(u"ItemCodePrintLen", 96),
    Byte(u"NetWorkSell", 97),
    Byte(u"QuickInputPrice", 98),
    Byte(u"SYS_KM40SCALEPLUALPCSSALE", 99),
    Byte(u"PresetPrintCount", 100),
    Byte(u"BarcodeTypeSetB1_High", 101),
    Byte(u"BarcodeTypeSetB2_High", 102),
    Byte(u"BarcodeTypeSetB3_High", 103),
    Byte(u"BarcodeTypeSetB4_High", 104),
    Byte(u"BarcodeTypeSetB5_High", 105),
    Byte(u"BarcodeTypeSetB6_High", 106),
    Unused(107, 4),
    Byte(u"PrePrintSetp", 128),
    Byte(u"AllowContinueTare", 129),
    Byte(u"ManualInputTare", 130),
    Byte(u"PreTare", 131),
    Byte(u"AutoCancelTare", 132),
    Byte(u"AutoFeedSet", 133),
    Byte(u"AllowTareWeight", 134),
    Unused(135, 1),
    Byte(u"MaxChangePrice", 136),
    Byte(u"TraceSearchMode", 137),
    Byte(u"ReceiptPrintPLUBarcode", 138),
    Byte(u"ReceiptPrintTotalBarcode", 139),
    Byte(u"Clerkmode", 140),
    Byte(u"CleanBarSerialNo", 141),
    Byte(u"ZeroPricePrint", 142),
    Byte(u"FTVDMode", 143),
    Byte(u"PreFeedStep", 144),
    Byte(u"PLULiveDays", 145),
    Byte(u"ADDisplayMode", 146),
    Byte(u"ADFlickerMode", 147),
    Byte(u"ParamPrint", 148),
    Byte(u"M3DefaultLabel", 149),
    Byte(u"DefaultBarcode", 150),
    Byte(u"MoneytaryPlace", 151),
    Byte(u"SYS_PCSBARWEIGHTITEM", 164),
    Byte(u"PcsWeightNull", 168),
    Byte(u"SYS_ACCUMULATIONSALE", 172),
    Byte(u"SYS_ACCSALE_LABEL", 173),
    Byte(u"SYS_COUNTORLABEL", 174),
    Byte(u"SYS_DISP_PRICE_TOTAL", 175),
    Byte(u"SYS_FISCALMODE", 176),
    Byte(u"SYS_CALLBACKLASTPLU", 181),
    Byte(u"SYS_PCSBARWEIGHTITEM_USERDEFINE", 188),
    Byte(u"SYS_Unit500gPrintg", 192),
    Text(u"SYS_STOCKID", 240, 4),
    Text(u"SYS_DEVICEID", 244, 3),
    Byte(u"SYS_NETWORKDEP", 247),
    Byte(u"DepartmentID", 250),
};

// kBlockLen is passed for both sizes TableDefine takes. The static_assert below rejects any field
// that runs past the block: SYS_STOCKID at 240 with 4 bytes ends at 244, which is inside 256.
constexpr TVKSDKRAMDefineInfo kOptionTable = TableDefine(kOptionFields, TVKSDKPecrOptionsItem::kBlockLen,
                                                         TVKSDKPecrOptionsItem::kBlockLen);
static_assert(DefineFits(kOptionTable), "an option lies outside the block");

}  // namespace

// Exposed so the family's table list in pecr_item.cpp (kTables) can include this layout next to
// the PLU layouts.
const TVKSDKRAMDefineInfo& TVKSDKPecrOptionsItem::Table() { return kOptionTable; }

// FFields points into the constexpr table, so the field list costs nothing per item and cannot
// differ from the table that was checked.
void TVKSDKPecrOptionsItem::DefineFields() { FFields = kOptionTable.Fields(); }

// Text settings use code page 0, as the family's other option and text
// fields do.
void TVKSDKPecrOptionsItem::Create() {
  // The base Create must run first. It fills FFields through DefineFields, resets FDataIndex to 0
  // and picks the download or upload handlers that the steps below feed.
  TVKSDKPecrCustomItem::Create();
  // Each run starts from a fresh codec context, so no state from an earlier run reaches the
  // encoding of the text fields.
  FCtx = TVKCodecContext{};
  TVKSDKExecParams& p = Params();
  switch (p.ProcType) {
    case VKSDK_PROC_DOWNLOAD: {
      TVKStringsDynArray rows;
      // With no FileStream, rows stays empty and is passed to NameValueToBlock unchanged; its
      // result then decides the outcome.
      if (p.FileStream) rows = GetImportStringsDynArray(*p.FileStream, p.FileCodePage);
      TVKBytes block;
      int32_t failedLine = 0;
      // failedLine is zero-based and is filled for nvCannotEncode. The message adds 1 to it, and
      // the error index keeps the raw value.
      switch (NameValueToBlock(rows, FFields, FCtx, kBlockLen, block, failedLine)) {
        case TVKNameValueResult::nvOk:
          // The parsed block becomes the only entry of FImportDatas; GetDownSendData later picks
          // it by Index.
          FImportDatas.push_back(std::move(block));
          break;
        case TVKNameValueResult::nvNoHeader:
          // Without the header no line can be read as a setting; an
          // all-zero block would reset every setting of the scale.
          WriteDebug("The option file does not start with a Name/Value header.");
          // The error is only stored here. The first GetDownSendData call reports it through Fail
          // and returns false, so no frame goes out.
          FPendingError = VKSDK_ERR_FILE_FORMAT;
          break;
        case TVKNameValueResult::nvCannotEncode:
          WriteDebug("Option value on line " + std::to_string(failedLine + 1) + " does not fit its field.");
          FPendingError = VKSDK_ERR_ENCODE;
          FPendingIndex = static_cast<uint32_t>(failedLine);
          break;
      }
      // FTotal is 1 whatever the parse result, so progress always counts a single block.
      FTotal = 1;
      break;
    }
    case VKSDK_PROC_UPLOAD:
      // The header comes first so that an uploaded file can be downloaded again; a download
      // rejects a file without it (nvNoHeader).
      WriteTextLine(kNameValueHeader);
      FTotal = 1;
      break;
    default:
      break;
  }
}

bool TVKSDKPecrOptionsItem::GetDownSendData(int32_t Index, TVKBytes& Data) {
  // A pending parse error takes precedence over everything else, including the end-of-data check.
  if (FPendingError != 0) return Fail(FPendingError, FPendingIndex);
  // This ends the download. After the one block, FDataIndex is 1 and equals FTotal, so the next
  // call reports OK with 1 of 1 and returns false. An Index that has no queued block ends the
  // download the same way.
  if (FDataIndex >= FTotal || Index < 0 || static_cast<size_t>(Index) >= FImportDatas.size()) {
    DoProgress(VKSDK_OK, static_cast<uint32_t>(FDataIndex), static_cast<uint32_t>(FTotal));
    return false;
  }
  const TVKBytes& block = FImportDatas[static_cast<size_t>(Index)];
  // FDataIndex counts whole blocks: 256 / 256 adds 1 for the full block.
  FDataIndex += static_cast<int32_t>(block.size() / kBlockLen);
  // The block is wrapped in a frame of DataType kWriteType at address kWriteAddr.
  Data = TVKPecrProtocol::Package(kWriteType, kWriteAddr, block);
  return true;
}

// Only the one byte 02 acknowledges the block.
bool TVKSDKPecrOptionsItem::SetDownRecvData(int32_t, const TVKBytes& Data) {
  // On a bad reply the error is reported at FDataIndex, which is already 1 here because
  // GetDownSendData advanced it.
  if (!TVKSysPecr::CheckReturn(Data)) return Fail(VKSDK_ERR_NO_REPLY, static_cast<uint32_t>(FDataIndex));
  // Returning true lets the exchange go on; the next GetDownSendData then finds FDataIndex at
  // FTotal and reports OK.
  DoProgress(VKSDK_PROGRESS, static_cast<uint32_t>(FDataIndex), static_cast<uint32_t>(FTotal));
  return true;
}

bool TVKSDKPecrOptionsItem::GetUpSendData(int32_t, TVKBytes& Data) {
  // The read request is a kReadType frame with address 0 and no payload.
  Data = TVKPecrProtocol::Package(kReadType, 0, nullptr, 0);
  return true;
}

// The block comes in one frame; every setting becomes a line.
bool TVKSDKPecrOptionsItem::SetUpRecvData(int32_t, const TVKBytes& Data) {
  // The reply must be a valid frame that carries kReadType; any other frame fails at index 1.
  if (!TVKPecrProtocol::CheckPackage(Data) || TVKPecrProtocol::GetHeadInfo(Data).DataType != kReadType)
    return Fail(VKSDK_ERR_NO_REPLY, 1);
  const TVKBytes block = TVKPecrProtocol::GetData(Data);
  // The lines follow the header that Create already wrote, in the table's offset order.
  for (const std::u16string& line : BlockToNameValueLines(block.data(), block.size(), FFields, FCtx))
    WriteTextLine(line);
  DoProgress(VKSDK_PROGRESS, 1, static_cast<uint32_t>(FTotal));
  DoProgress(VKSDK_OK, 1, static_cast<uint32_t>(FTotal));
  // Returning false ends the exchange because the whole block came in this one reply; the OK
  // report above marks 1 of 1 as done.
  return false;
}

}  // namespace vk
