/*
 * Binds a UDP socket and starts a thread that records each datagram that arrives and, while
 * acknowledging is on, answers every parsed frame carrying data with an acknowledge frame that
 * carries the same param. Outgoing datagrams go through Send, which records them too. The static
 * builders make request frames for a test to send.
 */
#include "sim/sell_scale.h"

namespace vemkasim {

SellScale::SellScale(const std::string& addr, uint16_t port) {
  fd_ = BindUdp(addr, port);
  local_ = LocalOf(fd_);
  thread_ = std::thread([this] { Run(); });
}

SellScale::~SellScale() {
  // stop_ is set before the wake-up datagram goes out, so the thread sees it as soon as its wait
  // returns; the socket is closed only after the join.
  stop_ = true;
  // An empty datagram to itself wakes the receiving thread.
  SendUdp(fd_, local_, {});
  if (thread_.joinable()) thread_.join();
  CloseSock(fd_);
}

Bytes SellScale::Request(uint16_t cmd, uint8_t deviceType, uint8_t state, uint32_t random, const Bytes& data) {
  Bytes b(16, 0);
  PutBE(b, 0, cmd, 2);
  PutBE(b, 2, data.size(), 2);
  b[4] = deviceType;
  b[5] = state;
  PutBE(b, 6, random, 4);
  b.insert(b.end(), data.begin(), data.end());
  // The checksum byte exists only with data, so a request without data is exactly the 16 header
  // bytes.
  if (!data.empty()) {
    uint8_t sum = 0;
    for (uint8_t x : b) sum = static_cast<uint8_t>(sum + x);
    b.push_back(sum);
  }
  return b;
}

Bytes SellScale::ItemData(std::string_view number, uint8_t priceExponent) {
  Bytes b(number.begin(), number.end());
  b.insert(b.end(), {priceExponent, 0, 0, 0});
  return b;
}

Bytes SellScale::DepartmentData(uint16_t department, uint8_t priceExponent) {
  return Bytes{static_cast<uint8_t>(department >> 8), static_cast<uint8_t>(department), priceExponent, 0, 0, 0};
}

void SellScale::Send(const Peer& to, const Bytes& datagram) {
  // Recorded first, so that an answer never shows up before its request.
  record_.Add(Direction::Sent, local_, to, datagram);
  SendUdp(fd_, to, datagram);
}

void SellScale::Run() {
  Bytes in;
  Peer from;
  while (RecvUdpWait(fd_, in, from)) {
    if (stop_) break;
    // The destructor's wake-up datagram is empty, so empty datagrams are neither recorded nor
    // parsed.
    if (in.empty()) continue;
    record_.Add(Direction::Received, local_, from, in);
    const auto frame = ParseHecr(in);
    if (frame && !frame->data.empty() && acknowledge_) Send(from, BuildHecr(kAcknowledge, frame->param, {}));
  }
}

}  // namespace vemkasim
