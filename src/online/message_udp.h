// The UDP message service: every datagram on the port is one message,
// handed to a worker thread that calls the host; the host answers with
// Post, by the message's PeerHandle, while its callback runs.
//
// A PeerHandle is a small number given to one message (1, 2, ...); Post
// accepts it only while that message's callback runs, so an answer can
// never reach the sender of a later message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "vemkasdk.h"

namespace vk::online {

struct TVKUdpMessageHost {
  void* UserData = nullptr;
  TVKSDKOnOnlineMessageEvent Wide = nullptr;  // at most one is set
  TVKSDKOnOnlineMessageEventA Ansi = nullptr;
};

class TVKSDKComOnlineMessage {
 public:
  static constexpr size_t kMaxWorkers = 32;  // a datagram arriving while all are busy is dropped

  // Binds the port on every local IPv4 address and starts listening; null
  // when the port cannot be bound.
  static std::unique_ptr<TVKSDKComOnlineMessage> Start(const TVKUdpMessageHost& host, uint16_t port,
                                                        size_t maxWorkers = kMaxWorkers);
  // Stops listening and waits for the callbacks that run, except for the
  // calling thread's own (a callback that stops the service).
  ~TVKSDKComOnlineMessage();

  // Sends the answer (in the ANSI code page, no terminating zero) as one
  // datagram to the sender of the message PeerHandle names. False for a
  // handle whose callback is not running (unknown, 0, or already returned)
  // and when the datagram cannot be sent.
  bool PostOnlineMessageResponse(uintptr_t PeerHandle, std::u16string_view text);

  struct State;

 private:
  TVKSDKComOnlineMessage() = default;
  std::shared_ptr<State> s_;
};

}  // namespace vk::online
