#include "hecr/items/label_item.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "hecr/hecr_frame.h"
#include "hecr/hecr_protocol.h"
#include "runtime/sync.h"
#include "runtime/sysparams.h"

namespace vk {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kDesignDataType = 34;
constexpr int32_t kOnePackageDataType = 35;  // read back in one package
constexpr size_t kZChunk = 64 * 1024;
constexpr char kBadDesign[] = "Extract gz file error, Invalid label design file.";

// Writes an inflated design to the output: the byte-order mark as it came,
// the first line with the label number as its sixth field, every line
// ended by CR LF. Works on code units (bytes, or 16-bit units after a
// UTF-16 mark), so a line break or comma is never looked for inside a
// character and nothing is converted.
class TDesignWriter {
 public:
  TDesignWriter(TVKFileStream* Out, int32_t LabelNo) : FOut(Out), FLabelNo(LabelNo) {}

  void Add(const uint8_t* p, size_t n) {
    FPending.insert(FPending.end(), p, p + n);
    Process(false);
  }
  // The design has ended: flushes what is left. False when the output
  // could not be written.
  bool Finish() {
    Process(true);
    // A design without a line break: its one line, if it has any text.
    if (FPhase == Phase::First && !FFirst.empty()) EndFirstLine();
    if (FPhase == Phase::Rest && FLineOpen) PutBreak();
    // An odd byte left of a UTF-16 design goes out as it came.
    Put(FPending.data(), FPending.size());
    FPending.clear();
    Flush();
    return FOk;
  }

 private:
  enum class Phase { Mark, First, Rest };

  void Process(bool End) {
    size_t at = 0;
    if (FPhase == Phase::Mark) {
      if (FPending.size() < 3 && !End) return;
      const size_t n = FPending.size();
      if (n >= 3 && FPending[0] == 0xEF && FPending[1] == 0xBB && FPending[2] == 0xBF) {
        at = 3;
      } else if (n >= 2 && FPending[0] == 0xFF && FPending[1] == 0xFE) {
        at = 2, FUnit = 2, FBigEndian = false;
      } else if (n >= 2 && FPending[0] == 0xFE && FPending[1] == 0xFF) {
        at = 2, FUnit = 2, FBigEndian = true;
      }
      Put(FPending.data(), at);
      FPhase = Phase::First;
    }
    for (; at + FUnit <= FPending.size(); at += FUnit) {
      const uint8_t* u = &FPending[at];
      const uint32_t c = FUnit == 1 ? u[0] : FBigEndian ? (u[0] << 8 | u[1]) : (u[1] << 8 | u[0]);
      const bool cr = c == '\r', lf = c == '\n';
      // LF right after CR belongs to the same break.
      if (lf && FAfterCR) {
        FAfterCR = false;
        continue;
      }
      FAfterCR = cr;
      if (FPhase == Phase::First) {
        if (cr || lf) {
          EndFirstLine();
        } else {
          FFirst.insert(FFirst.end(), u, u + FUnit);
        }
        continue;
      }
      if (cr || lf) {
        PutBreak();
      } else {
        Put(u, FUnit);
        FLineOpen = true;
      }
    }
    FPending.erase(FPending.begin(), FPending.begin() + static_cast<ptrdiff_t>(at));
  }

  // The first line split at commas (a trailing empty field counts); with
  // more than six fields it is rebuilt with the label number as the sixth
  // and a comma after every field but a trailing empty one, so a line that
  // already ends in a comma keeps it and gains no other.
  void EndFirstLine() {
    FPhase = Phase::Rest;
    std::vector<std::pair<size_t, size_t>> fields;  // unit ranges in FFirst
    size_t start = 0;
    for (size_t i = 0; i + FUnit <= FFirst.size(); i += FUnit)
      if (Unit(i) == ',') {
        fields.emplace_back(start, i);
        start = i + FUnit;
      }
    fields.emplace_back(start, FFirst.size());
    if (fields.size() <= 6) {
      Put(FFirst.data(), FFirst.size());
    } else {
      for (size_t f = 0; f < fields.size(); ++f) {
        const bool last = f + 1 == fields.size();
        if (f == 5) {
          for (char ch : std::to_string(FLabelNo)) PutChar(static_cast<uint8_t>(ch));
        } else {
          Put(FFirst.data() + fields[f].first, fields[f].second - fields[f].first);
        }
        if (!last || fields[f].second > fields[f].first) PutChar(',');
      }
    }
    FFirst.clear();
    PutBreak();
  }

