// vemka serve sell, run as a program: a simulated selling scale on this
// process's loopback range asks for an item and a department and gets the
// rows of the PLU table, then an interrupt stops the command cleanly.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/sell_scale.h"
#include "support/loopback.h"
#include "support/sdk_loader.h"

namespace {

namespace fs = std::filesystem;
using namespace vemkasim;
using namespace std::chrono_literals;
using vk::test::LoopbackAddr;

// Sends the request until an answer comes (the command may still be
// starting); the answer's frame, or nothing after the guard.
std::optional<HecrFrame> Ask(SellScale& scale, const Peer& to, const Bytes& request, size_t answersBefore) {
  for (int i = 0; i < 100; ++i) {
    scale.Send(to, request);
    if (scale.record().WaitReceived(answersBefore + 1, 200ms)) break;
  }
  const auto got = scale.record().Of(Direction::Received);
  if (got.size() <= answersBefore) return std::nullopt;
  return ParseHecr(got[answersBefore].bytes);
}

// The command in the background; interrupted and waited for when the test
// leaves, however it leaves. Out holds what it printed.
struct Background {
  std::FILE* pipe = nullptr;
  int pid = 0;
  std::string out;
  void Stop() {
    if (pid > 0) ::kill(pid, SIGINT);
    pid = 0;
    if (!pipe) return;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    pipe = nullptr;
  }
  ~Background() { Stop(); }
};

TEST(VemkaServe, SellAnswersItemAndDepartmentRequestsFromThePluTable) {
  const fs::path dir = vktest::TempDir();
  const fs::path ini = dir / "vemka.ini", plu = dir / "plu.txt";
  std::ofstream(ini) << vktest::DefaultIni(dir / "debug");
  std::ofstream(plu) << "ID\tName1\tPrice\tDepartmentID\r\n5\tApple\t1.25\t3\r\n6\tPear\t2\t3\r\n7\tPlum\t1\t4\r\n";
  const uint16_t port = static_cast<uint16_t>(24000 + vk::test::LoopbackRange());
  // The shell prints the command's process number first, so the test can
  // interrupt it.
  const std::string cmd = "VEMKASDK_INI='" + ini.string() + "' '" VEMKA_BINARY_DIR "/tools/vemka' serve sell --port " +
                          std::to_string(port) + " --plu '" + plu.string() + "' 2>/dev/null & echo $!; wait";
  Background serve;
  serve.pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(serve.pipe, nullptr);
  ASSERT_EQ(std::fscanf(serve.pipe, "%d", &serve.pid), 1);

  SellScale scale(LoopbackAddr(2), 5003);
  const Peer service{LoopbackAddr(1), port};
  const auto item = Ask(scale, service, SellScale::Request(0xAA01, 5, 0, 9, SellScale::ItemData("6", 2)), 0);
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->cmd, 0x984C);
  ASSERT_EQ(item->data.size(), 4u + 231u);
  EXPECT_EQ(Bytes(item->data.begin() + 4, item->data.begin() + 7), (Bytes{0x00, 0x00, 0x06}));
  EXPECT_EQ(Bytes(item->data.begin() + 4 + 138, item->data.begin() + 4 + 144), (Bytes{0, 0, 0, 0, 0x02, 0x00}));

  const size_t before = scale.record().Count(Direction::Received);
  const auto first = Ask(scale, service, SellScale::Request(0xAA03, 5, 0, 0, SellScale::DepartmentData(3, 2)), before);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(scale.record().WaitReceived(before + 2, 20s));
  const auto second = ParseHecr(scale.record().Of(Direction::Received)[before + 1].bytes);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(first->param, 0);
  EXPECT_EQ(second->param, 1);
  EXPECT_EQ(first->data[2], 0x05);   // ID 5, then ID 6
  EXPECT_EQ(second->data[2], 0x06);

  serve.Stop();
  EXPECT_NE(serve.out.find("item 6: answered"), std::string::npos) << serve.out;
  EXPECT_NE(serve.out.find("department 3: answered"), std::string::npos) << serve.out;
}

}  // namespace
