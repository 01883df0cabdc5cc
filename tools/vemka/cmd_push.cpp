// vemka push: one table file downloaded to many scales at once.
//
//   vemka push plu.txt?65001 --to 192.168.1.20 192.168.1.21
//   vemka push units.txt --type unit --to-list shop-scales.txt --jobs 4
//
// At most --jobs scales are served at a time. Each scale gets one line of
// progress (redrawn in place on a terminal, written when it ends
// otherwise), and a table of every scale's result follows. The exit status
// is 0 only when every scale succeeded.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cmd_tasks.h"
#include "host_platform.h"
#include "host_util.h"
#include "output.h"

namespace vemka {

namespace {

struct PushArgs {
  std::string file, type = "plu", toList;
  std::vector<std::string> to;
  uint32_t port = 5002, protocol = 0;
  unsigned jobs = 8;
};

// state moves from waiting to running (Board::Start, which also sets started) to done
// (Board::Finish). result.code keeps the last code that was not VKSDK_PROGRESS.
struct Scale {
  std::string address;
  uint32_t addr = 0;
  enum State { kWaiting, kRunning, kDone } state = kWaiting;
  TaskResult result;
  double started = 0;
};

// The progress display of every scale; callbacks of several task threads
// update it, so it has a lock.
class Board {
 public:
  // Draw redraws by moving the cursor up one line per scale. Live mode therefore needs a terminal
  // and the block printed by Begin, and it is limited to 40 scales.
  explicit Board(std::vector<Scale>& scales)
      : scales_(scales), live_(StderrIsTerminal() && !Output().quiet && scales.size() <= 40) {}

  // Prints the block that every Draw later moves back over. It takes no lock because it runs
  // before any worker thread starts.
  void Begin() {
    if (!live_) return;
    for (const Scale& s : scales_) std::fprintf(stderr, "%s\n", Line(s).c_str());
  }
  // Progress codes update only the row counts. Redraws are throttled to one every 0.1 s, so many
  // callbacks do not flood the terminal.
  void Update(Scale& s, uint32_t code, uint32_t done, uint32_t total) {
    std::lock_guard<std::mutex> lock(mu_);
    if (code != VKSDK_PROGRESS) s.result.code = code;
    s.result.done = done;
    s.result.total = total;
    if (live_ && Now() - lastDraw_ >= 0.1) Draw();
  }
  // Without live mode, each scale's result line is printed once, when it ends.
  void Finish(Scale& s) {
    std::lock_guard<std::mutex> lock(mu_);
    s.state = Scale::kDone;
    if (live_)
      Draw();
    else if (!Output().quiet)
      std::fprintf(stderr, "%s\n", Line(s).c_str());
  }
  void Start(Scale& s) {
    std::lock_guard<std::mutex> lock(mu_);
    s.state = Scale::kRunning;
    s.started = Now();
    if (live_) Draw();
  }

 private:
  static std::string Line(const Scale& s) {
    std::string text = fmt::format("{:<15} ", s.address);
    switch (s.state) {
      case Scale::kWaiting: return text + "waiting";
      case Scale::kRunning:
        return text + (s.result.total ? fmt::format("{}/{} rows", s.result.done, s.result.total)
                                      : std::string("connecting"));
      case Scale::kDone:
        return text + fmt::format("{} {}/{} rows {:.1f} s", s.result.code == VKSDK_OK ? "ok" : CodeText(s.result.code),
                                  s.result.done, s.result.total, s.result.seconds);
    }
    return text;
  }
  void Draw() {
    // ESC[nA moves the cursor up n lines. Each line is then rewritten from column 0, and ESC[K
    // clears any longer text left from the previous draw.
    std::fprintf(stderr, "\x1b[%zuA", scales_.size());
    for (const Scale& s : scales_) std::fprintf(stderr, "\r%s\x1b[K\n", Line(s).c_str());
    lastDraw_ = Now();
  }