  uint32_t Unit(size_t i) const {
    const uint8_t* u = &FFirst[i];
    return FUnit == 1 ? u[0] : FBigEndian ? (u[0] << 8 | u[1]) : (u[1] << 8 | u[0]);
  }
  void PutChar(uint8_t ch) {
    if (FUnit == 1) {
      Put(&ch, 1);
      return;
    }
    const uint8_t u[2] = {FBigEndian ? uint8_t{0} : ch, FBigEndian ? ch : uint8_t{0}};
    Put(u, 2);
  }
  void PutBreak() {
    PutChar('\r');
    PutChar('\n');
    FLineOpen = false;
  }
  void Put(const uint8_t* p, size_t n) {
    FBuffer.insert(FBuffer.end(), p, p + n);
    if (FBuffer.size() >= kZChunk) Flush();
  }
  void Flush() {
    if (FBuffer.empty()) return;
    if (!FOut || !FOut->Write(FBuffer.data(), FBuffer.size())) FOk = false;
    FBuffer.clear();
  }

  TVKFileStream* FOut;
  int32_t FLabelNo;
  Phase FPhase = Phase::Mark;
  size_t FUnit = 1;
  bool FBigEndian = false;
  bool FAfterCR = false;
  bool FLineOpen = false;
  bool FOk = true;
  TVKBytes FPending, FFirst, FBuffer;
};

// Inflates a gzip stream into the writer, at most MaxOut bytes. False when
// the data is no complete gzip stream or inflates to more than MaxOut.
bool InflateDesign(const TVKBytes& In, size_t MaxOut, TDesignWriter& Writer) {
  z_stream z{};
  if (inflateInit2(&z, 31) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(In.data());
  z.avail_in = static_cast<uInt>(In.size());
  std::vector<uint8_t> out(kZChunk);
  size_t total = 0;
  bool ok = false;
  for (;;) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_NO_FLUSH);
    const size_t got = out.size() - z.avail_out;
    total += got;
    if (total > MaxOut) break;
    Writer.Add(out.data(), got);
    if (r == Z_STREAM_END) {
      ok = true;
      break;
    }
    // Anything but progress (damaged data, or input that ends inside the
    // stream) is no design.
    if (r != Z_OK || (got == 0 && z.avail_in == 0)) break;
  }
  inflateEnd(&z);
  return ok;
}

}  // namespace

bool TVKSDKHecrLabelItem::IsDesign() const { return Params().DataType == kDesignDataType; }

void TVKSDKHecrLabelItem::Create() {
  TVKSDKHecrCustomItem::Create();
  TVKSDKExecParams& p = Params();
  switch (p.ProcType) {
    case VKSDK_PROC_DOWNLOAD: {
      FCMD = Cmd().Down;
      if (FCMD == 0) break;
      int64_t size = 0;
      if (IsDesign()) {
        TVKLockGuard guard(FHecrProtocol->GetLock());
        CompressDesign();
        size = static_cast<int64_t>(ms.size());
      } else if (p.FileStream) {
        size = p.FileStream->Size();
      }
      const int64_t packages = (size + kPackageLen - 1) / kPackageLen;
      FTotal = static_cast<int32_t>(std::min<int64_t>(packages, INT32_MAX));
      break;
    }
    case VKSDK_PROC_UPLOAD:
      FCMD = Cmd().Up;
      FTotal = p.DataType == kOnePackageDataType ? 1 : kMaxUpPackages;
      break;
    default:
      FTotal = 1;
      break;
  }
  // PackageNO holds one byte: a larger DataID would address another label.
  if (p.DataID < 0 || p.DataID > 255) {
    WriteDebug("Label number " + std::to_string(p.DataID) + " is out of range 0..255.");
    FPendingError = VKSDK_ERR_UNSUPPORTED;
  } else if ((p.ProcType == VKSDK_PROC_DOWNLOAD || p.ProcType == VKSDK_PROC_UPLOAD) && FCMD == 0) {
    WriteDebug("The scale has no command for this label transfer.");
    FPendingError = VKSDK_ERR_UNSUPPORTED;
  }
}

bool TVKSDKHecrLabelItem::isHandled(TVKSDKUDPClientClass*) {
  if (FPendingError == 0) return false;
  DoProgress(FPendingError, 0, 0);
  return true;
}

