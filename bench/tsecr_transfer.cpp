// PLU rows to and from a simulated TSecr scale, over the HTTP link and over
// the framed TCP link, next to what the scale's own SQLite needs for the
// same work.
//
//   bench_tsecr_transfer [ROWS [ROUNDS]]     (defaults: 100000 rows, 3 rounds)
//
// Each round downloads ROWS PLU rows through the library (debug output on,
// as by default) and uploads them again, on each link in turn. The
// baseline replays what the scale received straight into its database,
// without the SDK or a socket: every download request's statements in one
// transaction each, and every upload query. "not SQLite" is the part of the
// task's time that is neither, the SDK, the link and the scale's parsing
// and packet writing together; the goal is that it stays well under half.
#include <cstdio>
#include <string>
#include <vector>

#include "hecr_bench.h"
#include "plu_table_file.h"
#include "sim/tsecr/tsecr_service.h"

namespace {

using namespace hecrbench;
using benchtable::Series;
using vemkasim::SimTSecrScale;
using vemkasim::TSecrInfo;
using vemkasim::TSecrRequest;

// Addresses outside the ranges the test programs claim (127.0.1-250.x).
constexpr const char* kHttpAddr = "127.0.253.2";
constexpr const char* kTcpAddr = "127.0.253.3";
constexpr Family kTSecr{ptTSecr, 5002};

struct LinkCase {
  const char* name;
  const char* addr;
  bool tcp;
};
constexpr LinkCase kLinks[] = {{"HTTP", kHttpAddr, false}, {"TCP", kTcpAddr, true}};

// The body of a request as the statements one SQL call runs.
std::string AsScript(const std::string& body) {
  std::string s;
  s.reserve(body.size() + body.size() / 16);
  size_t at = 0;
  while (at < body.size()) {
    size_t end = body.find('\n', at);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) s += line + ";\n";
    at = end + 1;
  }
  return s;
}

bool IsQuery(const std::string& body) {
  return body.size() >= 6 && (body.compare(0, 6, "select") == 0 || body.compare(0, 6, "Select") == 0 ||
                              body.compare(0, 6, "SELECT") == 0);
}

// Seconds the scale's database needs for the requests' own SQL.
double ReplaySeconds(SimTSecrScale& scale, const std::vector<TSecrRequest>& requests, bool queries,
                     const std::string& clear) {
  if (!queries) scale.Service().Sql(clear);
  const auto t0 = Clock::now();
  for (const TSecrRequest& r : requests) {
    if (r.body.empty() || IsQuery(r.body) != queries) continue;
    if (queries)
      scale.Service().Sql(r.body);
    else
      scale.Service().Sql("begin;\n" + AsScript(r.body) + "commit;");
  }
  return Seconds(Clock::now() - t0);
}

double RunTask(const Sdk& sdk, const std::string& addr, uint32_t procType, const fs::path& file, uint32_t rows) {
  TaskResult result;
  const auto t0 = Clock::now();
  VKSDK_TASK h = StartPluTask(sdk, addr, procType, file, result, kTSecr);
  sdk.WaitForTask(h);
  const double s = Seconds(Clock::now() - t0);
  if (result.code != 0 || result.done != rows)
    throw std::runtime_error("task " + std::to_string(procType) + " on " + addr + " ended with " +
                             std::to_string(result.code.load()) + " at " + std::to_string(result.done.load()));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t rows = argc > 1 ? static_cast<uint32_t>(std::stoul(argv[1])) : 100000;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
  try {
    TempDir dir;
    const fs::path file = dir.path / "plu.txt";
    const fs::path back = dir.path / "plu_back.txt";
    WritePluFile(file, 1, rows);
    Sdk sdk = LoadSdk(dir.path);

    std::vector<std::unique_ptr<SimTSecrScale>> scales;
    for (const LinkCase& link : kLinks) {
      TSecrInfo info;
      info.linkType = link.tcp ? 1 : 0;
      info.versionText = "3.0.2.16";
      scales.push_back(std::make_unique<SimTSecrScale>(link.addr, info));
      scales.back()->Start();
    }
    const std::string clear = "delete from CurCommTb; delete from CurCommTb_SC; delete from CurCommTb_Relation;";

    std::printf("%u PLU rows to and from a simulated TSecr scale, %d rounds (min / median / max)\n", rows, rounds);
    for (size_t k = 0; k < std::size(kLinks); ++k) {
      SimTSecrScale& scale = *scales[k];
      Series down, up, downSql, upSql, downShare, upShare;
      for (int round = 0; round < rounds; ++round) {
        scale.Service().Sql(clear);
        scale.Service().ClearRequests();
        const double d = RunTask(sdk, kLinks[k].addr, VKSDK_PROC_DOWNLOAD, file, rows);
        const std::vector<TSecrRequest> sent = scale.Service().Requests();
        scale.Service().ClearRequests();
        const double u = RunTask(sdk, kLinks[k].addr, VKSDK_PROC_UPLOAD, back, rows);
        const std::vector<TSecrRequest> asked = scale.Service().Requests();
        // The upload's queries run against the rows the download stored;
        // the download's replay then stores them again.
        const double uq = ReplaySeconds(scale, asked, true, clear);
        const double dq = ReplaySeconds(scale, sent, false, clear);
        down.Add(rows / d);
        up.Add(rows / u);
        downSql.Add(rows / dq);
        upSql.Add(rows / uq);
        downShare.Add(100.0 * (d - dq) / d);
        upShare.Add(100.0 * (u - uq) / u);
      }
      auto print = [](const char* label, const Series& s, const char* unit) {
        std::printf("  %-44s %10.0f / %10.0f / %10.0f %s\n", label, s.Min(), s.Median(), s.Max(), unit);
      };
      std::printf("%s link\n", kLinks[k].name);
      print("download through the SDK", down, "rows/s");
      print("the same statements in the scale's SQLite", downSql, "rows/s");
      print("download time not in SQLite", downShare, "%   goal: well under 50 %");
      print("upload through the SDK", up, "rows/s");
      print("the same queries in the scale's SQLite", upSql, "rows/s");
      print("upload time not in SQLite", upShare, "%   goal: well under 50 %");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_tsecr_transfer: %s\n", e.what());
    return 1;
  }
  return 0;
}
