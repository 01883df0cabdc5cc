/*
 * Writes the SDK's debug and log text files. It builds file names from an address, a local time
 * stamp and numbers, fills TVKDebugList objects with task headers and detection-failure records,
 * saves a task's debug and log lists when the task ends, and appends single lines to log files.
 * The date and elapsed-time formatters feed both the file names and the text. A purge pass deletes
 * files whose names match the SDK's own patterns once they are old enough, and it is skipped when
 * last.ini already records today. The functions that touch files catch every exception, and
 * SysParams supplies their directories and switches.
 */
#include "runtime/debug_output.h"

#include <atomic>


#include <cmath>
#include <fstream>
#include <mutex>
#include <system_error>

#include "runtime/codepage.h"
#include "runtime/ini_file.h"
#include "runtime/sysparams.h"
#include "runtime/version.h"

namespace vk {

namespace fs = std::filesystem;

namespace {

std::u16string W(std::string_view ascii) { return Widen(ascii); }

void SetModTime(const fs::path& p, TDateTime t) { platform::SetFileModTime(p, t); }

// Only a regular source file is copied, and an existing target is replaced. The error-code
// overloads keep failures silent, and the modification time is set only after a successful copy.
void CopyDated(const fs::path& from, const fs::path& to, TDateTime t) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return;
  if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) SetModTime(to, t);
}

// Callers use this to skip all file work when the debug switch is off and the log level is 0 or
// below.
bool OutputsOn() {
  const auto& p = SysParams();
  return p.OutputDebug || p.OutputLog > 0;
}

// Appends bytes to a file, creating its directory and the file when it does
// not exist. Calls from several threads are serialised.
void AppendToFile(const fs::path& file, const TVKBytes& bytes) {
  // One function-local lock covers every file, so appends to different files are serialised as
  // well.
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  std::error_code ec;
  // Directories are created only when the file is missing, and errors are ignored. If the
  // directory still cannot be made, the open below fails and the call returns without writing.
  if (!fs::exists(file, ec) && file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  // Binary append mode: the CRLF bytes that WriteLog adds pass through unchanged, and each call
  // adds to the end of the file.
  std::ofstream f(file, std::ios::binary | std::ios::app);
  if (!f) return;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An empty view counts as all digits. Callers check the length first, so the substring they pass
// has the expected 8 units.
bool AllDigits(std::u16string_view s) {
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// A dotted IPv4 address "%d.%d.%d.%d" at the start of name; returns its
// length, 0 when there is none.
size_t DottedAddressLength(std::u16string_view name) {
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part != 0) {
      if (i >= name.size() || name[i] != u'.') return 0;
      ++i;
    }
    size_t start = i;
    int v = 0;
    while (i < name.size() && i - start < 3 && name[i] >= u'0' && name[i] <= u'9') v = v * 10 + (name[i++] - u'0');
    if (i == start || v > 255) return 0;
    // A fourth digit in a row rejects the name, so "1234.0.0.1" gives 0 instead of matching "123".
    if (i < name.size() && name[i] >= u'0' && name[i] <= u'9') return 0;
  }
  return i;
}

}  // namespace