  std::vector<Scale>& scales_;
  const bool live_;
  double lastDraw_ = 0;
  std::mutex mu_;
};

// Lives on the worker's stack for one scale; it is valid for the callbacks because the worker
// blocks in VemkaSDK_WaitForTask until the task ends.
struct ScaleTask {
  Board* board;
  Scale* scale;
};

void VEMKA_CALL OnScaleProgress(uint32_t code, uint32_t index, uint32_t total, void* user) {
  auto* t = static_cast<ScaleTask*>(user);
  t->board->Update(*t->scale, code, index, total);
}

// The addresses of --to and --to-list in order, each once; false (after
// the message) when one is not an address or the list cannot be read.
bool CollectScales(const PushArgs& a, std::vector<Scale>& out) {
  // Each address keeps its source, so an error names "--to" or the list's file and line.
  std::vector<std::pair<std::string, std::string>> named;  // address, where it came from
  for (const std::string& t : a.to) named.emplace_back(t, "--to");
  if (!a.toList.empty()) {
    const std::string problem = ReadProblem(a.toList);
    if (!problem.empty()) {
      Error("cannot open {}: {}", a.toList, problem);
      return false;
    }
    std::ifstream in(a.toList);
    std::string line;
    // n counts every line, including skipped ones, so error messages give the real line number in
    // the file.
    for (int n = 1; std::getline(in, line); ++n) {
      // One address a line; blank lines and "#" comments are skipped.
      const size_t hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      const size_t b = line.find_first_not_of(" \t\r"), e = line.find_last_not_of(" \t\r");
      if (b == std::string::npos) continue;
      named.emplace_back(line.substr(b, e - b + 1), fmt::format("line {} of {}", n, a.toList));
    }
  }
  std::set<uint32_t> seen;
  for (const auto& [text, where] : named) {
    Scale s;
    s.address = text;
    if (!ParseAddress(text, s.addr)) {
      Error("not an IPv4 address: {} ({})", text, where);
      return false;
    }
    // Duplicates are found by parsed address. The first mention keeps its place, and later ones
    // only warn.
    if (!seen.insert(s.addr).second) {
      Warn("{} is named twice; it gets the table once", text);
      continue;
    }
    out.push_back(s);
  }
  if (out.empty()) {
    Error("push needs at least one scale: --to ADDRESS... or --to-list FILE");
    return false;
  }
  return true;
}

void PrintSummary(const PushArgs& a, int32_t dataType, const std::vector<Scale>& scales) {
  size_t ok = 0;
  for (const Scale& s : scales) ok += s.result.code == VKSDK_OK;
  if (Output().json) {
    std::vector<std::string> items;
    for (const Scale& s : scales) {
      const TaskResult& r = s.result;
      items.push_back(JsonObject()
                          .Str("address", s.address)
                          .Num("code", r.code == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(r.code))
                          .Str("name", CodeName(r.code))
                          .Str("message", CodeText(r.code))
                          .Bool("ok", r.code == VKSDK_OK)
                          .Num("done", r.done)
                          .Num("total", r.total)
                          .Real("seconds", r.seconds)
                          .Text());
    }
    PrintJson(JsonObject()
                  .Str("command", "push")
                  .Str("file", a.file)
                  .Num("dataType", dataType)
                  .Bool("ok", ok == scales.size())
                  .Num("succeeded", static_cast<int64_t>(ok))
                  .Num("failed", static_cast<int64_t>(scales.size() - ok))
                  .Raw("scales", JsonArray(items))
                  .Text());
    return;
  }
  std::printf("%-15s  %-26s  %13s  %8s\n", "Scale", "Result", "Rows", "Time");
  for (const Scale& s : scales) {
    std::string result = CodeName(s.result.code);
    // "VKSDK_OK" is shown as "OK". Failures also get their number, as in "(264)".
    if (result.rfind("VKSDK_", 0) == 0) result.erase(0, 6);
    if (s.result.code != VKSDK_OK && s.result.code != 0xFFFFFFFFu) result += fmt::format(" ({})", s.result.code);
    std::printf("%-15s  %-26s  %13s  %7.1fs\n", s.address.c_str(), result.c_str(),
                fmt::format("{}/{}", s.result.done, s.result.total).c_str(), s.result.seconds);
  }
  std::printf("%zu of %zu scales succeeded\n", ok, scales.size());
}

int RunPush(const PushArgs& a) {
  int32_t dataType = 0;
  if (!ParseDataType(a.type, dataType)) {
    Error("unknown data type: {} ({})", a.type, DataTypeList());
    return kExitUsage;
  }
  if (a.jobs == 0) {
    Error("--jobs must be at least 1");
    return kExitUsage;
  }
  std::vector<Scale> scales;
  if (!CollectScales(a, scales)) return kExitUsage;
  if (const int st = CheckTaskFile(a.file, dataType, VKSDK_PROC_DOWNLOAD)) return st;

  Verbose("pushing {} (data type {}) to {} scale(s), at most {} at a time", a.file, dataType, scales.size(), a.jobs);
  VemkaSDK_Initialize(nullptr);
  Board board(scales);
  board.Begin();
  const std::u16string wfile = ToUtf16(a.file);
  // Workers take the next index from this shared counter, so scales start in list order and each
  // is served exactly once.
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i; (i = next.fetch_add(1)) < scales.size();) {
      Scale& s = scales[i];
      board.Start(s);
      ScaleTask t{&board, &s};
      VKSDK_TASK h = VemkaSDK_ExecTaskEx(s.addr, a.port, a.protocol, VKSDK_PROC_DOWNLOAD, dataType, 0, wfile.c_str(),
                                         &OnScaleProgress, &t);
      VemkaSDK_WaitForTask(h);
      // Time is measured from Board::Start to the end of the wait.
      s.result.seconds = Now() - s.started;
      board.Finish(s);
    }
  };
  std::vector<std::thread> threads;
  // Never more threads than scales: with --jobs 8 and 3 scales, 3 threads run.
  const size_t n = std::min<size_t>(a.jobs, scales.size());
  for (size_t i = 0; i < n; ++i) threads.emplace_back(worker);
  for (auto& t : threads) t.join();

  PrintSummary(a, dataType, scales);
  return std::all_of(scales.begin(), scales.end(), [](const Scale& s) { return s.result.code == VKSDK_OK; })
             ? 0
             : kExitFailed;
}

}  // namespace

// args is static because the action installed by the callback reads it after this function
// returns.
void AddPushCommand(CLI::App& app, std::function<int()>& action) {
  static PushArgs args;
  auto* cmd = app.add_subcommand("push", "download one table file to many scales at once");
  cmd->footer(DataTypeList());
  cmd->add_option("file", args.file, "data file (a ?codepage suffix selects its code page, e.g. plu.txt?65001)")
      ->required();
  cmd->add_option("--type", args.type, "data type, by name or number")->capture_default_str();
  cmd->add_option("--to", args.to, "scale addresses (dotted IPv4; several, or separated by commas)")->delimiter(',');
  cmd->add_option("--to-list", args.toList, "a file of scale addresses, one a line (# starts a comment)");
  cmd->add_option("--jobs", args.jobs, "scales served at a time")->capture_default_str();
  cmd->add_option("--port", args.port, "device port")->capture_default_str();
  cmd->add_option("--protocol", args.protocol, "protocol type: 0 detect, 1 Pecr, 2 Hecr, 3 TSecr")->capture_default_str();
  cmd->callback([&action] { action = [] { return RunPush(args); }; });
}

}  // namespace vemka
