// A scale's side of the online message services: one message as a UDP
// datagram, as an HTTP request, or as a text line on a TCP connection.
// Built on the simulator's own socket calls (POSIX and Windows), not on the
// SDK, so tests check the SDK's servers against an independent client.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/sim_socket.h"

namespace vemkasim {

// Sends messages from a UDP socket bound to one address and waits for
// the answer datagrams.
class UdpMessageClient {
 public:
  explicit UdpMessageClient(const std::string& localAddr);  // throws std::runtime_error
  ~UdpMessageClient();
  UdpMessageClient(const UdpMessageClient&) = delete;
  UdpMessageClient& operator=(const UdpMessageClient&) = delete;

  Peer Local() const;
  void Send(const Peer& to, const std::string& message);
  // The next datagram's bytes, or nothing within waitMs.
  std::optional<std::string> Receive(int waitMs, Peer* from = nullptr);

 private:
  SockFd fd_ = kNoSocket;
};

// One TCP connection with reads that wait at most a given time.
class TcpMessageClient {
 public:
  TcpMessageClient() = default;
  ~TcpMessageClient();
  TcpMessageClient(const TcpMessageClient&) = delete;
  TcpMessageClient& operator=(const TcpMessageClient&) = delete;

  // False when the connection is refused or not made within waitMs.
  bool Connect(const std::string& addr, uint16_t port, int waitMs = 5000);
  bool Send(const std::string& bytes);
  void Close();

  // Up to and including the delimiter; nothing when the peer closes or
  // waitMs pass first (what arrived stays buffered).
  std::optional<std::string> ReadUntil(const std::string& delimiter, int waitMs = 5000);
  // Exactly n bytes, or nothing.
  std::optional<std::string> ReadExact(size_t n, int waitMs = 5000);
  // A text line without its CR LF.
  std::optional<std::string> ReadLine(int waitMs = 5000);
  // True when the peer closes the connection within waitMs; bytes still
  // arriving before the close are kept in *rest.
  bool WaitClosed(int waitMs = 5000, std::string* rest = nullptr);

  // An HTTP response: status, header block and the Content-Length body
  // (none after a HEAD request, whose Content-Length tells the size a GET
  // would get).
  struct HttpAnswer {
    int Status = 0;
    std::string Headers;  // the lines after the status line, each with CR LF
    std::string Body;
    std::string Header(const std::string& name) const;  // first of that name (any case), "" when absent
  };
  std::optional<HttpAnswer> ReadHttpAnswer(bool afterHead = false, int waitMs = 5000);

  // "<method> / HTTP/1.1", Host, Content-Length (when there is a body or
  // it is a POST) and the body.
  static std::string HttpRequest(const std::string& method, const std::string& body,
                                 const std::string& extraHeaders = "");

 private:
  // Reads more into buf_; false on close, error or time-out.
  bool Fill(int waitMs);

  SockFd fd_ = kNoSocket;
  std::string buf_;
};

}  // namespace vemkasim
