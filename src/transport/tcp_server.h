// A TCP listener for the online services: accepts on every local IPv4
// address and serves each connection on a thread of its own, at most
// MaxConnections at a time (a connection beyond that is closed at once).
// The socket calls (asio) stay in the .cpp.
//
// Stop may be called from a connection's own thread (a host callback that
// switches its service off): that thread is not waited for; it keeps the
// server's shared state alive until its handler returns.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "transport/tcp_connection.h"

namespace vk {

class TcpServer {
 public:
  // Serves one connection until it ends; `stopping` turns true when the
  // server stops, and the handler should then return soon (read in short
  // pieces and check it).
  using Handler = std::function<void(TcpConnection& conn, const std::atomic<bool>& stopping)>;

  TcpServer();
  ~TcpServer();  // Stop()
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Binds the port (never shared with another listener) and starts
  // accepting. False when the port cannot be bound or the server runs.
  bool Start(uint16_t port, size_t maxConnections, Handler handler);
  // Closes the listener, tells every handler to stop and waits for them,
  // except for the calling thread's own.
  void Stop();

 private:
  struct State;
  std::shared_ptr<State> s_;
};

}  // namespace vk
