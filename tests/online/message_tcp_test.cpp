// The TCP message service through the exports, with a scale's line client
// from the simulator library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/message_fixture.h"
#include "sim/sim_message_client.h"

namespace {

using vktest::MessagePort;
using Client = vemkasim::TcpMessageClient;

// Answers "re:<line> (<length>)".
VKSDK_BOOL VEMKA_CALL Answer(void*, const char* request, char* response) {
  const std::string answer = " re:" + std::string(request).substr(0, 40) + " (" + std::to_string(std::strlen(request)) +
                             ")\t";
  std::memcpy(response, answer.c_str(), answer.size() + 1);
  return 1;
}

class OnlineMessageTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk_ = &vktest::LoadSdkDefault();
    ASSERT_TRUE(sdk_->OnlineTcpMessageA(nullptr, 1, Answer, MessagePort(8), 128));
    ASSERT_TRUE(client_.Connect(vk::test::LoopbackAddr(1), MessagePort(8)));
  }
  void TearDown() override {
    client_.Close();
    EXPECT_TRUE(sdk_->OnlineTcpMessage(nullptr, 0, nullptr, 0, 0));
  }
  vktest::Sdk* sdk_ = nullptr;
  Client client_;
};

// Each line is one message, ended by CR LF or LF alone; every answer ends
// with CR LF; bytes outside 7-bit ASCII arrive as '?'.
TEST_F(OnlineMessageTcp, EveryLineOfAConnectionIsAnswered) {
  ASSERT_TRUE(client_.Send("hello\r\n"));
  EXPECT_EQ(client_.ReadLine(), "re:hello (5)");
  ASSERT_TRUE(client_.Send("second\nthird caf\xc3\xa9\r\n"));
  EXPECT_EQ(client_.ReadLine(), "re:second (6)");
  EXPECT_EQ(client_.ReadLine(), "re:third caf?? (11)");
}

// A line of 16,384 characters is served; a longer one ends the connection
// unanswered.
TEST_F(OnlineMessageTcp, ALineAboveTheLimitEndsTheConnection) {
  ASSERT_TRUE(client_.Send(std::string(16384, 'a') + "\r\n"));
  EXPECT_EQ(client_.ReadLine(), "re:" + std::string(40, 'a') + " (16384)");
  ASSERT_TRUE(client_.Send(std::string(16385, 'b') + "\r\n"));
  std::string rest;
  EXPECT_TRUE(client_.WaitClosed(10000, &rest));
  EXPECT_EQ(rest, "");
}

}  // namespace
