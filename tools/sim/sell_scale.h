// A selling scale that asks the PC for price data: it sends item and
// department requests from its own address and port (5002 or 5003, the
// port the PC answers to), records every datagram, and acknowledges each
// answer that carries records (or not, when told so).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "sim/sim_record.h"
#include "sim/sim_socket.h"
#include "sim/sim_wire.h"

namespace vemkasim {

class SellScale {
 public:
  static constexpr uint16_t kItemRequest = 0xAA01;
  static constexpr uint16_t kDepartmentRequest = 0xAA03;
  static constexpr uint16_t kAcknowledge = 0x800E;

  // Binds addr:port and starts listening; throws std::runtime_error.
  SellScale(const std::string& addr, uint16_t port);
  ~SellScale();
  SellScale(const SellScale&) = delete;
  SellScale& operator=(const SellScale&) = delete;

  // A request frame: CMD, DataLen, DeviceType, state, Random, MCNO 0,
  // reserve 0, the data and, with data, the 8-bit sum of all bytes before it.
  static Bytes Request(uint16_t cmd, uint8_t deviceType, uint8_t state, uint32_t random, const Bytes& data);
  // Item request data: the number's text, then the price exponent and three
  // more exponent bytes (0).
  static Bytes ItemData(std::string_view number, uint8_t priceExponent);
  // Department request data: the number big-endian, then the exponents.
  static Bytes DepartmentData(uint16_t department, uint8_t priceExponent);

  void Send(const Peer& to, const Bytes& datagram);
  // Whether answers with data are acknowledged (default yes).
  void SetAcknowledge(bool on) { acknowledge_ = on; }

  Peer Local() const { return local_; }
  Record& record() { return record_; }

 private:
  void Run();

  SockFd fd_ = kNoSocket;
  Peer local_;
  Record record_;
  std::atomic<bool> acknowledge_{true};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vemkasim
