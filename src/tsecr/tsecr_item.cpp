#include "tsecr/tsecr_item.h"

#include <algorithm>
#include <filesystem>
#include <span>

#include "device/device_blocks.h"
#include "runtime/codepage.h"
#include "runtime/debug_output.h"
#include "runtime/platform.h"
#include "runtime/sync.h"
#include "tasks/custom_protocol.h"
#include "transport/http_client.h"
#include "transport/tcp_client.h"
#include "tsecr/tsecr_packet.h"
#include "tsecr/tsecr_protocol.h"

namespace vk {

namespace {

TVKBytes Utf8Bytes(std::string_view Text) { return TVKBytes(Text.begin(), Text.end()); }

uint32_t Count32(int64_t n) { return static_cast<uint32_t>(std::clamp<int64_t>(n, 0, UINT32_MAX)); }

// The text lines of a reply over the TCP link: UTF-8, ended by CR LF or a
// bare LF; a line end at the very end starts no further line, but an empty
// line inside (a row of one null value) is a line.
TVKStrings ReplyLines(const TVKBytes& Reply) {
  TVKStrings lines;
  const std::string_view text(reinterpret_cast<const char*>(Reply.data()), Reply.size());
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    if (end > from && text[end - 1] == '\r') --end;
    lines.push_back(Utf8ToUtf16(text.substr(from, end - from)));
    from = next;
  }
  return lines;
}

std::string_view ReplyText(const TVKBytes& Reply) {
  return {reinterpret_cast<const char*>(Reply.data()), Reply.size()};
}

}  // namespace

// ---- The item base ----

TVKSDKTSecrCustomItem::TVKSDKTSecrCustomItem(TVKSDKTSecrProtocol* TSecrProtocol) : FTSecrProtocol(TSecrProtocol) {}
TVKSDKTSecrCustomItem::~TVKSDKTSecrCustomItem() = default;

TVKSDKExecParams& TVKSDKTSecrCustomItem::Params() { return *FTSecrProtocol->GetPExecParams(); }

// The scale's block says which link it serves: 1 the framed TCP link,
// anything else HTTP. The HTTP link's SQL headers are ready at once, so a
// request sent before any other header choice still says what it is.
void TVKSDKTSecrCustomItem::Create() {
  TVKSDKExecParams& p = Params();
  if (p.DeviceRawData.TSecrUsesTCPLink()) {
    FLinkClient = std::make_unique<TVKSDKTCPClient>();
  } else {
    FLinkClient = std::make_unique<TVKSDKHTTPClient>();
    FLinkClient->SetSQLProcHeader(p.ProcType);
  }
  FLinkClient->SetHost(p.Addr);
  FLinkClient->SetPort(p.Port);
  FLinkClient->DebugList = p.DebugList.get();
}

void TVKSDKTSecrCustomItem::DoDownload() { Unsupported(); }
void TVKSDKTSecrCustomItem::DoUpload() { Unsupported(); }
void TVKSDKTSecrCustomItem::DoUpdate() { Unsupported(); }
void TVKSDKTSecrCustomItem::DoDelete() { Unsupported(); }

void TVKSDKTSecrCustomItem::Unsupported() { DoProgress(VKSDK_ERR_TSECR_UNSUPPORTED, 0, 0); }

void TVKSDKTSecrCustomItem::DoProgress(uint32_t ErrorCode, int64_t Index, int64_t Total) {
  FTSecrProtocol->DoProgress(ErrorCode, Count32(Index), Count32(Total));
}

void TVKSDKTSecrCustomItem::FailRequest(int64_t Index, int64_t Total) {
  DoProgress(VKSDK_ERR_NO_REPLY, Index, Total);
  FTSecrProtocol->Terminate();
}

void TVKSDKTSecrCustomItem::WriteDebug(std::u16string_view Line) { FTSecrProtocol->WriteDebug(Line); }
void TVKSDKTSecrCustomItem::WriteDebug(std::string_view Line) { FTSecrProtocol->WriteDebug(Line); }
bool TVKSDKTSecrCustomItem::Stopped() const { return FTSecrProtocol->Terminated(); }

// ---- Tables as SQL ----