// The fields are printed as given, without validation. FormatFileStamp uses only digits and '_',
// so its result can go into a file name.
std::string FormatDateTimeMs(const platform::LocalTime& t) {
  return StrFormat("%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                     t.msec);
}
std::string FormatDateTimeSec(const platform::LocalTime& t) {
  return StrFormat("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}
std::string FormatTimeMs(const platform::LocalTime& t) {
  return StrFormat("%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.msec);
}
std::string FormatFileStamp(const platform::LocalTime& t) {
  return StrFormat("%04d%02d%02d_%02d%02d%02d_%03d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                     t.msec);
}
std::string FormatDate8(const platform::LocalTime& t) {
  return StrFormat("%04d%02d%02d", t.year, t.month, t.day);
}
std::string FormatElapsed(TDateTime start, TDateTime stop) {
  // A day count times 86400000 gives milliseconds, rounded to the nearest one. Hours do not wrap
  // at 24, so 1.5 days gives "36:00:00.000", and a negative span is clamped to zero.
  int64_t ms = std::llround((stop - start) * 86400000.0);
  if (ms < 0) ms = 0;
  return StrFormat("%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                   static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                   static_cast<long long>(ms % 1000));
}

namespace {

// "<addr>_<stamp>_<unique>_0x<ProcType>_0x<DataType>": how the SDK's own
// file names start.
std::u16string NameStart(std::u16string_view addr, const platform::LocalTime& t, uint64_t unique, uint8_t procType,
                         int32_t dataType) {
  // The data type is masked to its low 16 bits, so -1 prints as 0xffff. The unique number is
  // printed in decimal.
  return std::u16string(addr) + W(StrFormat("_%s_%llu_0x%02x_0x%04x", FormatFileStamp(t).c_str(),
                                            static_cast<unsigned long long>(unique), unsigned{procType},
                                            static_cast<unsigned>(dataType) & 0xFFFF));
}

// The lines a task header and a detection failure share after the address
// line: the request, the file, the parameter file, the program and the
// library's version.
void AddRequestLines(TVKDebugList& list, uint8_t procType, int32_t dataType, int32_t dataID,
                     std::u16string_view fileName, bool paramFileState) {
  const auto& params = SysParams();
  list.Add(StrFormat("ProcType:0x%02x  DataType:0x%04x  DataID:0x%02x", unsigned{procType},
                     static_cast<unsigned>(dataType) & 0xFFFF, static_cast<unsigned>(dataID)));
  list.Add(kDashLine);
  list.Add(u"FileName:" + std::u16string(fileName));
  list.Add(kDashLine);
  list.Add(u"Param File:" + params.ParamFile.u16string());
  // Only task headers pass true here, so detection-failure records omit the line about whether the
  // parameter file exists.
  if (paramFileState)
    list.Add(params.ParamFileExists ? "Param File exists." : "Param File does not exist, use default param.");
  list.Add(u"Main Program:" + platform::ExecutablePath().u16string());
  list.Add(params.DetectProtocol ? "DetectProtocol:True" : "DetectProtocol:False");
  // Which library wrote the file: a line of its own after the others, so
  // readers that go by the earlier lines see them unchanged.
  list.Add("SDK Version:" + LibraryVersionText());
  list.Add(kDashLine);
}

}  // namespace

std::u16string BuildBaseFileName(std::u16string_view addr, TDateTime time, uint64_t uniqueNumber, uint8_t procType,
                                 int32_t dataType) {
  // The time is split into local fields through FromDateTime, which also carries a millisecond
  // that rounds up to a full day into the next day.
  return NameStart(addr, platform::FromDateTime(time), uniqueNumber, procType, dataType);
}

void WriteTaskHeader(TVKDebugList& list, const TVKTaskHeaderInfo& info) {
  list.Add(kStarLine);
  list.Add(u"IP Address:" + info.Addr + W(StrFormat("  Port:%u  ClassName:%s", unsigned{info.Port}, info.ClassName.c_str())));
  AddRequestLines(list, info.ProcType, info.DataType, info.DataID, info.FileName, true);
  list.AddDump(info.DeviceBlock);
  list.Add(std::string_view());

  const std::vector<std::u16string>& items = info.DeviceItems;
  // Two items per line, each padded to 32 characters.
  auto padded = [](const std::u16string& s) {
    std::u16string p = s;
    if (p.size() < 32) p.append(32 - p.size(), u' ');
    return p;
  };
  // With an odd count the last line holds one padded item. Items longer than 32 units are not cut,
  // so the columns after them shift.
  for (size_t i = 0; i < items.size(); i += 2) {
    std::u16string line = padded(items[i]);
    if (i + 1 < items.size()) line += padded(items[i + 1]);
    list.Add(line);
  }
  list.Add(kStarLine);
  list.Add(std::string_view());
}

void AppendDetectionLines(TVKDebugList& list, const TVKDebugList& detection) {
  // An empty detection list adds nothing, not even the dash line.
  if (detection.Empty()) return;
  list.Append(detection);
  list.Add(kDashLine);
}

std::string ProgressLogText(uint32_t errorCode, uint32_t index, uint32_t total) {
  // Progress is logged for every record: its format is compiled in.
  if (errorCode == 0) return StrFormat("Complete, Total: %u", total);
  if (errorCode == 1) return StrFormat("Progress: %u/%u", index, total);
  return StrFormat("Proc Failed! ErrorCode:%u  Progress: %u/%u", errorCode, index, total);
}

void SaveTaskFiles(const TVKTaskFiles& files) {
  try {
    // The suffix carries the error code, for example "_failed_5.txt". It is built once and shared
    // by the debug name and the log name.
    const std::u16string failedSuffix = W(StrFormat("_failed_%u.txt", static_cast<unsigned>(files.ErrorCode)));
    if (files.DebugList != nullptr) {
      auto& list = *files.DebugList;
      const TDateTime stop = platform::NowDateTime();
      // The timing lines are added to the list before it is saved, so they end the debug file.
      list.Add(std::string_view());
      list.Add("Start at: " + FormatDateTimeMs(files.StartTime));
      list.Add(" Stop at: " + FormatDateTimeMs(stop));
      list.Add(" Elapsed: " + FormatElapsed(files.StartTime, stop));
      const fs::path name =
          files.DebugDir / (files.BaseFileName + (files.Failed ? u"_debug" + failedSuffix : u"_debug.txt"));
      // The file is dated with the task's start time only when the save reports success.
      // PurgeOldDebugFiles later measures a file's age from that date.
      if (list.SaveAndClear(name)) SetModTime(name, files.StartTime);
      // The data-file copy is made only in the debug branch, for ProcType 0 with a non-empty file
      // name.
      if (files.ProcType == 0 && !files.FileName.empty())
        CopyDated(files.FileName, files.DebugDir / (files.BaseFileName + u"_" + files.FileName.filename().u16string()),
                  files.StartTime);
    }
    // The log is saved always at OutputLog 2 or more, only for failed tasks at 1, and never at 0
    // or below.
    if (files.LogList != nullptr && (files.OutputLog >= 2 || (files.OutputLog == 1 && files.Failed))) {
      const fs::path name =
          files.DebugDir / (files.BaseFileName + (files.Failed ? u"_log" + failedSuffix : u"_log.txt"));
      if (files.LogList->SaveAndClear(name)) SetModTime(name, files.StartTime);
    }
  } catch (...) {
    // Debug output never changes a task's result.
  }
}

void CopyUploadFile(const fs::path& debugDir, std::u16string_view baseFileName, const fs::path& fileName,
                    TDateTime startTime) {
  try {
    // The copy belongs to the debug output: with both outputs off nothing
    // is left in the debug directory.
    if (fileName.empty() || !OutputsOn()) return;
    CopyDated(fileName, debugDir / (std::u16string(baseFileName) + u"_" + fileName.filename().u16string()),
              startTime);
  } catch (...) {
  }
}

bool IsSdkDebugFileName(std::u16string_view name) {
  // Task files, their data-file copies and detection failure files:
  // a dotted address, "_", an 8-digit date and "_".
  if (size_t a = DottedAddressLength(name); a != 0) {
    // size > a + 10 requires at least one unit after the "_" that follows the 8 digits.
    return name.size() > a + 10 && name[a] == u'_' && AllDigits(name.substr(a + 1, 8)) && name[a + 9] == u'_';
  }
  constexpr std::u16string_view kInfo = u"GetDeviceInfo_";
  constexpr std::u16string_view kInfoEnd = u"_connect failed.txt";
  if (name.starts_with(kInfo)) {
    // The length check guarantees the 8 digits and the '_' exist before they are indexed, and
    // ends_with checks the fixed ending.
    return name.size() >= kInfo.size() + 9 + kInfoEnd.size() && AllDigits(name.substr(kInfo.size(), 8)) &&
           name[kInfo.size() + 8] == u'_' && name.ends_with(kInfoEnd);
  }
  const std::u16string spillPrefix = Widen(kDebugSpillPrefix);
  const std::u16string spillExt = Widen(kDebugSpillExtension);
  // Between the spill prefix and extension there must be at least one unit, and only digits and
  // '_' may appear there.
  if (name.starts_with(spillPrefix) && name.ends_with(spillExt) &&
      name.size() > spillPrefix.size() + spillExt.size()) {
    std::u16string_view mid = name.substr(spillPrefix.size(), name.size() - spillPrefix.size() - spillExt.size());
    for (char16_t c : mid)
      if (!(c == u'_' || (c >= u'0' && c <= u'9'))) return false;
    return true;
  }
  return false;
}

void PurgeOldDebugFiles(const fs::path& directory, int32_t days) {
  try {
    const int32_t today = platform::Today();
    const fs::path lastIni = directory / "last.ini";
    // At most one purge pass runs per local day, recorded in last.ini. A missing file or key reads
    // as 0 and lets the pass run.
    if (TVKIniFile(lastIni).ReadInteger(u"Param", u"Last", 0) == today) return;

    std::error_code ec;
    // An error while listing the directory ends the loop, and last.ini is still updated below, so
    // no further pass runs that day.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code sec;
      // Only regular files: never directories, never what a link points to.
      if (!it->is_regular_file(sec) || it->is_symlink(sec)) continue;
      const fs::path& p = it->path();
      if (!IsSdkDebugFileName(p.filename().u16string())) continue;
      TDateTime mod = 0;
      if (!platform::GetFileModTime(p, mod)) continue;
      // The age counts whole local days: a file dated yesterday has age 1. With days = 0, files
      // from earlier days are removed and today's are kept.
      const int64_t age = static_cast<int64_t>(today) - static_cast<int64_t>(std::floor(mod));
      if (age > days) fs::remove(p, sec);
    }
    WriteIniInteger(lastIni, "Param", "Last", today);
  } catch (...) {
  }
}

fs::path WriteDetectionFailure(const TVKDebugList& detection, const TVKDetectionFailure& f) {
  try {
    // The result is the saved file's path, or an empty path when both outputs are off, the save
    // fails or an exception is caught.
    if (!OutputsOn()) return {};
    const auto& params = SysParams();
    const platform::LocalTime now = platform::Now();
    TVKDebugList list;
    list.Add(kStarLine);
    list.Add(u"IP Address:" + f.Addr + W(StrFormat("  Port:%u  ProtocolType:%u", unsigned{f.Port}, unsigned{f.ProtocolType})));
    AddRequestLines(list, f.ProcType, f.DataType, f.DataID, f.FileName, false);
    list.Add(f.Message + u"  " + W(FormatDateTimeSec(now)));
    list.Add(kStarLine);
    list.Append(detection);
    // Failures can follow each other within a millisecond on one thread: a
    // process-wide sequence number keeps every record in a file of its own.
    static std::atomic<uint64_t> sequence{0};
    // The thread id takes the unique-number slot of NameStart, and the sequence and FileTag follow
    // it.
    const std::u16string name = NameStart(f.Addr, now, platform::CurrentThreadId(), f.ProcType, f.DataType) +
                                W(StrFormat("_%llu_", static_cast<unsigned long long>(++sequence))) + f.FileTag + u".txt";
    const fs::path file = fs::path(params.DebugDir) / name;
    return list.Save(file) ? file : fs::path();
  } catch (...) {
    return {};
  }
}

void WriteGetDeviceInfoFailure(std::u16string_view addr, uint16_t port, uint8_t protocolType) {
  try {
    if (!OutputsOn()) return;
    const platform::LocalTime now = platform::Now();
    // The file is named after the day and the thread, and WriteLog appends to it, so repeated
    // failures on one thread on one day collect in one file. If DebugDir is empty the name has no
    // parent and goes to the default log directory.
    const fs::path file =
        fs::path(SysParams().DebugDir) /
        W(StrFormat("GetDeviceInfo_%s_%llu_connect failed.txt", FormatDate8(now).c_str(),
                    static_cast<unsigned long long>(platform::CurrentThreadId())));
    std::u16string text = u"IP Address:" + std::u16string(addr) +
                          W(StrFormat("  Port:%u  ProtocolType:%u\r\n", unsigned{port}, unsigned{protocolType})) +
                          W("Connect Failed!  " + FormatDateTimeSec(now) + "\r\n") + W(kDashLine);
    WriteLog(text, file.u16string());
  } catch (...) {
  }
}

fs::path DefaultLogDirectory() {
  // The directory is named after the library file's stem plus "_log".
  return BesideLibraryOrCache(platform::LibraryPath().stem().u16string() + u"_log");
}

void WriteLog(std::u16string_view S, std::u16string_view fn) {
  try {
    fs::path file;
    const fs::path given(fn);
    // An empty name gives a file named after today's date in the default directory. A bare name
    // such as "a.txt" is placed in that directory, and a name with a directory part is used as
    // given.
    if (fn.empty()) {
      file = DefaultLogDirectory() / (FormatDate8(platform::Now()) + ".txt");
    } else if (given.has_parent_path()) {
      file = given;
    } else {
      file = DefaultLogDirectory() / given;
    }
    // The text is encoded in the ANSI code page (code page 0), and CRLF ends each entry.
    TVKBytes bytes = StringToCodePageBytes(S, 0);
    bytes.push_back('\r');
    bytes.push_back('\n');
    AppendToFile(file, bytes);
  } catch (...) {
  }
}

}  // namespace vk
