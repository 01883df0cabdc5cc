// vemka serve, run as a program: a scale's TCP line client gets the
// script's answers, and the command prints each message with its answer.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include "online/message_fixture.h"
#include "sim/sim_message_client.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

TEST(VemkaServe, AnswersEachTcpLineWithTheScriptsOutput) {
  const uint16_t port = vktest::MessagePort(0);
  // A private INI, so nothing lands in the build tree.
  const std::filesystem::path dir = vktest::TempDir();
  const std::filesystem::path ini = dir / "vemka.ini";
  {
    std::FILE* f = std::fopen(ini.c_str(), "w");
    ASSERT_TRUE(f);
    const std::string text = vktest::DefaultIni(dir / "debug");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  const std::string cmd = "VEMKASDK_INI='" + ini.string() + "' '" VEMKA_BINARY_DIR "/tools/vemka' serve tcp --port " +
                          std::to_string(port) + " --count 2 --script 'echo \"got $1\"' 2>'" + (dir / "stderr").string() + "'";
  // The command runs until it has served two lines.
  auto run = std::async(std::launch::async, [&] {
    std::string out;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return std::make_pair(-1, out);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = pclose(p);
    return std::make_pair(WIFEXITED(st) ? WEXITSTATUS(st) : -1, out);
  });
  vemkasim::TcpMessageClient scale;
  // The service is up once a connection is accepted; a command that has
  // already ended will never accept one (the guard is for a hang only).
  bool connected = false;
  for (int i = 0; i < 1200 && !connected; ++i) {
    connected = scale.Connect(vk::test::LoopbackAddr(1), port);
    if (connected || run.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) break;
  }
  ASSERT_TRUE(connected) << "vemka serve said: " << ReadAll(dir / "stderr");
  ASSERT_TRUE(scale.Send("PLU 7\r\nPLU 8\r\n"));
  EXPECT_EQ(scale.ReadLine(), "got PLU 7");
  EXPECT_EQ(scale.ReadLine(), "got PLU 8");
  ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto [status, out] = run.get();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "PLU 7\tgot PLU 7\nPLU 8\tgot PLU 8\n");
}

}  // namespace