void TVKSDKTSecrDataItem::Create() {
  TVKSDKExecParams& p = Params();
  // Hotkeys have a second data type; the scale knows them as 3.
  if (p.DataType == 105) p.DataType = 3;
  TVKSDKTSecrCustomItem::Create();
  FCtx.DataType = p.DataType;
  FCtx.ProcType = p.ProcType;
  FCtx.Ver = StrVer2IntVer(TSecrVersionText(p.DeviceRawData));
  FCtx.DataID = p.DataID;
  FCtx.FileName = p.FileName;
  FDefines = GetSQLDefines(p.DataType, IsShelfSystemDevice(p.DeviceRawData));
}

void TVKSDKTSecrDataItem::DoDownload() { RowLoop(); }

bool TVKSDKTSecrDataItem::UsesTcpLink() { return Params().DeviceRawData.TSecrUsesTCPLink(); }
void TVKSDKTSecrDataItem::DoUpdate() { RowLoop(); }

void TVKSDKTSecrDataItem::DoDelete() {
  const TVKSDKExecParams& p = Params();
  if (p.FileName == u"*") return DeleteAll();
  // A clear (6) reads no file, so it has no rows to delete.
  if (p.ProcType != VKSDK_PROC_DELETE) return Unsupported();
  RowLoop();
}

void TVKSDKTSecrDataItem::WriteRequestMark() {
  WriteDebug("[" + FormatTimeMs(platform::Now()) + "] >>>>>>Request<<<<<<");
  WriteDebug(std::string_view());
}

bool TVKSDKTSecrDataItem::BeforeProc() {
  const std::u16string sql = BeforeProcSQL(FCtx);
  if (sql.empty()) return true;
  WriteRequestMark();
  WriteDebug(sql);
  const TVKBytesDynArray blocks{Utf8Bytes(Utf16ToUtf8(sql))};
  return FLinkClient->ExecData(Params().ProcType, Params().DataType, kTSecrTimeOut, 1, 0, blocks);
}

bool TVKSDKTSecrDataItem::Send(const TVKBytesDynArray& Blocks, int32_t Count) {
  return FLinkClient->ExecData(Params().ProcType, Params().DataType, kTSecrTimeOut, Count, 0, Blocks);
}

bool TVKSDKTSecrDataItem::PrepareImport() {
  TVKSDKExecParams& p = Params();
  FLines.clear();
  FTotal = 0;
  if (FCtx.DataType == 56) {
    // A picking finish reads no file: its one row comes from the task.
    FLines.resize(2);
  } else {
    if (!p.FileStream) {
      DoProgress(VKSDK_ERR_OPEN_FILE, 0, 0);
      return false;
    }
    TVKLockGuard guard(FTSecrProtocol->GetLock());
    FLines = GetFileLinesInfo(*p.FileStream, p.FileCodePage);
  }
  if (FLines.empty()) return true;
  FTotal = static_cast<int32_t>(FLines.size()) - 1;
  TVKStrings fileHeader;
  if (FCtx.DataType != 56) fileHeader = SplitString(ReadLineFromFileStream(*p.FileStream, FLines[0], p.FileCodePage), u'\t');
  FMaps = BuildColumnMaps(FDefines, ImportHeader(FCtx, fileHeader));
  return true;
}

// The nutrition data types reach the data item but have no table on the
// scale: they are refused before anything is sent, instead of posting
// empty requests and reporting success.
bool TVKSDKTSecrDataItem::HasTables() {
  if (!FDefines.empty()) return true;
  WriteDebug("The data type has no table on the scale.");
  DoProgress(VKSDK_ERR_UNSUPPORTED, 0, 0);
  return false;
}

void TVKSDKTSecrDataItem::RowLoop() {
  TVKSDKExecParams& p = Params();
  if (!HasTables()) return;
  FLinkClient->SetSQLProcHeader(kTSecrProcHeaderKind);
  if (!BeforeProc()) return FailRequest(0, 1);
  if (!PrepareImport()) return;
  FLinkClient->SetSQLProcHeader(p.ProcType);
  for (const TVKSQLBatch& batch : RowBatches(FTotal)) {
    if (Stopped()) return DoProgress(VKSDK_TERMINATED, batch.Index, FTotal);
    WriteRequestMark();
    TVKBytesDynArray blocks;
    blocks.reserve(static_cast<size_t>(batch.Count));
    for (int32_t j = 0; j < batch.Count; ++j) {
      const int32_t line = batch.Index + j + 1;
      TVKStrings row;
      if (FCtx.DataType != 56)
        row = SplitString(ReadLineFromFileStream(*p.FileStream, FLines[static_cast<size_t>(line)], p.FileCodePage),
                          u'\t');
      const std::string sql = BuildRowBlock(FCtx, row, line, FMaps, FDefines);
      if (!sql.empty()) WriteDebug(Utf8ToUtf16(sql));
      blocks.push_back(Utf8Bytes(sql));
    }
    if (!Send(blocks, batch.Count)) return FailRequest(batch.Done(), FTotal);
    DoProgress(VKSDK_PROGRESS, batch.Done(), FTotal);
  }
  if (Stopped()) return DoProgress(VKSDK_TERMINATED, FTotal, FTotal);
  DoProgress(VKSDK_OK, FTotal, FTotal);
}

