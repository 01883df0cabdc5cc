// vemka: a command-line host for the Vemka SDK.
//
// Exit status: 0 success; 1 a task, a device or a scale of a push failed
// (or scan found nothing); 2 the command line or its input is wrong
// (nothing was sent to any scale).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <functional>
#include <string>

#include "cmd_discovery.h"
#include "cmd_tasks.h"
#include "host_platform.h"
#include "host_util.h"
#include "output.h"

namespace vemka {
void AddConvertCommand(CLI::App& app, std::function<int()>& action);  // cmd_convert.cpp
void AddServeCommand(CLI::App& app, std::function<int()>& action);    // cmd_serve.cpp
void AddPushCommand(CLI::App& app, std::function<int()>& action);     // cmd_push.cpp

namespace {

// The debug folder of this run's tasks: --debug-dir, else the INI's
// DebugDir, else the user's cache folder (never the library's own folder).
void ChooseDebugDir(const std::string& option) {
  VemkaSDK_Initialize(nullptr);
  const std::string cache = UserCacheDir();
  if (!option.empty()) {
    VemkaSDK_SetDebugDirW(ToUtf16(option).c_str(), 1);
  } else if (!cache.empty()) {
    VemkaSDK_SetDebugDirW(ToUtf16(cache + "/vemkasdk_log").c_str(), 0);
  }
  std::u16string dir(1024, u'\0');
  const int32_t n = VemkaSDK_GetDebugDirW(dir.data(), static_cast<int32_t>(dir.size()));
  dir.resize(static_cast<size_t>(std::min<int32_t>(n, static_cast<int32_t>(dir.size()) - 1)));
  Verbose("debug and log files go to {}", ToUtf8(dir));
}

}  // namespace
}  // namespace vemka

int main(int argc, char** argv) {
  using namespace vemka;
  CLI::App app{"vemka: drive Vemka scales from the command line"};
  app.require_subcommand(1);
  // The program's own version and that of the library it loaded, which may
  // have been installed apart from it.
  app.set_version_flag("--version", [] {
    const uint32_t v = VemkaSDK_GetVersion();
    return std::string("vemka " VEMKA_VERSION " (library ") + std::to_string(v >> 16) + "." +
           std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF) + ")";
  });
  // The global switches may also follow the subcommand.
  app.fallthrough();
  OutputOptions& out = Output();
  app.add_flag("-q,--quiet", out.quiet, "errors only: no progress or notes");
  app.add_flag("-v,--verbose", out.verbose, "also say what is done and where debug files go");
  app.add_flag("--json", out.json, "scan, info, push, convert and the task commands: the result as JSON on stdout");
  std::string debugDir;
  app.add_option("--debug-dir", debugDir, "folder for the SDK's debug and log files (default: the INI's DebugDir, "
                                          "else $XDG_CACHE_HOME/vemka/vemkasdk_log or ~/.cache/vemka/vemkasdk_log)");

  // exec: a task with the raw numbers of the SDK's task export.
  TaskArgs execArgs;
  execArgs.file = "*";
  uint32_t proc = 0;
  auto* exec = app.add_subcommand("exec", "run one task given by its raw numbers");
  exec->add_option("address", execArgs.addr, "device address (dotted IPv4)")->required();
  exec->add_option("--port", execArgs.port, "device port")->capture_default_str();
  exec->add_option("--protocol", execArgs.protocol, "protocol type: 0 detect, 1 Pecr, 2 Hecr, 3 TSecr")
      ->capture_default_str();
  exec->add_option("--proc", proc, "ProcType: 0 download, 1 upload, 3 delete, 4 list")->capture_default_str();
  exec->add_option("--type", execArgs.type, "data type")->default_str("0");
  exec->add_option("--id", execArgs.dataID, "DataID")->capture_default_str();
  exec->add_option("--file", execArgs.file, "data file (a ?codepage suffix selects its code page)")
      ->capture_default_str();

  std::function<int()> action;
  exec->callback([&] {
    if (execArgs.type.empty()) execArgs.type = "0";
    action = [&] { return RunTaskCommand(execArgs, proc); };
  });
  AddTaskCommands(app, action);
  AddDiscoveryCommands(app, action);
  AddPushCommand(app, action);
  AddConvertCommand(app, action);
  AddServeCommand(app, action);

  // Usage errors are CLI11's own (codes 104-109 and the like): all become
  // exit status 2 with the program's name before the message. A command
  // that ends itself with a status throws CLI::RuntimeError.
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code();
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    Error("{}", e.what());
    std::fprintf(stderr, "Run with --help for more information.\n");
    return kExitUsage;
  }
  if (!action) return 0;
  if (out.quiet) out.verbose = false;
  ChooseDebugDir(debugDir);
  return action();
}
