// The inside of TcpConnection, shared with TcpServer, which accepts a
// connection straight into it. Includes asio: only the transport's socket
// wrappers include this header.
#pragma once

#include <algorithm>
#include <asio.hpp>
#include <chrono>

#include "transport/tcp_connection.h"

namespace vk {

struct TcpConnection::Impl {
  asio::io_context io{1};
  asio::ip::tcp::socket sock{io};

  // Runs the started operation until `done` or timeoutMs pass; on time-out
  // closes the socket, which ends the operation (its handler still runs).
  bool Run(int timeoutMs, const bool& done) {
    io.restart();
    io.run_for(std::chrono::milliseconds(std::max(timeoutMs, 1)));
    if (done) return true;
    asio::error_code ignored;
    sock.close(ignored);
    io.restart();
    io.run();
    return false;
  }

  void Close() {
    asio::error_code ignored;
    if (sock.is_open()) {
      sock.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      sock.close(ignored);
    }
  }

  static Io FromError(const asio::error_code& ec) {
    if (ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::connection_aborted ||
        ec == asio::error::broken_pipe) {
      return Io::Closed;
    }
    return Io::Error;
  }
};

}  // namespace vk
