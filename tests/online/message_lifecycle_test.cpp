// Switching the three message services on and off through the exports.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "online/message_fixture.h"
#include "sim/sim_message_client.h"

namespace {

using vktest::MessagePort;

// Udp accepts every datagram and answers nothing, so the UDP service always has a callback to
// call.
VKSDK_BOOL VEMKA_CALL Udp(void*, uintptr_t, const char16_t*) { return 1; }
// Stream copies "ok" and its terminating zero into the response, which the 64 buffer size used
// below leaves room for.
VKSDK_BOOL VEMKA_CALL Stream(void*, const char16_t*, char16_t* response) {
  std::memcpy(response, u"ok", sizeof u"ok");
  return 1;
}

// Service pairs a label for failure messages with one function that starts the service when on is
// true and stops it otherwise.
struct Service {
  const char* name;
  std::function<VKSDK_BOOL(vktest::Sdk&, bool on, uint32_t port, int32_t bufSize)> Switch;
};

// The tests walk this table so UDP, HTTP and TCP each go through the same steps; the UDP entry
// ignores bufSize.
const Service kServices[] = {
    {"UDP", [](vktest::Sdk& s, bool on, uint32_t port, int32_t) { return s.OnlineMessage(nullptr, on, Udp, port); }},
    {"HTTP",
     [](vktest::Sdk& s, bool on, uint32_t port, int32_t buf) {
       return s.OnlineHttpMessage(nullptr, on, Stream, port, buf);
     }},
    {"TCP",
     [](vktest::Sdk& s, bool on, uint32_t port, int32_t buf) {
       return s.OnlineTcpMessage(nullptr, on, Stream, port, buf);
     }},
};

// One instance per service: a second start and a second stop are refused.
TEST(OnlineMessageLifecycle, StartTwiceAndStopTwiceAreRefused) {
  vktest::Sdk& sdk = vktest::LoadSdkDefault();
  for (const Service& s : kServices) {
    // A stop before any start is refused.
    EXPECT_FALSE(s.Switch(sdk, false, MessagePort(10), 64)) << s.name << ": nothing runs";
    EXPECT_TRUE(s.Switch(sdk, true, MessagePort(10), 64)) << s.name;
    // The second start asks for another port, so the refusal comes from the running service and
    // not from a busy port.
    EXPECT_FALSE(s.Switch(sdk, true, MessagePort(11), 64)) << s.name << ": already running";
    // A stop needs no port or buffer size, so zeros are passed.
    EXPECT_TRUE(s.Switch(sdk, false, 0, 0)) << s.name;
    EXPECT_FALSE(s.Switch(sdk, false, 0, 0)) << s.name << ": already stopped";
    // A start on port 10 succeeds again only if the stop released that port.
    EXPECT_TRUE(s.Switch(sdk, true, MessagePort(10), 64)) << s.name << ": the port is free again";
    EXPECT_TRUE(s.Switch(sdk, false, 0, 0)) << s.name;
  }
}

// A port already taken, port 0 or above 65535, and an answer buffer with
// no room for a character and its end: the service does not start.
TEST(OnlineMessageLifecycle, StartsThatCannotServeAreRefused) {
  vktest::Sdk& sdk = vktest::LoadSdkDefault();
  const uint16_t taken = MessagePort(12);
  // HTTP holds the port, so the TCP start on the same number must fail to bind.
  ASSERT_TRUE(sdk.OnlineHttpMessage(nullptr, 1, Stream, taken, 64));
  EXPECT_FALSE(sdk.OnlineTcpMessage(nullptr, 1, Stream, taken, 64)) << "TCP port in use";
  // A TCP start on another port succeeds, so the failed start left no TCP service running.
  ASSERT_TRUE(sdk.OnlineTcpMessage(nullptr, 1, Stream, MessagePort(13), 64)) << "the failed start left nothing";
  ASSERT_TRUE(sdk.OnlineTcpMessage(nullptr, 0, nullptr, 0, 0));
  ASSERT_TRUE(sdk.OnlineHttpMessage(nullptr, 0, nullptr, 0, 0));

  ASSERT_TRUE(sdk.OnlineMessage(nullptr, 1, Udp, taken));
  // The ANSI export shares its running state with the wide one, so it is refused while UDP runs.
  EXPECT_FALSE(sdk.OnlineMessageA(nullptr, 1, nullptr, taken)) << "UDP already running";
  ASSERT_TRUE(sdk.OnlineMessage(nullptr, 0, nullptr, 0));

  for (const Service& s : kServices) {
    // Port is uint32_t here, so 70000 reaches the service unchanged and is refused like 0.
    for (const uint32_t port : {0u, 70000u}) EXPECT_FALSE(s.Switch(sdk, true, port, 64)) << s.name << " " << port;
  }
  // A size of 1 holds only the terminator; 0 and -2 hold nothing.
  for (const int32_t bufSize : {-2, 0, 1}) {
    EXPECT_FALSE(sdk.OnlineHttpMessage(nullptr, 1, Stream, MessagePort(14), bufSize)) << bufSize;
    EXPECT_FALSE(sdk.OnlineTcpMessageA(nullptr, 1, nullptr, MessagePort(14), bufSize)) << bufSize;
  }
}

// A callback that switches its own service off gets its answer (true) and
// returns; the stop does not wait for the callback that asked for it.
std::atomic<int> g_stopResult{-1};
vktest::Signal g_stopped;
// The result is stored under the signal's mutex before notifying, so WaitFor's check sees it; -1
// means no callback has reported yet.
void Stopped(VKSDK_BOOL result) {
  std::lock_guard<std::mutex> lock(g_stopped.m);
  g_stopResult = result;
  g_stopped.cv.notify_all();
}
VKSDK_BOOL VEMKA_CALL UdpStopsItself(void*, uintptr_t, const char16_t*) {
  // The stop is called from inside the service's own callback; the test expects it to return 1.
  Stopped(vktest::LoadSdkDefault().OnlineMessage(nullptr, 0, nullptr, 0));
  return 1;
}
VKSDK_BOOL VEMKA_CALL HttpStopsItself(void*, const char16_t*, char16_t*) {
  Stopped(vktest::LoadSdkDefault().OnlineHttpMessage(nullptr, 0, nullptr, 0, 0));
  return 1;
}
VKSDK_BOOL VEMKA_CALL TcpStopsItself(void*, const char16_t*, char16_t*) {
  Stopped(vktest::LoadSdkDefault().OnlineTcpMessage(nullptr, 0, nullptr, 0, 0));
  return 1;
}

TEST(OnlineMessageLifecycle, StoppingFromInsideTheCallbackReturns) {
  vktest::Sdk& sdk = vktest::LoadSdkDefault();
  const uint16_t port = MessagePort(15);
  const auto waitStopped = [] { return g_stopped.WaitFor([] { return g_stopResult.load() != -1; }); };

  // Each service starts from -1, so a result left by the previous one is not taken as its own.
  g_stopResult = -1;
  ASSERT_TRUE(sdk.OnlineMessage(nullptr, 1, UdpStopsItself, port));
  // The client sends from loopback address 4 to address 1, where the service listens.
  vemkasim::UdpMessageClient scale(vk::test::LoopbackAddr(4));
  scale.Send({vk::test::LoopbackAddr(1), port}, "stop");
  ASSERT_TRUE(waitStopped()) << "UDP";
  EXPECT_EQ(g_stopResult, 1) << "UDP";
  // A second stop is refused, which shows the stop made inside the callback took effect.
  EXPECT_FALSE(sdk.OnlineMessage(nullptr, 0, nullptr, 0)) << "UDP stopped";

  g_stopResult = -1;
  ASSERT_TRUE(sdk.OnlineHttpMessage(nullptr, 1, HttpStopsItself, port, 64));
  vemkasim::TcpMessageClient http;
  ASSERT_TRUE(http.Connect(vk::test::LoopbackAddr(1), port));
  // The callback only runs once a request arrives, so this GET is what triggers the stop.
  ASSERT_TRUE(http.Send(vemkasim::TcpMessageClient::HttpRequest("GET", "")));
  ASSERT_TRUE(waitStopped()) << "HTTP";
  EXPECT_EQ(g_stopResult, 1) << "HTTP";
  EXPECT_FALSE(sdk.OnlineHttpMessage(nullptr, 0, nullptr, 0, 0)) << "HTTP stopped";

  g_stopResult = -1;
  ASSERT_TRUE(sdk.OnlineTcpMessage(nullptr, 1, TcpStopsItself, port, 64)) << "the port is free again";
  vemkasim::TcpMessageClient tcp;
  ASSERT_TRUE(tcp.Connect(vk::test::LoopbackAddr(1), port));
  // A line ended by CR LF is one TCP message, which runs TcpStopsItself.
  ASSERT_TRUE(tcp.Send("stop\r\n"));
  ASSERT_TRUE(waitStopped()) << "TCP";
  EXPECT_EQ(g_stopResult, 1) << "TCP";
  EXPECT_FALSE(sdk.OnlineTcpMessage(nullptr, 0, nullptr, 0, 0)) << "TCP stopped";
}

}  // namespace
