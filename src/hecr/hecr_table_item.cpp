/*
 * Moves defined Hecr tables between a text file and the scale in two ways. Whole tables encode
 * every file row in Create, cut the records into packages of PackageLen / SingleDataLen records,
 * and send one package per download step; an upload asks package by package and turns each whole
 * record of a reply into a text line until FTotal lines exist. Streamed tables read and encode one
 * row per frame from FReader, may build the next frame ahead in Prefetch, and upload one record
 * per reply, with FTotal taken from the scale's table counts. Create must run first: it sets
 * FTotal and the data every later send or receive reads.
 */
#include "hecr/hecr_table_item.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/table_ops.h"
#include "hecr/hecr_protocol.h"
#include "runtime/sync.h"

namespace vk {

std::u16string ExportRowId(const TVKCodecContext& Ctx, const uint8_t*, int32_t) {
  // The record bytes are ignored; WriteRecordLine sets RowId to FirstId + FDataIndex first, so
  // with FirstId 1 the third record written exports "3".
  return Widen(std::to_string(Ctx.RowId));
}

// ---- Both ----

bool TVKSDKHecrDefinedItem::GetDelSendData(int32_t Index, TVKBytes& Data) {
  // A Del command of 0 means the command set has no delete, so the base item's handling is used
  // instead.
  if (Cmd().Del == 0) return TVKSDKHecrCustomItem::GetDelSendData(Index, Data);
  return DeleteSend(Index, Data, Cmd().Del);
}

TVKSDKHecrRecvCheck TVKSDKHecrDefinedItem::SetDelRecvData(int32_t Index, const TVKBytes& Data) {
  if (Cmd().Del == 0) return TVKSDKHecrCustomItem::SetDelRecvData(Index, Data);
  return DeleteRecv(Index, Data, FDeleteRetriesWrongParam);
}

// ---- Whole tables ----

void TVKSDKHecrTableItem::Create() {
  TVKSDKHecrCustomItem::Create();
  TVKSDKExecParams& p = Params();
  switch (p.ProcType) {
    case VKSDK_PROC_DOWNLOAD: {
      // For example PackageLen 512 and SingleDataLen 36 give 14 records per package; a record
      // longer than a package would give 0, so at least 1 is used.
      FRecordsPerPackage = std::max(1, FDef->PackageLen / FDef->SingleDataLen);
      TVKStringsDynArray rows;
      // Without a file stream the rows stay empty and the encoding below works on an empty list.
      if (p.FileStream) rows = GetImportStringsDynArray(*p.FileStream, p.FileCodePage);
      rows = PlaceRows(rows);
      int32_t failedRow = 0;
      TVKBytesDynArray records = GenerateDataDynArray(rows, FDef->FieldInfoDynArray, FDef->FieldCount, FCtx, failedRow);
      // The error is kept and reported by the first GetDownSendData call, so no package is built
      // or sent.
      if (failedRow > 0) {
        // Reported by the first request, so the host hears it in order.
        FPendingError = VKSDK_ERR_ENCODE;
        FPendingIndex = static_cast<uint32_t>(failedRow);
        return;
      }
      // Every record is padded or cut to SingleDataLen so packages split at the same fixed record
      // boundaries DecodeUpReply relies on.
      for (TVKBytes& r : records) r.resize(static_cast<size_t>(FDef->SingleDataLen));
      FImportDatas = TrimPackage(records, FDef->PackageLen, FDef->SingleDataLen, FDef->MaxCount, FDef->ClearTail);
      FRecordCount = static_cast<int32_t>(records.size());
      // A MaxCount of 0 or less puts no cap on the record count.
      if (FDef->MaxCount > 0) FRecordCount = std::min(FRecordCount, FDef->MaxCount);
      FTotal = FRecordCount;
      break;
    }
    case VKSDK_PROC_UPLOAD:
      WriteUploadHeader();
      // An upload reads until MaxCount records are written; with a MaxCount of 0 GetUpSendData
      // ends at once.
      FTotal = FDef->MaxCount;
      break;
    case VKSDK_PROC_DELETE:
      FTotal = 1;
      break;
    default:
      break;
  }
}

TVKStringsDynArray TVKSDKHecrTableItem::PlaceRows(const TVKStringsDynArray& Rows) {
  // Without a positive MaxCount there is no fixed range of records to place rows in, so rows keep
  // their file order.
  if (FDef->MaxCount <= 0) return Rows;
  return FullStringDataItems(Rows, FDef->OrderFieldName, FDef->FirstId, FDef->MaxCount);
}

bool TVKSDKHecrTableItem::GetDownSendData(int32_t Index, TVKBytes& Data) {
  // An encode failure found in Create ends the download here, naming the failed row.
  if (FPendingError != 0) return Fail(FPendingError, FPendingIndex);
  // The end is reached when all records are counted or Index runs past the built packages; OK is
  // reported with the records reached.
  if (FDataIndex >= FRecordCount || Index < 0 || static_cast<size_t>(Index) >= FImportDatas.size()) {
    DoProgress(VKSDK_OK, static_cast<uint32_t>(FDataIndex), static_cast<uint32_t>(FTotal));
    return false;
  }
  const TVKBytes& package = FImportDatas[static_cast<size_t>(Index)];
  BuildFrame(Data, Cmd().Down, ParamOf(Index), package.data(), package.size());
  // FDataIndex counts records, not packages; the min keeps a short last package from overshooting.
  // With 30 records at 14 per package it reads 14, 28, then 30.
  FDataIndex = std::min(FRecordCount, FDataIndex + FRecordsPerPackage);
  return true;
}

// 800E echoing the package index moves on, 800E for another package (a
// late copy) is not this one's; anything else is 266.
TVKSDKHecrRecvCheck TVKSDKHecrTableItem::SetDownRecvData(int32_t Index, const TVKBytes& Data) {
  TVKHecrHeadInfo head = TVKHecrProtocol::GetHeadInfo(Data);
  // Any reply that is not an acknowledgement stops the transfer with no-reply at the records
  // counted so far.
  if (head.CMD != kHecrAckCmd) return FailStop(VKSDK_ERR_NO_REPLY, static_cast<uint32_t>(FDataIndex));
  // An acknowledgement for another package is a late copy, so this package waits for its own.
  if (!ParamMatches(head.Param, Index)) return rcRetry;
  DoProgress(VKSDK_PROGRESS, static_cast<uint32_t>(FDataIndex), static_cast<uint32_t>(FTotal));
  return rcContinue;
}

bool TVKSDKHecrTableItem::GetUpSendData(int32_t Index, TVKBytes& Data) {
  // FDataIndex only moves when DecodeUpReply writes records, so a retried request for the same
  // Index does not count twice.
  if (FDataIndex >= FTotal) {
    DoProgress(VKSDK_OK, static_cast<uint32_t>(FDataIndex), static_cast<uint32_t>(FTotal));
    return false;
  }
  BuildFrame(Data, Cmd().Up, ParamOf(Index), nullptr, 0);
  return true;
}

// Every whole record the reply holds becomes a line until FTotal lines are
// written. A reply for another index (a late copy) is not this request's;
// a reply without a whole record, before the table is complete, is no
// answer (266), so a scale that answers empty cannot keep the task asking.
TVKSDKHecrRecvCheck TVKSDKHecrTableItem::SetUpRecvData(int32_t Index, const TVKBytes& Data) {
  TVKHecrHeadInfo head = TVKHecrProtocol::GetHeadInfo(Data);
  // In a conversion the command is not checked; otherwise a wrong command stops the task at the
  // 1-based package number.
  if (!Params().isConvert && head.CMD != Cmd().Up) return FailStop(VKSDK_ERR_NO_REPLY, static_cast<uint32_t>(Index) + 1);
  if (!ParamMatches(head.Param, Index)) return rcRetry;
  // A reply shorter than one record is reported as holding no record.
  if (!DecodeUpReply(Index, ReplyData(Data), ReplyDataSize(Data))) return FailNoRecord(Index);
  return UpProgress();
}

bool TVKSDKHecrTableItem::DecodeUpReply(int32_t, const uint8_t* Data, size_t Size) {
  const size_t len = static_cast<size_t>(FDef->SingleDataLen);
  if (Size < len) return false;
  // Leftover bytes shorter than a record are dropped, and records past FTotal are not written;
  // SingleDataLen 36 and 100 bytes give 2 records and 28 dropped bytes.
  for (size_t at = 0; at + len <= Size && FDataIndex < FTotal; at += len) {
    WriteRecordLine(Data + at, len);
    ++FDataIndex;
  }
  return true;
}

TVKSDKHecrRecvCheck TVKSDKHecrTableItem::UpProgress() {
  DoProgress(VKSDK_PROGRESS, static_cast<uint32_t>(FDataIndex), static_cast<uint32_t>(FTotal));
  if (FDataIndex < FTotal) return rcContinue;
  DoProgress(VKSDK_OK, static_cast<uint32_t>(FDataIndex), static_cast<uint32_t>(FTotal));
  return rcStop;
}

void TVKSDKHecrTableItem::WriteRecordLine(const uint8_t* Record, size_t Size) {
  // RowId is what ExportRowId puts in the id column of this line.
  FCtx.RowId = FDef->FirstId + FDataIndex;
  WriteTextLine(RecordToText(Record, Size));
}


// ---- Streamed tables ----

void TVKSDKHecrStreamItem::Create() {
  TVKSDKHecrCustomItem::Create();
  TVKSDKExecParams& p = Params();
  switch (p.ProcType) {
    case VKSDK_PROC_DOWNLOAD: {
      {
        // The protocol's lock is held only while the file is opened; later row reads run without
        // it.
        TVKLockGuard guard(FHecrProtocol->GetLock());
        FReader.Open(p.FileStream.get(), p.FileCodePage, FFields);
      }
      FTotal = FReader.RowCount();
      // Frames carry a CRC except in a conversion whose OutputFileType is 0.
      FFrameCrc = !p.isConvert || p.OutputFileType != 0;
      // A zeroed template of one record; BuildDownFrame copies it before each row so fields a row
      // leaves unset stay zero.
      FTemplate.assign(static_cast<size_t>(FDef->SingleDataLen), 0);
      FRecord.resize(static_cast<size_t>(FDef->SingleDataLen));
      break;
    }
    case VKSDK_PROC_UPLOAD:
      WriteUploadHeader();
      // A conversion asks the scale nothing, and a negative Counter means the table has no count
      // slot; in both cases FTotal is left as the base Create set it.
      if (!p.isConvert && Row().Counter >= 0) {
        TVKBytes counts;
        FCountsAnswered = ReadTableCounts(counts);
        const size_t at = static_cast<size_t>(Row().Counter);
        // The count is two big-endian bytes at Counter: 0x01 then 0x2C gives 300.
        FTotal = counts[at] << 8 | counts[at + 1];
      }
      break;
    case VKSDK_PROC_DELETE:
      FTotal = 1;
      break;
    default:
      break;
  }
}

bool TVKSDKHecrStreamItem::isHandled(TVKSDKUDPClientClass*) {
  const TVKSDKExecParams& p = Params();
  switch (p.ProcType) {
    case VKSDK_PROC_DOWNLOAD:
      return CheckDownloadFile();
    case VKSDK_PROC_UPLOAD:
      // FCountsAnswered was set in Create by ReadTableCounts; without an answer the upload is
      // refused before any request.
      if (!FCountsAnswered) {
        WriteDebugAndLog("No answer to the table count request.");
        DoProgress(VKSDK_ERR_NO_REPLY, 0, 0);
        return true;
      }
      return false;
    case VKSDK_PROC_DELETE:
      if (p.FileName != u"*") {
        // The scale can only clear the whole table; a list must not wipe it.
        WriteDebugAndLog("This table can only be deleted as a whole (file name \"*\").");
        DoProgress(VKSDK_ERR_UNSUPPORTED, 0, 0);
        return true;
      }
      return false;
    default:
      return false;
  }
}

bool TVKSDKHecrStreamItem::GetDownSendData(int32_t Index, TVKBytes& Data) {
  if (Index >= FTotal) {
    DoProgress(VKSDK_OK, static_cast<uint32_t>(Index), static_cast<uint32_t>(FTotal));
    return false;
  }
  // A frame built by Prefetch for this Index is used once and the mark cleared; the swap leaves
  // the old Data buffer in FPrefetchFrame for reuse.
  if (Index == FPrefetchIndex) {
    FPrefetchIndex = -1;
    Data.swap(FPrefetchFrame);
    ++FDataIndex;
    return true;
  }
  // On CannotEncode this holds the position of the failing cell among the reader's columns.
  size_t failed = 0;
  switch (BuildDownFrame(Index, Data, failed)) {
    case DownBuild::Ok:
      ++FDataIndex;
      return true;
    case DownBuild::BadCells:
      return Fail(VKSDK_ERR_FILE_FORMAT, static_cast<uint32_t>(Index) + 1);
    case DownBuild::CannotEncode:
      break;
  }
  // ColumnFields maps that column position to the field it was imported into, whose ImportName the
  // message shows.
  const TVKSDKRAMFieldInfo& f = FFields[static_cast<size_t>(FReader.ColumnFields()[failed])];
  char buf[96];
  std::snprintf(buf, sizeof buf, " cannot be encoded at row %d", RowOfIndex(Index) + 2);
  WriteDebug(std::u16string(f.ImportName) + u" value " + std::u16string(FReader.Cells()[failed]) + Widen(buf));
  // A key the record cannot hold names no record of the table (it would
  // land on another one): the row itself is wrong, 265.
  const bool key = !FDef->OrderFieldName.empty() && f.ImportName == FDef->OrderFieldName;
  return Fail(key ? VKSDK_ERR_FILE_FORMAT : VKSDK_ERR_ENCODE, static_cast<uint32_t>(Index) + 1);
}

void TVKSDKHecrStreamItem::Prefetch(int32_t Index) {
  // Only download builds ahead, and only for an in-range Index not already built.
  if (Params().ProcType != VKSDK_PROC_DOWNLOAD || Index == FPrefetchIndex || Index < 0 || Index >= FTotal) return;
  size_t failed = 0;
  // A row that fails is left to GetDownSendData, which reports it in turn.
  FPrefetchIndex = BuildDownFrame(Index, FPrefetchFrame, failed) == DownBuild::Ok ? Index : -1;
}

TVKSDKHecrStreamItem::DownBuild TVKSDKHecrStreamItem::BuildDownFrame(int32_t Index, TVKBytes& Data,
                                                                     size_t& FailedCell) {
  // A row the reader cannot read is a file-format error, not an encoding one.
  if (!FReader.ReadRow(RowOfIndex(Index))) return DownBuild::BadCells;
  BeforeImport();
  // Resetting from the template keeps values of the previous row out of this record.
  std::memcpy(FRecord.data(), FTemplate.data(), FRecord.size());
  if (!FReader.ImportCells(FRecord.data(), FCtx, FailedCell)) return DownBuild::CannotEncode;
  // Clamping keeps the frame within FRecord, whatever length RecordLenOfRow reports.
  const int32_t len = std::clamp(RecordLenOfRow(), 0, FDef->SingleDataLen);
  AfterImport(FRecord.data(), len);
  BuildFrame(Data, Cmd().Down, ParamOf(Index), FRecord.data(), static_cast<size_t>(len), FFrameCrc);
  return DownBuild::Ok;
}

TVKSDKHecrRecvCheck TVKSDKHecrStreamItem::SetDownRecvData(int32_t Index, const TVKBytes& Data) {
  return PackageAcknowledged(Index, Data);
}

bool TVKSDKHecrStreamItem::GetUpSendData(int32_t Index, TVKBytes& Data) {
  if (Index >= FTotal) {
    DoProgress(VKSDK_OK, static_cast<uint32_t>(Index), static_cast<uint32_t>(FTotal));
    return false;
  }
  BuildFrame(Data, UpCmd(), ParamOf(Index), nullptr, 0);
  return true;
}

TVKSDKHecrRecvCheck TVKSDKHecrStreamItem::SetUpRecvData(int32_t Index, const TVKBytes& Data) {
  TVKSDKExecParams& p = Params();
  TVKHecrHeadInfo head = TVKHecrProtocol::GetHeadInfo(Data);
  if (!p.isConvert && head.CMD != UpCmd()) {
    // A non-empty reply with another command is some other frame and is waited past; an empty one
    // means the scale did not answer.
    if (!Data.empty()) return rcRetry;
    return FailStop(VKSDK_ERR_NO_REPLY, static_cast<uint32_t>(Index) + 1);
  }
  if (!ParamMatches(head.Param, Index)) return rcRetry;
  // Only the bytes that arrived count, whatever DataLen says.
  const size_t size = ReplyDataSize(Data);
  if (size < static_cast<size_t>(MinUpRecordLen())) return ShortUpReply(Index);
  // Bytes past SingleDataLen are ignored, and a reply between MinUpRecordLen and SingleDataLen
  // gives RecordToText a short record.
  WriteTextLine(RecordToText(ReplyData(Data), std::min(size, static_cast<size_t>(FDef->SingleDataLen))));
  // Each reply holds one record, so the 1-based package number is also the record count.
  DoProgress(VKSDK_PROGRESS, static_cast<uint32_t>(Index) + 1, static_cast<uint32_t>(FTotal));
  ++FDataIndex;
  return rcContinue;
}


}  // namespace vk