// The whole input file as one gzip stream (default level, 32 KB window,
// memory level 8), kept for the packages.
void TVKSDKHecrLabelItem::CompressDesign() {
  ms.clear();
  TVKSDKExecParams& p = Params();
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  std::vector<uint8_t> in(kZChunk), out(kZChunk);
  if (p.FileStream) p.FileStream->Seek(0);
  int flush = Z_NO_FLUSH;
  while (flush != Z_FINISH) {
    const size_t n = p.FileStream ? p.FileStream->Read(in.data(), in.size()) : 0;
    flush = n < in.size() ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      ms.insert(ms.end(), out.data(), out.data() + (out.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  SaveDebugGz();
}

// With debug output on, the compressed design is kept in the debug
// directory as <task>_<input name>.gz.
void TVKSDKHecrLabelItem::SaveDebugGz() const {
  const TVKSDKExecParams& p = Params();
  if (!p.OutputDebug) return;
  try {
    const fs::path dir(SysParams().DebugDir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path name = dir / (FHecrProtocol->BaseFileName + u"_" + fs::path(p.FileName).stem().u16string() + u".gz");
    if (auto f = TVKFileStream::Create(name)) f->Write(ms.data(), ms.size());
  } catch (...) {
  }
}

bool TVKSDKHecrLabelItem::GetDownSendData(int32_t Index, TVKBytes& Data) {
  if (Index >= FTotal) {
    DoProgress(VKSDK_OK, static_cast<uint32_t>(Index), static_cast<uint32_t>(FTotal));
    return false;
  }
  uint8_t chunk[kPackageLen];
  size_t n = 0;
  const int64_t at = int64_t{Index} * kPackageLen;
  if (IsDesign()) {
    n = std::min<size_t>(kPackageLen, ms.size() - static_cast<size_t>(at));
    std::memcpy(chunk, ms.data() + at, n);
  } else if (TVKFileStream* f = Params().FileStream.get(); f && f->Seek(at)) {
    n = f->Read(chunk, sizeof(chunk));
  }
  Data = TVKHecrProtocol::Package(TVKHecrProtocol::kSign, 0, FCMD, ParamOf(Index),
                                  static_cast<uint8_t>(Params().DataID), chunk, static_cast<uint32_t>(n));
  FDataIndex = Index;
  return true;
}

TVKSDKHecrRecvCheck TVKSDKHecrLabelItem::SetDownRecvData(int32_t Index, const TVKBytes& Data) {
  return PackageAcknowledged(Index, Data);
}

// Asks for package Index of the label. The scale ends a label with a reply
// without data; one that is still sending when the package cap is reached
// has not delivered the whole label.
bool TVKSDKHecrLabelItem::GetUpSendData(int32_t Index, TVKBytes& Data) {
  if (Index >= FTotal) {
    if (FTotal == kMaxUpPackages) {
      WriteDebug("The scale sent " + std::to_string(FTotal) + " packages without ending the label.");
      return Fail(VKSDK_ERR_NO_REPLY, static_cast<uint32_t>(Index));
    }
    DoProgress(VKSDK_OK, static_cast<uint32_t>(Index), static_cast<uint32_t>(FTotal));
    return false;
  }
  Data = TVKHecrProtocol::Package(TVKHecrProtocol::kSign, 0, FCMD, ParamOf(Index),
                                  static_cast<uint8_t>(Params().DataID), nullptr, 0);
  FDataIndex = Index;
  return true;
}

TVKSDKHecrRecvCheck TVKSDKHecrLabelItem::SetUpRecvData(int32_t Index, const TVKBytes& Data) {
  const TVKHecrHeadInfo head = TVKHecrProtocol::GetHeadInfo(Data);
  if (head.CMD != FCMD) {
    if (!Data.empty()) return rcRetry;
    return FailStop(VKSDK_ERR_NO_REPLY, static_cast<uint32_t>(Index) + 1);
  }
  if (!ParamMatches(head.Param, Index)) return rcRetry;
  const size_t size = ReplyDataSize(Data);
  if (size > 0) {
    const uint8_t* d = ReplyData(Data);
    if (IsDesign()) {
      ms.insert(ms.end(), d, d + size);
    } else if (TVKFileStream* f = Params().FileStream.get()) {
      f->Write(d, size);
    }
    DoProgress(VKSDK_PROGRESS, static_cast<uint32_t>(Index) + 1, static_cast<uint32_t>(FTotal));
    return rcContinue;
  }
  if (!IsDesign()) {
    DoProgress(VKSDK_OK, static_cast<uint32_t>(Index), static_cast<uint32_t>(FTotal));
    return rcStop;
  }
  return FinishDesign(Index);
}

// The design as the scale sent it: a framed block is written as it is, up
// to its length; anything else must be gzip, inflated (bounded) and written
// with its first line adjusted. A design that is neither writes nothing
// the host keeps: the output only replaces the host's file on success.
TVKSDKHecrRecvCheck TVKSDKHecrLabelItem::FinishDesign(int32_t Index) {
  TVKSDKExecParams& p = Params();
  TVKFileStream* out = p.FileStream.get();
  if (ms.size() > 5 && ms[0] == 0xAA && ms[1] == 0xBB) {
    const uint32_t len = static_cast<uint32_t>(ms[2]) | static_cast<uint32_t>(ms[3]) << 8 |
                         static_cast<uint32_t>(ms[4]) << 16 | static_cast<uint32_t>(ms[5]) << 24;
    const size_t n = std::min<size_t>(len, ms.size() - 6);
    if (out && n > 0) out->Write(ms.data() + 6, n);
  } else {
    SaveDebugGz();
    TDesignWriter writer(out, p.DataID);
    const bool inflated = InflateDesign(ms, kMaxDesignBytes, writer);
    if (!inflated) {
      WriteDebug(kBadDesign);
      return FailStop(VKSDK_ERR_GZIP, static_cast<uint32_t>(Index));
    }
    writer.Finish();
  }
  DoProgress(VKSDK_OK, static_cast<uint32_t>(Index), static_cast<uint32_t>(FTotal));
  return rcStop;
}

}  // namespace vk