void TVKSDKTSecrDataItem::DeleteAll() {
  TVKSDKExecParams& p = Params();
  if (!HasTables()) return;
  FLinkClient->SetSQLProcHeader(kTSecrProcHeaderKind);
  if (!BeforeProc()) return FailRequest(0, 1);
  FLinkClient->SetSQLProcHeader(p.ProcType);
  WriteRequestMark();
  const std::string sql = BuildRowSQL(FCtx, p.ProcType, {}, {}, FDefines);
  if (!sql.empty()) WriteDebug(Utf8ToUtf16(sql));
  if (!Send({Utf8Bytes(sql)}, 1)) return FailRequest(0, 1);
  DoProgress(VKSDK_PROGRESS, 1, 1);
  DoProgress(VKSDK_OK, 1, 1);
}

// ---- Upload ----

bool TVKSDKTSecrDataItem::AfterUpload() {
  const std::u16string sql = AfterUploadSQL(FCtx);
  if (sql.empty()) return true;
  WriteRequestMark();
  WriteDebug(sql);
  return Send({Utf8Bytes(Utf16ToUtf8(sql))}, 1);
}

// Over TCP the count comes as two text lines, "TotalLine" and the number;
// over HTTP as a packet of one record with the field TotalLine. Anything
// else is no count: taking it as 0 rows would end the upload at once and
// mark the selected rows uploaded although none was written.
int32_t TVKSDKTSecrDataItem::QueryTotalLines(const std::u16string& Select) {
  const TVKSDKExecParams& p = Params();
  WriteRequestMark();
  const std::u16string query = CountSQL(Select);
  WriteDebug(query);
  TVKBytes reply;
  if (!FLinkClient->GetData(p.ProcType, p.DataType, kTSecrTimeOut, reply, Utf8Bytes(Utf16ToUtf8(query)))) return -1;
  WriteDebug(u"Response Data: " + Utf8ToUtf16(ReplyText(reply)));
  int32_t total = -1;
  if (UsesTcpLink()) {
    const TVKStrings lines = ReplyLines(reply);
    if (lines.size() >= 2) total = StrToIntDef(lines[1], -1);
  } else {
    TVKDataPacket packet;
    if (ReadDataPacket(reply.data(), reply.size(), packet) && packet.Rows.size() == 1) {
      const int32_t field = packet.FieldIndex(u"TotalLine");
      if (field >= 0 && packet.Rows[0][static_cast<size_t>(field)])
        total = StrToIntDef(*packet.Rows[0][static_cast<size_t>(field)], -1);
    }
  }
  if (total < 0) WriteDebug("The row count cannot be read.");
  return std::max(total, -1);
}

// The list of an upload by PLU numbers lies beside the output file with the
// extension ".lst": the first field of every line, trimmed, empty ones
// skipped.
int32_t TVKSDKTSecrDataItem::ReadIDList() {
  std::filesystem::path list(Params().FileName);
  list.replace_extension(".lst");
  std::unique_ptr<TVKFileStream> file = TVKFileStream::OpenRead(list);
  if (!file) {
    WriteDebug("The PLU list file cannot be opened.");
    DoProgress(VKSDK_ERR_OPEN_FILE, 0, 0);
    return -1;
  }
  FPluIds.clear();
  for (const TVKStrings& row : GetImportStringsDynArray(*file, GetFileEncodingType(list))) {
    if (row.empty()) continue;
    std::u16string_view id = row[0];
    while (!id.empty() && id.front() <= u' ') id.remove_prefix(1);
    while (!id.empty() && id.back() <= u' ') id.remove_suffix(1);
    if (!id.empty()) FPluIds.emplace_back(id);
  }
  return static_cast<int32_t>(std::min<size_t>(FPluIds.size(), INT32_MAX));
}

