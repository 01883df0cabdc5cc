// vemka download / upload / delete: table transfers by data-type name.
//
//   vemka download 127.0.0.2 plu plu.txt?65001
//   vemka upload 127.0.0.2 plu back.txt?65001
//   vemka delete 127.0.0.2 plu
//
// Everything the host can check without a scale (the address, the data
// type, whether the file can be read or written, its code-page suffix) is
// checked before any scale is contacted.
#include "cmd_tasks.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string>

#include "codepage_check.h"
#include "host_platform.h"
#include "host_util.h"
#include "output.h"

namespace vemka {

namespace {

// Data types whose "file" argument is not a local file: a command, a time,
// a binding or a switch carried in the name, or, for a delete, a file on the
// scale itself.
bool ArgumentIsNoLocalFile(int32_t dataType, uint32_t procType) {
  static constexpr int32_t kNoFile[] = {37, 38, 54, 56, 64, 148, 151, 8193};
  static constexpr int32_t kScaleFileOnDelete[] = {32,   33,   34,   152,  4096, 4097, 4098, 4099, 4100,
                                                   4101, 4102, 4103, 4104, 4105, 4357, 8195};
  if (std::find(std::begin(kNoFile), std::end(kNoFile), dataType) != std::end(kNoFile)) return true;
  return procType == VKSDK_PROC_DELETE &&
         std::find(std::begin(kScaleFileOnDelete), std::end(kScaleFileOnDelete), dataType) !=
             std::end(kScaleFileOnDelete);
}

const char* ProcName(uint32_t procType) {
  switch (procType) {
    case VKSDK_PROC_DOWNLOAD: return "download";
    case VKSDK_PROC_UPLOAD: return "upload";
    case VKSDK_PROC_DELETE: return "delete";
    case VKSDK_PROC_LIST: return "list";
    default: return "exec";
  }
}

}  // namespace

bool KnownCodePage(uint32_t codePage) { return VemkaSDK_IsKnownCodePage(codePage) != 0; }

int CheckTaskFile(const std::string& file, int32_t dataType, uint32_t procType) {
  // Downloads and deletes by list read their file,
  // uploads write theirs; the other operations are left to the SDK.
  const bool reads = procType == VKSDK_PROC_DOWNLOAD || procType == VKSDK_PROC_DOWNLOAD_TSECR ||
                     (procType == VKSDK_PROC_DELETE && file != "*");
  if ((!reads && procType != VKSDK_PROC_UPLOAD) || ArgumentIsNoLocalFile(dataType, procType)) return 0;
  const std::string path = FilePart(file);
  if (procType == VKSDK_PROC_UPLOAD) {
    const std::string problem = WriteProblem(path);
    if (!problem.empty()) {
      Error("cannot create {}: {}", path, problem);
      return kExitUsage;
    }
    for (const std::string& w : CodePageWarnings(file, std::string(), &KnownCodePage)) Warn("{}", w);
    return 0;
  }
  const std::string problem = ReadProblem(path);
  if (!problem.empty()) {
    Error("cannot open {}: {}", path, problem);
    return kExitUsage;
  }
  for (const std::string& w : CodePageWarnings(file, FileHead(path), &KnownCodePage)) Warn("{}", w);
  return 0;
}

std::string TaskJson(const char* command, const std::string& address, int32_t dataType, const std::string& file,
                     uint32_t procType, const TaskResult& r) {
  JsonObject o;
  o.Str("command", command).Str("address", address).Num("dataType", dataType).Str("file", file);
  o.Num("code", r.code == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(r.code)).Str("name", CodeName(r.code));
  o.Str("message", CodeText(r.code)).Bool("ok", r.code == VKSDK_OK);
  o.Num("done", r.done).Num("total", r.total).Real("seconds", r.seconds);
  std::vector<std::string> written;
  if (procType == VKSDK_PROC_UPLOAD && r.code == VKSDK_OK && !ArgumentIsNoLocalFile(dataType, procType))
    written.push_back(JsonString(FilePart(file)));
  o.Raw("filesWritten", JsonArray(written));
  return o.Text();
}

int RunTaskCommand(const TaskArgs& a, uint32_t procType) {
  uint32_t addr = 0;
  if (!ParseAddress(a.addr, addr)) {
    Error("not an IPv4 address: {}", a.addr);
    return kExitUsage;
  }
  int32_t dataType = 0;
  if (!ParseDataType(a.type, dataType)) {
    Error("unknown data type: {} ({})", a.type, DataTypeList());
    return kExitUsage;
  }
  if (const int st = CheckTaskFile(a.file, dataType, procType)) return st;
  Verbose("{} of data type {} with {} at {}:{}", ProcName(procType), dataType, a.file, a.addr, a.port);
  const TaskResult r = RunTask(addr, a.port, a.protocol, procType, dataType, static_cast<int32_t>(a.dataID), a.file);
  if (procType == VKSDK_PROC_DELETE && a.file != "*" && r.code == VKSDK_ERR_UNSUPPORTED)
    Error("the scale deleted nothing: this table can only be cleared whole (run delete without a file)");
  if (Output().json) PrintJson(TaskJson(ProcName(procType), a.addr, dataType, a.file, procType, r));
  return ExitStatus(r.code);
}

namespace {

CLI::App* AddTaskCommand(CLI::App& app, const char* name, const char* help, TaskArgs& args, bool fileRequired) {
  auto* cmd = app.add_subcommand(name, help);
  cmd->footer(DataTypeList());
  cmd->add_option("address", args.addr, "device address (dotted IPv4)")->required();
  cmd->add_option("type", args.type, "data type, by name or number")->required();
  auto* file = cmd->add_option("file", args.file, "data file (a ?codepage suffix selects its code page, e.g. plu.txt?65001)");
  if (fileRequired) file->required();
  cmd->add_option("--port", args.port, "device port")->capture_default_str();
  cmd->add_option("--protocol", args.protocol, "protocol type: 0 detect, 1 Pecr, 2 Hecr, 3 TSecr")->capture_default_str();
  cmd->add_option("--id", args.dataID, "DataID (for example 1: upload only the PLUs of the .lst file)")
      ->capture_default_str();
  return cmd;
}

}  // namespace

// Adds download, upload and delete to the host. The chosen command sets
// `action`, which main runs once the whole command line is parsed.
void AddTaskCommands(CLI::App& app, std::function<int()>& action) {
  static TaskArgs down, up, del;
  AddTaskCommand(app, "download", "download a table from FILE into the device", down, true)
      ->callback([&action] { action = [] { return RunTaskCommand(down, VKSDK_PROC_DOWNLOAD); }; });
  AddTaskCommand(app, "upload", "upload a table from the device into FILE", up, true)
      ->callback([&action] { action = [] { return RunTaskCommand(up, VKSDK_PROC_UPLOAD); }; });
  del.file = "*";
  AddTaskCommand(app, "delete", "delete the records named in FILE, or the whole table (\"*\", the default)", del,
                 false)
      ->callback([&action] { action = [] { return RunTaskCommand(del, VKSDK_PROC_DELETE); }; });
}

}  // namespace vemka
