// The UDP message service through the exports, with a scale's message
// client from the simulator library.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "online/message_fixture.h"
#include "runtime/debug_output.h"
#include "runtime/platform.h"
#include "sim/sim_message_client.h"

namespace {

namespace fs = std::filesystem;
using vktest::MessagePort;

struct Seen {
  vktest::Signal sig;
  std::vector<uintptr_t> handles;
  std::vector<std::u16string> texts;
  std::u16string answer = u"Price 12.50 \u00e9";
  bool postedInside = false;
  bool returned = false;
};

VKSDK_BOOL VEMKA_CALL OnMessage(void* user, uintptr_t peer, const char16_t* text) {
  auto* seen = static_cast<Seen*>(user);
  const bool posted = vktest::LoadSdkDefault().PostOnlineMessageResponse(peer, seen->answer.c_str()) != 0;
  std::lock_guard<std::mutex> lock(seen->sig.m);
  seen->handles.push_back(peer);
  seen->texts.emplace_back(text);
  seen->postedInside = posted;
  seen->returned = true;
  seen->sig.cv.notify_all();
  return 1;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A message is answered to its sender with exactly the answer's bytes, and
// the first worker's message log records both directions.
TEST(OnlineMessageUdp, AnswerGoesToTheSenderAndTheLogNamesSenderDateAndWorker) {
  fs::path debugDir;
  vktest::Sdk& sdk = vktest::LoadSdkDefault(&debugDir);
  Seen seen;
  const uint16_t port = MessagePort(0);
  ASSERT_TRUE(sdk.OnlineMessage(&seen, 1, OnMessage, port));
  // The log names the address the datagram came from: where sockets cannot
  // keep their own loopback address (Wine without the relay), 127.0.0.1.
  const std::string scaleAddr = vemkasim::OwnLoopbackAddressesWork() ? vk::test::LoopbackAddr(2) : "127.0.0.1";
  vemkasim::UdpMessageClient scale(scaleAddr);
  const vemkasim::Peer service{vk::test::LoopbackAddr(1), port};

  scale.Send(service, "PLU 1001?");
  const auto answer = scale.Receive(10000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "Price 12.50 \xc3\xa9");  // UTF-8 is the tests' ANSI code page
  ASSERT_TRUE(seen.sig.WaitFor([&] { return seen.returned; }));
  EXPECT_EQ(seen.texts.at(0), u"PLU 1001?");
  EXPECT_TRUE(seen.postedInside);
  ASSERT_TRUE(sdk.OnlineMessage(nullptr, 0, nullptr, 0));

  // The log is written after the callback returns, before the stop ends.
  const fs::path log = debugDir / (scaleAddr + "_" + vk::FormatDate8(vk::platform::Now()) +
                                   "_message_1.txt");
  ASSERT_TRUE(fs::exists(log)) << log;
  const std::string text = ReadFile(log);
  const std::string head = "IP:" + scaleAddr + "    Port:" + std::to_string(scale.Local().port);
  EXPECT_NE(text.find(head + "\r\n\r\n["), std::string::npos) << text;
  EXPECT_NE(text.find("] >>>>>>Receive data<<<<<<\r\nPLU 1001?\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] >>>>>>Send data<<<<<<\r\nPrice 12.50 \xc3\xa9\r\n"), std::string::npos) << text;
}

// Only the handle of a message whose callback runs is accepted.
TEST(OnlineMessageUdp, StaleOrUnknownPeerHandlesAreRefused) {
  vktest::Sdk& sdk = vktest::LoadSdkDefault();
  Seen seen;
  const uint16_t port = MessagePort(1);
  EXPECT_FALSE(sdk.PostOnlineMessageResponse(1, u"x")) << "service stopped";
  ASSERT_TRUE(sdk.OnlineMessage(&seen, 1, OnMessage, port));
  vemkasim::UdpMessageClient scale(vk::test::LoopbackAddr(3));
  scale.Send({vk::test::LoopbackAddr(1), port}, "hello");
  ASSERT_TRUE(scale.Receive(10000));
  ASSERT_TRUE(seen.sig.WaitFor([&] { return seen.returned; }));
  const uintptr_t used = seen.handles.at(0);
  // The handle is retired as the callback returns, just after the test
  // heard from it: wait for that (a hang guard, not a time limit), then
  // drop what the waiting posts sent.
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sdk.PostOnlineMessageResponse(used, u"") && std::chrono::steady_clock::now() < guard) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  while (scale.Receive(200)) {
  }
  const struct {
    const char* what;
    uintptr_t handle;
  } cases[] = {
      {"zero", 0},
      {"never given", used + 1000},
      {"a pointer-like value", reinterpret_cast<uintptr_t>(&seen)},
      {"its callback returned", used},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(sdk.PostOnlineMessageResponse(c.handle, u"late")) << c.what;
    EXPECT_FALSE(sdk.PostOnlineMessageResponseA(c.handle, "late")) << c.what;
  }
  EXPECT_FALSE(scale.Receive(300)) << "nothing was sent for a refused handle";
  ASSERT_TRUE(sdk.OnlineMessage(nullptr, 0, nullptr, 0));
}

}  // namespace
