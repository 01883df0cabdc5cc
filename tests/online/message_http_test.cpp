// The HTTP message service through the exports, with a scale's HTTP client
// from the simulator library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/message_fixture.h"
#include "sim/sim_message_client.h"

namespace {

using vktest::MessagePort;
using Client = vemkasim::TcpMessageClient;

struct Host {
  std::mutex m;
  std::vector<std::u16string> requests;
};

// Answers " OK " to an empty request and "got:<request>" otherwise, padded
// with spaces and control characters that the service trims.
VKSDK_BOOL VEMKA_CALL Answer(void* user, const char16_t* request, char16_t* response) {
  auto* host = static_cast<Host*>(user);
  const std::u16string req(request);
  {
    std::lock_guard<std::mutex> lock(host->m);
    host->requests.push_back(req);
  }
  const std::u16string answer = req.empty() ? u" OK " : u"\t got:" + req + u" \r\n";
  std::memcpy(response, answer.c_str(), (answer.size() + 1) * sizeof(char16_t));
  return 1;
}

// Fills the whole buffer and leaves no terminating zero.
int32_t g_fillBytes = 0;
VKSDK_BOOL VEMKA_CALL FillAnsi(void*, const char*, char* response) {
  std::memset(response, 'x', static_cast<size_t>(g_fillBytes));
  return 1;
}
VKSDK_BOOL VEMKA_CALL FillWide(void*, const char16_t*, char16_t* response) {
  for (int32_t i = 0; i < g_fillBytes / 2; ++i) response[i] = u'w';
  return 1;
}

class OnlineMessageHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk_ = &vktest::LoadSdkDefault();
    ASSERT_TRUE(sdk_->OnlineHttpMessage(&host_, 1, Answer, MessagePort(4), 256));
    ASSERT_TRUE(client_.Connect(vk::test::LoopbackAddr(1), MessagePort(4)));
  }
  void TearDown() override {
    client_.Close();
    EXPECT_TRUE(sdk_->OnlineHttpMessage(nullptr, 0, nullptr, 0, 0));
  }
  vktest::Sdk* sdk_ = nullptr;
  Host host_;
  Client client_;
};

// GET, HEAD and POST are each one message; the body is the request; the
// answer is trimmed. Other methods are not passed on.
TEST_F(OnlineMessageHttp, GetHeadAndPostAreMessagesOnOneConnection) {
  const struct {
    const char* method;
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {"GET", "", 200, "OK"},
      {"HEAD", "", 200, ""},
      {"POST", "weight=1.250", 200, "got:weight=1.250"},
      {"POST", "", 200, "OK"},
      {"PUT", "x", 405, ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(client_.Send(Client::HttpRequest(c.method, c.body))) << c.method;
    const auto a = client_.ReadHttpAnswer(std::string(c.method) == "HEAD");
    ASSERT_TRUE(a) << c.method;
    EXPECT_EQ(a->Status, c.status) << c.method;
    EXPECT_EQ(a->Body, c.answer) << c.method;
  }
  // HEAD was answered like GET, without the body.
  std::lock_guard<std::mutex> lock(host_.m);
  EXPECT_EQ(host_.requests, (std::vector<std::u16string>{u"", u"", u"weight=1.250", u""}));
}

// Requests sent back to back, a chunked body among them, are answered in
// order on the same connection.
TEST_F(OnlineMessageHttp, PipelinedAndChunkedRequestsAreAnsweredInOrder) {
  const std::string chunked =
      "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n4;x=y\r\ndefg\r\n0\r\n\r\n";
  ASSERT_TRUE(client_.Send(Client::HttpRequest("POST", "one") + chunked + Client::HttpRequest("POST", "three")));
  for (const char* expected : {"got:one", "got:abcdefg", "got:three"}) {
    const auto a = client_.ReadHttpAnswer();
    ASSERT_TRUE(a) << expected;
    EXPECT_EQ(a->Status, 200);
    EXPECT_EQ(a->Body, expected);
  }
}

// What the service will not read is refused with its status and the
// connection ends; nothing reaches the host.
TEST_F(OnlineMessageHttp, OversizedRequestsAreRefusedWithoutCallingTheHost) {
  const struct {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"declared body above the cap", "POST / HTTP/1.1\r\nContent-Length: 2000000\r\n\r\nabc", 413},
      {"chunked body above the cap", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n200000\r\n", 413},
      {"headers above the cap", "GET / HTTP/1.1\r\nX-Pad: " + std::string(20000, 'p') + "\r\n\r\n", 431},
      {"not HTTP", "HELLO\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    Client client;
    ASSERT_TRUE(client.Connect(vk::test::LoopbackAddr(1), MessagePort(4))) << c.what;
    ASSERT_TRUE(client.Send(c.request)) << c.what;
    const auto a = client.ReadHttpAnswer();
    ASSERT_TRUE(a) << c.what;
    EXPECT_EQ(a->Status, c.status) << c.what;
    EXPECT_TRUE(client.WaitClosed()) << c.what;
  }
  std::lock_guard<std::mutex> lock(host_.m);
  EXPECT_TRUE(host_.requests.empty());
}

// A host that fills the whole answer buffer gets exactly the buffer's
// characters, for odd sizes too (half a wide character is not read).
TEST(OnlineMessageHttpBuffer, AFullBufferIsReadNoFurtherThanItsSize) {
  vktest::Sdk& sdk = vktest::LoadSdkDefault();
  const uint16_t port = MessagePort(5);
  for (const int32_t bufSize : {2, 5, 64}) {
    g_fillBytes = bufSize;
    for (const bool wide : {false, true}) {
      ASSERT_TRUE(wide ? sdk.OnlineHttpMessage(nullptr, 1, FillWide, port, bufSize)
                       : sdk.OnlineHttpMessageA(nullptr, 1, FillAnsi, port, bufSize));
      Client client;
      ASSERT_TRUE(client.Connect(vk::test::LoopbackAddr(1), port));
      ASSERT_TRUE(client.Send(Client::HttpRequest("GET", "")));
      const auto a = client.ReadHttpAnswer();
      ASSERT_TRUE(a);
      EXPECT_EQ(a->Body, wide ? std::string(bufSize / 2, 'w') : std::string(bufSize, 'x'))
          << bufSize << (wide ? " wide" : " ANSI");
      client.Close();
      ASSERT_TRUE(sdk.OnlineHttpMessage(nullptr, 0, nullptr, 0, 0));
    }
  }
}

}  // namespace
