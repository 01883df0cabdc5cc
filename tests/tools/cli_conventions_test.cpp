// The vemka host's conventions, run as a program: exit statuses, messages
// that start with "vemka: ", -q, --json, the checks made before any scale is
// contacted, code-page warnings, where debug files go, and push to many
// simulated scales.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_device.h"
#include "support/hecr_scale.h"
#include "support/loopback.h"
#include "support/sdk_loader.h"

namespace {

namespace fs = std::filesystem;
using vk::test::LoopbackAddr;

// status stays -1 when popen fails or vemka did not exit normally. out is vemka's stdout, and err
// is the stderr captured through a file.
struct CliRun {
  int status = -1;
  std::string out, err;
};

// The test INI without its DebugDir line: the host then chooses the folder.
std::string IniWithoutDebugDir() {
  // The "unused" path is never used because its line is erased right after.
  std::string ini = vktest::DefaultIni("unused");
  const size_t at = ini.find("DebugDir=");
  // Erases from "DebugDir=" through its newline. For "DebugDir=x\n" at position at, the length is
  // at+10+1-at = 11, so the whole line goes and no blank line is left.
  ini.erase(at, ini.find('\n', at) + 1 - at);
  return ini;
}

// Runs vemka with short time-outs from a private INI (with a DebugDir
// unless `iniDebugDir` is false) and the given environment in front.
CliRun Vemka(const std::string& args, const std::string& env = "", bool iniDebugDir = true) {
  // A single temp directory is shared by every call in the process. Because each INI is written
  // only when it does not exist yet, both INIs keep the text of their first writing.
  static const fs::path dir = vktest::TempDir();
  const fs::path ini = dir / (iniDebugDir ? "vemka.ini" : "vemka-nodebugdir.ini");
  if (!fs::exists(ini))
    std::ofstream(ini, std::ios::binary) << (iniDebugDir ? vktest::DefaultIni(dir / "debug") : IniWithoutDebugDir());
  const fs::path errFile = dir / "stderr.txt";
  // env is placed in front as shell variable assignments for this one command. VEMKA_BINARY_DIR is
  // pasted in as a string literal. stderr goes to a file because popen only reads stdout.
  const std::string cmd = env + " VEMKASDK_INI='" + ini.string() + "' '" VEMKA_BINARY_DIR "/tools/vemka' " + args +
                          " 2>'" + errFile.string() + "'";
  CliRun r;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  // pclose returns a wait status, so it is decoded the same way as in RunProgram.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  // stderr is read only after pclose, when vemka has finished writing it.
  r.err = vktest::ReadFile(errFile);
  return r;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The line of `text` that starts with `start` (empty when none does).
std::string LineOf(const std::string& text, const std::string& start) {
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // rfind with position 0 is a prefix test. For text "a\nScale x\n" and start "Scale ", the
    // second line "Scale x" is returned.
    if (line.rfind(start, 0) == 0) return line;
    // A last line without a newline is still examined before the loop stops.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}

// A tab-separated table with a header and one row whose ID is 123. The push test later expects
// exactly {123} on each scale.
const char kPlu[] = "ID\tName1\tPrice\r\n123\tApple\t12.5\r\n";

// Every usage or input error is exit status 2 with "vemka: " in front, and
// is found before any device is asked: the address 127.x.y.99 has no scale,
// so a contact would have ended with 1 instead.
TEST(VemkaCliConventions, UsageErrorsExitTwoBeforeAnyScaleIsContacted) {
  // No scale is created on host 99 in this test.
  const std::string silent = LoopbackAddr(99);
  const fs::path plu = vktest::WriteFile("conv_plu.txt", kPlu);
  // missing sits in a fresh temp directory, so neither it nor missing/back.txt can exist. The
  // upload case therefore fails with "cannot create".
  const fs::path missing = vktest::TempDir() / "no-such.txt";
  struct Case {
    std::string args, message;
  } cases[] = {
      {"scan " + silent + " --bogus", "vemka: The following argument was not expected: --bogus"},
      {"download", "is required"},
      {"download " + silent, "vemka: type is required"},
      {"", "vemka: A subcommand is required"},
      {"download not-an-address plu '" + plu.string() + "'", "vemka: not an IPv4 address: not-an-address"},
      {"download " + silent + " nosuchtable '" + plu.string() + "'", "vemka: unknown data type: nosuchtable"},
      {"download " + silent + " plu '" + missing.string() + "?65001'",
       "vemka: cannot open " + missing.string() + ": No such file or directory\n"},
      {"upload " + silent + " plu '" + (missing / "back.txt").string() + "'",
       "vemka: cannot create " + (missing / "back.txt").string() + ": No such file or directory\n"},
      {"push '" + plu.string() + "'", "vemka: push needs at least one scale"},
      {"push '" + plu.string() + "' --to " + silent + ",300.1.1.1", "vemka: not an IPv4 address: 300.1.1.1 (--to)"},
      {"push '" + plu.string() + "' --to-list '" + missing.string() + "'", "vemka: cannot open " + missing.string()},
      {"exec " + silent + " --proc 0 --file '" + missing.string() + "'", "vemka: cannot open"},
  };
  // Each case runs against the same cached INI. Every message is checked as a substring, so "is
  // required" alone suffices for the bare download.
  for (const Case& c : cases) {
    const CliRun r = Vemka(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
    EXPECT_TRUE(Has(r.err, c.message)) << c.args << "\n" << r.err;
  }
  EXPECT_EQ(Vemka("--help").status, 0);

  // A conversion contacts no scale: the task itself reports the missing
  // file (264, exit status 1), and the host adds the reason.
  const CliRun convert = Vemka("convert txt2bin '" + missing.string() + "' '" + missing.string() + ".bin'");
  EXPECT_EQ(convert.status, 1);
  EXPECT_TRUE(Has(convert.err, "vemka: cannot open " + missing.string() + ": No such file or directory")) << convert.err;
}

TEST(VemkaCliConventions, ScanAndInfoSayWhatTheyWaitForAndFailWhenNothingAnswers) {
  // --timeout 100 and --tries 1 keep these failing waits short. Host 98 has no scale in any test
  // here.
  const CliRun scan = Vemka("scan " + LoopbackAddr(98) + " --timeout 100");
  EXPECT_EQ(scan.status, 1);
  EXPECT_TRUE(Has(scan.err, "vemka: waiting for devices at " + LoopbackAddr(98) + " to answer (up to 100 ms)"))
      << scan.err;
  const CliRun info = Vemka("info " + LoopbackAddr(98) + " --tries 1");
  EXPECT_EQ(info.status, 1);
  EXPECT_TRUE(Has(info.err, "vemka: waiting for the device at " + LoopbackAddr(98) + ":5002")) << info.err;
  EXPECT_TRUE(Has(info.err, "vemka: no device answered at " + LoopbackAddr(98))) << info.err;
  // -q leaves only errors.
  const CliRun quiet = Vemka("-q scan " + LoopbackAddr(98) + " --timeout 100");
  EXPECT_EQ(quiet.status, 1);
  // The comparison is exact, so with -q even the waiting message must be absent.
  EXPECT_EQ(quiet.err, "");
}

TEST(VemkaCliConventions, ScanAndInfoAsJson) {
  vemkasim::HecrInfo h;
  h.model = "HS10";
  h.serial = 11;
  // 0x7000 is 28672, which info reports both as the number Version and as the text VersionText.
  h.version = 0x7000;
  vktest::HecrScale scale(h);
  const CliRun scan = Vemka("scan " + scale.Addr() + " --json");
  EXPECT_EQ(scan.status, 0);
  EXPECT_EQ(scan.out, "{\"command\":\"scan\",\"count\":1,\"devices\":[{\"family\":\"Hecr\",\"protocolType\":2,"
                      "\"address\":\"" + scale.Addr() + "\",\"port\":5002,\"name\":\"HS10\",\"id\":11,"
                      "\"version\":\"0x7000\"}]}\n");
  const CliRun info = Vemka("info " + scale.Addr() + " --json");
  EXPECT_EQ(info.status, 0);
  // Fragments are checked one by one, so only the first and last fragments pin the start and end
  // of the JSON. The members in between may come in any order.
  for (const std::string& member :
       {std::string("{\"command\":\"info\",\"found\":true,\"ProtocolType\":2,\"ProtocolTypeText\":\"Hecr\","),
        "\"Addr\":\"" + scale.Addr() + "\",", std::string("\"Name\":\"HS10\","), std::string("\"ID\":11,"),
        std::string("\"Version\":28672,\"VersionText\":\"0x7000\","), std::string("\"SmallM3CPU\":0}\n")})
    EXPECT_TRUE(Has(info.out, member)) << member << "\n" << info.out;
  EXPECT_EQ(Vemka("info " + LoopbackAddr(98) + " --tries 1 --json").out,
            "{\"command\":\"info\",\"address\":\"" + LoopbackAddr(98) + "\",\"found\":false}\n");
}

// A task's JSON: final code and name, counts and the files it wrote; the
// progress for people stays on stderr.
TEST(VemkaCliConventions, TasksReportTheirResultAsJson) {
  vktest::HecrScale scale;
  const fs::path plu = vktest::WriteFile("conv_json_plu.txt", kPlu);
  const fs::path back = vktest::TempDir() / "conv_json_back.txt";

  const CliRun down = Vemka("download " + scale.Addr() + " plu '" + plu.string() + "' --json");
  EXPECT_EQ(down.status, 0) << down.err;
  EXPECT_TRUE(Has(down.out, "{\"command\":\"download\",\"address\":\"" + scale.Addr() +
                                "\",\"dataType\":0,\"file\":\"" + plu.string() +
                                "\",\"code\":0,\"name\":\"VKSDK_OK\",\"message\":\"0 Task finished successfully\","
                                "\"ok\":true,\"done\":1,\"total\":1,\"seconds\":"))
      << down.out;
  EXPECT_TRUE(Has(down.out, ",\"filesWritten\":[]}\n")) << down.out;
  EXPECT_TRUE(Has(down.err, "result: 0 Task finished successfully (1/1)")) << down.err;

  // --json is accepted before the subcommand as well as after it.
  const CliRun up = Vemka("--json upload " + scale.Addr() + " plu '" + back.string() + "?65001'");
  EXPECT_EQ(up.status, 0) << up.err;
  EXPECT_TRUE(Has(up.out, "\"filesWritten\":[\"" + back.string() + "\"]}")) << up.out;

  // Even with -q, the JSON still goes to stdout. Code 266 is the no-reply result expected from the
  // empty host 97.
  const CliRun failed = Vemka("-q download " + LoopbackAddr(97) + " plu '" + plu.string() + "' --json");
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(Has(failed.out, "\"code\":266,\"name\":\"VKSDK_ERR_NO_REPLY\"")) << failed.out;
  EXPECT_TRUE(Has(failed.out, "\"ok\":false")) << failed.out;
  EXPECT_EQ(failed.err, "");
}

TEST(VemkaCliConventions, ConvertReportsAsJson) {
  const fs::path plu = vktest::WriteFile("conv_convert_plu.txt", kPlu);
  const fs::path bin = vktest::TempDir() / "conv_convert_plu.bin";
  const CliRun r = Vemka("--json convert txt2bin '" + plu.string() + "' '" + bin.string() + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "{\"command\":\"convert\",\"direction\":\"txt2bin\",\"dataType\":0,")) << r.out;
  EXPECT_TRUE(Has(r.out, "\"code\":0,\"name\":\"VKSDK_OK\"")) << r.out;
  EXPECT_TRUE(Has(r.out, "\"filesWritten\":[\"" + bin.string() + "\"]}\n")) << r.out;
}

TEST(VemkaCliConventions, DeleteWithAFileSaysTheTableIsClearedWhole) {
  vktest::HecrScale scale;
  const fs::path ids = vktest::WriteFile("conv_ids.txt", "ID\r\n5\r\n");
  const CliRun r = Vemka("delete " + scale.Addr() + " plu '" + ids.string() + "'");
  // Giving a list of IDs to a table that cannot delete single rows ends with status 1 and the
  // explanation.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "vemka: the scale deleted nothing: this table can only be cleared whole")) << r.err;
}

// Warnings, not errors: the task still runs.
TEST(VemkaCliConventions, WarnsWhenTheCodePageSuffixDoesNotFitTheFile) {
  vktest::HecrScale scale;
  const fs::path utf8 = vktest::WriteFile("conv_utf8.txt", "ID\tName1\r\n1\t\xE8\x8B\xB9\xE6\x9E\x9C\r\n");
  const fs::path gbk = vktest::WriteFile("conv_gbk.txt", "ID\tName1\r\n1\t\xC6\xBB\xB9\xFB\r\n");
  const fs::path ascii = vktest::WriteFile("conv_ascii.txt", "ID\tName1\r\n1\tApple\r\n");
  const fs::path bom = vktest::WriteFile("conv_bom.txt", "\xEF\xBB\xBFID\tName1\r\n1\t\xE8\x8B\xB9\r\n");
  // Each case pairs a file with a code-page suffix. The expected warning text names both, and the
  // last five cases must not warn at all.
  struct Case {
    fs::path file;
    std::string suffix, warning;  // empty: no warning
  } cases[] = {
      {utf8, "?936", utf8.string() + " looks like UTF-8 but is read as code page 936; if it is UTF-8, name it " +
                         utf8.string() + "?65001"},
      {gbk, "?65001", gbk.string() + " is named as UTF-8 (65001) but its bytes are not UTF-8"},
      {ascii, "?12345", "\"?12345\" after " + ascii.string() + " is not a code page the SDK knows"},
      {ascii, "?utf8", "\"?utf8\" after " + ascii.string() + " is not a code page the SDK knows"},
      {utf8, "?65001", ""},
      {gbk, "?936", ""},
      {ascii, "?936", ""},
      {bom, "?936", ""},
      {utf8, "", ""},
  };
  for (const Case& c : cases) {
    const CliRun r = Vemka("download " + scale.Addr() + " plu '" + c.file.string() + c.suffix + "'");
    // Every case, warned or not, must still exit 0: a warning never stops the download.
    EXPECT_EQ(r.status, 0) << c.file << c.suffix << "\n" << r.err;
    if (c.warning.empty())
      EXPECT_FALSE(Has(r.err, "warning")) << c.file << c.suffix << "\n" << r.err;
    else
      EXPECT_TRUE(Has(r.err, "vemka: warning: " + c.warning)) << c.file << c.suffix << "\n" << r.err;
  }
}

// Without a DebugDir in the INI the host puts the SDK's debug files in the
// user's cache folder, or where --debug-dir says; -v tells where.
TEST(VemkaCliConventions, DebugFilesGoToTheCacheFolderUnlessToldOtherwise) {
  vktest::HecrScale scale;
  const fs::path plu = vktest::WriteFile("conv_debug_plu.txt", kPlu);
  const fs::path cache = vktest::TempDir() / "xdg-cache", chosen = vktest::TempDir() / "chosen-debug";
  // XDG_CACHE_HOME points the host's cache folder at a fresh temp directory for this command only.
  const std::string env = "XDG_CACHE_HOME='" + cache.string() + "'";

  // false selects the INI without DebugDir, so the folder comes from the cache path:
  // cache/vemka/vemkasdk_log.
  const CliRun r = Vemka("-v download " + scale.Addr() + " plu '" + plu.string() + "'", env, false);
  EXPECT_EQ(r.status, 0) << r.err;
  const fs::path expected = cache / "vemka" / "vemkasdk_log";
  EXPECT_TRUE(Has(r.err, "vemka: debug and log files go to " + expected.string() + "\n")) << r.err;
  bool debugFile = false;
  // Passes if any entry in the folder has "_debug.txt" in its path.
  for (const auto& e : fs::directory_iterator(expected)) debugFile |= Has(e.path().string(), "_debug.txt");
  EXPECT_TRUE(debugFile);

  // --debug-dir and -v come after the task's arguments here, so their position is free.
  const CliRun c = Vemka("download " + scale.Addr() + " plu '" + plu.string() + "' --debug-dir '" + chosen.string() +
                          "' -v",
                      env, false);
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_TRUE(Has(c.err, "vemka: debug and log files go to " + chosen.string() + "\n")) << c.err;
  EXPECT_FALSE(fs::is_empty(chosen));

  // The INI's DebugDir is kept when no --debug-dir is given.
  const CliRun ini = Vemka("-v download " + scale.Addr() + " plu '" + plu.string() + "'", env, true);
  EXPECT_FALSE(Has(ini.err, cache.string())) << ini.err;
}

// Ten scales get the table at once; a table of results follows. One silent
// address among them fails alone and makes the exit status 1.
TEST(VemkaCliConventions, PushDownloadsOneTableToManyScales) {
  std::vector<std::unique_ptr<vktest::HecrScale>> scales;
  std::string to;
  // Hosts 10 through 19 give ten separate loopback addresses. to becomes a comma-separated list of
  // them, with no comma before the first.
  for (int host = 10; host < 20; ++host) {
    scales.push_back(std::make_unique<vktest::HecrScale>(vemkasim::HecrInfo{}, host));
    to += (to.empty() ? "" : ",") + scales.back()->Addr();
  }
  const fs::path plu = vktest::WriteFile("conv_push_plu.txt", kPlu);

  const CliRun ok = Vemka("push '" + plu.string() + "?65001' --to " + to + " --jobs 4");
  EXPECT_EQ(ok.status, 0) << ok.err;
  // The header line is found by its "Scale " prefix, and each scale's row by its address followed
  // by a space.
  const std::string head = LineOf(ok.out, "Scale ");
  EXPECT_TRUE(Has(head, " Result ") && Has(head, " Rows ") && Has(head, " Time")) << ok.out;
  for (const auto& s : scales) {
    EXPECT_EQ(s->Tables().PluIds(), std::vector<uint32_t>{123});
    const std::string row = LineOf(ok.out, s->Addr() + " ");
    EXPECT_TRUE(Has(row, " OK ") && Has(row, " 1/1 ")) << ok.out;
  }
  EXPECT_TRUE(Has(ok.out, "10 of 10 scales succeeded\n")) << ok.out;

  const std::string silent = LoopbackAddr(98);
  // The list has a comment line, a blank line and a trailing comment. That leaves three addresses:
  // scales[0], the silent one and scales[1], hence "2 of 3".
  const fs::path list = vktest::WriteFile("conv_push_list.txt", "# the shop's scales\n" + scales[0]->Addr() +
                                                                    "\n\n" + silent + "  # unplugged\n" +
                                                                    scales[1]->Addr() + "\n");
  const CliRun some = Vemka("push '" + plu.string() + "' --to-list '" + list.string() + "'");
  EXPECT_EQ(some.status, 1);
  EXPECT_TRUE(Has(LineOf(some.out, silent + " "), " ERR_NO_REPLY (266) ")) << some.out;
  EXPECT_TRUE(Has(LineOf(some.out, scales[1]->Addr() + " "), " OK ")) << some.out;
  EXPECT_TRUE(Has(some.out, "2 of 3 scales succeeded\n")) << some.out;

  // --to given twice gathers both addresses. The JSON check below expects the silent one first in
  // "scales", the same order as given.
  const CliRun json = Vemka("--json -q push '" + plu.string() + "' --to " + silent + " --to " + scales[2]->Addr());
  EXPECT_EQ(json.status, 1);
  EXPECT_TRUE(Has(json.out, "{\"command\":\"push\",\"file\":\"" + plu.string() +
                                "\",\"dataType\":0,\"ok\":false,\"succeeded\":1,\"failed\":1,\"scales\":[{\"address\":\"" +
                                silent + "\",\"code\":266,"))
      << json.out;
  EXPECT_TRUE(Has(json.out, "{\"address\":\"" + scales[2]->Addr() + "\",\"code\":0,\"name\":\"VKSDK_OK\"")) << json.out;
  EXPECT_EQ(json.err, "");
}

}  // namespace