bool TVKSDKTSecrDataItem::WriteTextLine(std::u16string_view Line) {
  const TVKSDKExecParams& p = Params();
  if (!p.FileStream || !WriteLineToFileStream(*p.FileStream, Line, p.FileCodePage)) FWriteFailed = true;
  return !FWriteFailed;
}

bool TVKSDKTSecrDataItem::OutputWritten() {
  const TVKSDKExecParams& p = Params();
  return !FWriteFailed && (!p.FileStream || p.FileStream->Flush());
}

void TVKSDKTSecrDataItem::FailWrite(int64_t Index, int64_t Total) {
  WriteDebug("The output file cannot be written.");
  DoProgress(VKSDK_ERR_CREATE_FILE, Index, Total);
  FTSecrProtocol->Terminate();
}

// The header line goes out once per upload. Over TCP the reply's lines are
// written as they came; over HTTP every value of a record is followed by a
// tab. Label definitions (35) over HTTP become the 32-byte map of the label
// numbers in use, which is rewritten whole after every page so the file
// holds the map of all pages.
int32_t TVKSDKTSecrDataItem::WriteResultRows(const TVKBytes& Reply) {
  TVKSDKExecParams& p = Params();
  if (UsesTcpLink()) {
    const TVKStrings lines = ReplyLines(Reply);
    if (lines.empty()) return 0;
    if (!FHeaderWritten) WriteTextLine(lines[0]);
    FHeaderWritten = true;
    for (size_t i = 1; i < lines.size(); ++i) WriteTextLine(lines[i]);
    return static_cast<int32_t>(lines.size() - 1);
  }
  TVKDataPacket packet;
  if (!ReadDataPacket(Reply.data(), Reply.size(), packet)) {
    WriteDebug("The reply is not a dataset packet.");
    return -1;
  }
  if (FCtx.DataType == 35) {
    const int32_t field = packet.FieldIndex(u"LabelId");
    for (const TVKPacketRow& row : packet.Rows) {
      if (field < 0 || !row[static_cast<size_t>(field)]) continue;
      const int32_t id = StrToIntDef(*row[static_cast<size_t>(field)], 0);
      if (id >= 1 && id <= 32) FLabelMap[static_cast<size_t>(id - 1)] = 1;
    }
    if (!p.FileStream || !p.FileStream->Seek(0) || !p.FileStream->Write(FLabelMap.data(), FLabelMap.size()))
      FWriteFailed = true;
    return static_cast<int32_t>(packet.Rows.size());
  }
  if (!FHeaderWritten) {
    std::u16string header;
    for (size_t i = 0; i < packet.Fields.size(); ++i) header += (i > 0 ? u"\t" : u"") + packet.Fields[i].Name;
    WriteTextLine(header);
    FHeaderWritten = true;
  }
  std::u16string line;
  for (const TVKPacketRow& row : packet.Rows) {
    line.clear();
    for (size_t i = 0; i < packet.Fields.size(); ++i) line += PacketCellText(packet.Fields[i].Class, row[i]) + u"\t";
    WriteTextLine(line);
  }
  return static_cast<int32_t>(std::min<size_t>(packet.Rows.size(), INT32_MAX));
}

// BeforeProc marks the rows an upload takes (263, 67, 69), the count and
// the pages of at most 100 rows follow under kind 1, and only an upload
// that wrote every page sends the statement that marks them uploaded. A
// failed or unreadable page, a stop or a file that cannot be written ends
// the task before it, so the marked rows are selected again next time.
void TVKSDKTSecrDataItem::DoUpload() {
  TVKSDKExecParams& p = Params();
  if (!HasTables()) return;
  const std::u16string select = BuildSelectSQL(FCtx, FDefines);
  if (select.empty()) {
    WriteDebug("The data type has no select.");
    return DoProgress(VKSDK_ERR_UNSUPPORTED, 0, 0);
  }
  FLinkClient->SetSQLProcHeader(kTSecrProcHeaderKind);
  if (!BeforeProc()) return FailRequest(0, 1);
  FLinkClient->SetSQLProcHeader(VKSDK_PROC_UPLOAD);
  FHeaderWritten = false;
  FWriteFailed = false;
  FLabelMap.fill(0);

  const bool byList = FCtx.DataType == 0 && p.DataID == 1;
  int32_t total = 0;
  if (byList) {
    total = ReadIDList();
    if (total < 0) return FTSecrProtocol->Terminate();
  } else {
    total = QueryTotalLines(select);
    if (total < 0) return FailRequest(0, 0);
  }
  DoProgress(VKSDK_PROGRESS, 0, total);
  int32_t index = 0;
  for (;;) {
    if (Stopped()) return DoProgress(VKSDK_TERMINATED, index, total);
    if (index >= total) {
      if (!OutputWritten()) return FailWrite(index, total);
      FLinkClient->SetSQLProcHeader(kTSecrProcHeaderKind);
      if (!AfterUpload()) return FailRequest(0, 1);
      return DoProgress(VKSDK_OK, index, total);
    }
    const int32_t n = std::min(total - index, kSQLRowsPerRequest);
    const std::u16string query =
        byList ? ListPageSQL(select, std::span<const std::u16string>(FPluIds).subspan(static_cast<size_t>(index),
                                                                                      static_cast<size_t>(n)))
               : PageSQL(select, index, n);
    WriteRequestMark();
    WriteDebug(query);
    TVKBytes reply;
    if (!FLinkClient->GetData(p.ProcType, p.DataType, kTSecrTimeOut, reply, Utf8Bytes(Utf16ToUtf8(query))))
      return FailRequest(index, total);
    WriteDebug(u"Response Data: " + Utf8ToUtf16(ReplyText(reply)));
    int32_t got = WriteResultRows(reply);
    if (got < 0) return FailRequest(index, total);
    if (byList) {
      got = n;
    } else if (got == 0) {
      // The table holds fewer rows than counted: what was written is all.
      if (!OutputWritten()) return FailWrite(index, total);
      return DoProgress(VKSDK_OK, index, index);
    }
    if (FWriteFailed) return FailWrite(index, total);
    index += got;
    DoProgress(VKSDK_PROGRESS, index, total);
  }
}

// ---- Whole files ----

std::u16string TSecrFileFolderOf(int32_t DataType) {
  switch (DataType) {
    case 32: case 33: case 34: case 4098: return u"Label";
    case 152: case 4099: case 8195: return u"File";
    case 4096: return u"Image";
    case 4097: return u"Video";
    case 4100: return u"DisplayImage";
    case 4101: case 4357: return u"KeyImage";
    case 4102: return u"CategoryImage";
    case 4103: return u"DataBase";
    case 4104: return u"Parameter";
    case 4105: return u"DataBaseRecovery";
    default: return {};
  }
}

std::u16string TSecrRemoteFileName(int32_t DataType, int32_t DataID, std::u16string_view FileName) {
  const std::u16string number = Utf8ToUtf16(std::to_string(static_cast<int64_t>(DataID) + 1));
  switch (DataType) {
    case 32: return number + u".lf";
    case 33: return number + u".lm";
    case 34: return number + u".tbl";
    case 152: return u"sms.bin";
    default: return MyExtractFileName(FileName);
  }
}

TVKBytes PatchLabelTable(const TVKBytes& File, int32_t DataID) {
  uint32_t cp = 0;
  size_t bom = 0;
  for (uint32_t c : {65001u, 1200u, 1201u}) {
    if (size_t n = ByteOrderMarkSize(File.data(), File.size(), c); n != 0) {
      cp = c;
      bom = n;
      break;
    }
  }
  const std::u16string text = CodePageBytesToString(File.data() + bom, File.size() - bom, cp);
  // Lines end at CR LF, CR or LF; a line end at the very end starts no
  // further line.
  TVKStrings lines;
  std::u16string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (ch != u'\r' && ch != u'\n') {
      line += ch;
      continue;
    }
    if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    lines.push_back(std::move(line));
    line.clear();
  }
  if (!line.empty()) lines.push_back(std::move(line));

  if (!lines.empty()) {
    std::u16string first = lines[0];
    if (!first.empty()) first.pop_back();
    TVKStrings fields = SplitString(first, u',');
    if (fields.size() > 5) fields[5] = Utf8ToUtf16(std::to_string(DataID));
    std::u16string joined;
    for (const std::u16string& f : fields) joined += f + u",";
    lines[0] = joined;
  }
  std::u16string out;
  for (const std::u16string& l : lines) out += l + u"\r\n";
  TVKBytes bytes(File.begin(), File.begin() + static_cast<std::ptrdiff_t>(bom));
  AppendCodePageBytes(out, cp, bytes);
  return bytes;
}

// Transfers on the HTTP link report their bytes as they go.
void TVKSDKTSecrFileItem::Create() {
  TVKSDKTSecrCustomItem::Create();
  FLinkClient->FOnWorkEvent = [this](int32_t WorkCount, int32_t WorkCountMax) {
    DoProgress(VKSDK_PROGRESS, WorkCount, WorkCountMax);
  };
}

void TVKSDKTSecrFileItem::DoDownload() {
  TVKSDKExecParams& p = Params();
  FLinkClient->SetFileProcHeader(p.ProcType, TSecrFileFolderOf(p.DataType),
                                 TSecrRemoteFileName(p.DataType, p.DataID, p.FileName));
  TVKBytes data;
  if (p.FileStream) {
    const int64_t size = p.FileStream->Size();
    data.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    p.FileStream->Seek(0);
    if (p.FileStream->Read(data.data(), data.size()) != data.size()) {
      WriteDebug("The file could not be read.");
      return DoProgress(VKSDK_ERR_OPEN_FILE, 0, 0);
    }
  }
  if (p.DataType == 34) data = PatchLabelTable(data, p.DataID);
  const int64_t size = static_cast<int64_t>(data.size());
  DoProgress(VKSDK_PROGRESS, 0, size);
  if (!FLinkClient->ExecFile(p.ProcType, p.DataType, kTSecrTimeOut, data)) return FailRequest(0, size);
  DoProgress(VKSDK_OK, size, size);
}

void TVKSDKTSecrFileItem::DoUpload() {
  TVKSDKExecParams& p = Params();
  DoProgress(VKSDK_PROGRESS, 0, 1);
  FLinkClient->SetFileProcHeader(p.ProcType, TSecrFileFolderOf(p.DataType),
                                 TSecrRemoteFileName(p.DataType, p.DataID, p.FileName));
  TVKBytes reply;
  if (!FLinkClient->GetData(p.ProcType, p.DataType, kTSecrTimeOut, reply, {})) return FailRequest(0, 1);
  if (p.FileStream && !reply.empty()) p.FileStream->Write(reply.data(), reply.size());
  DoProgress(VKSDK_PROGRESS, 1, 1);
  DoProgress(VKSDK_OK, 1, 1);
}

void TVKSDKTSecrFileItem::DoDelete() {
  TVKSDKExecParams& p = Params();
  FLinkClient->SetFileProcHeader(p.ProcType, TSecrFileFolderOf(p.DataType), MyExtractFileName(p.FileName));
  DoProgress(VKSDK_PROGRESS, 0, 1);
  if (!FLinkClient->ExecFile(p.ProcType, p.DataType, kTSecrTimeOut, {})) return FailRequest(0, 1);
  DoProgress(VKSDK_PROGRESS, 1, 1);
  DoProgress(VKSDK_OK, 1, 1);
}

// ---- Item choice ----

TVKSDKTSecrItemClass TSecrItemClassOf(int32_t DataType) {
  const TVKDataTypeRow* row = DataTypeRow(ptTSecr, DataType);
  if (!row || !row->ItemClass) return TVKSDKTSecrItemClass::None;
  const std::string_view name = row->ItemClass;
  if (name == "TVKSDKTSecrDataItem") return TVKSDKTSecrItemClass::Data;
  if (name == "TVKSDKTSecrFileItem") return TVKSDKTSecrItemClass::File;
  return TVKSDKTSecrItemClass::None;
}

std::unique_ptr<TVKSDKTSecrCustomItem> MakeTSecrItem(TVKSDKTSecrItemClass Class, TVKSDKTSecrProtocol* Protocol) {
  switch (Class) {
    case TVKSDKTSecrItemClass::Data: return std::make_unique<TVKSDKTSecrDataItem>(Protocol);
    case TVKSDKTSecrItemClass::File: return std::make_unique<TVKSDKTSecrFileItem>(Protocol);
    default: return nullptr;
  }
}

}  // namespace vk
