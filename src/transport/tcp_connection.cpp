// The links' socket wrapper: asio, driven one operation at a time on a
// private io_context, so a deadline is simply how long that context may run.
#include "transport/tcp_connection.h"

#include "transport/tcp_connection_impl.h"

namespace vk {

TcpConnection::TcpConnection() : d_(std::make_unique<Impl>()) {}

// Close can throw from the asio calls, so the destructor swallows any exception.
TcpConnection::~TcpConnection() {
  try {
    d_->Close();
  } catch (...) {
  }
}

bool TcpConnection::IsOpen() const { return d_->sock.is_open(); }

void TcpConnection::Close() { d_->Close(); }

// make_address only parses a literal address, so a host name fails here, as does port 0.
bool TcpConnection::Connect(const std::string& host, uint16_t port, int timeoutMs) {
  d_->Close();
  asio::error_code ec;
  const asio::ip::address addr = asio::ip::make_address(host, ec);
  if (ec || port == 0) return false;
  bool done = false;
  asio::error_code result;
  d_->sock.async_connect(asio::ip::tcp::endpoint(addr, port), [&](const asio::error_code& e) {
    result = e;
    done = true;
  });
  if (!d_->Run(timeoutMs, done)) return false;
  if (result) {
    d_->Close();
    return false;
  }
  // Failing to set no_delay does not fail the connect.
  d_->sock.set_option(asio::ip::tcp::no_delay(true), ec);
  return true;
}

// Each piece gets a full timeoutMs, so 200 KiB may take up to four timeouts. On a time-out, Run
// has already closed the socket.
TcpConnection::Io TcpConnection::Write(const uint8_t* data, size_t size, int timeoutMs) {
  constexpr size_t kPiece = size_t{64} << 10;
  size_t sent = 0;
  while (sent < size) {
    if (!d_->sock.is_open()) return Io::Error;
    bool done = false;
    asio::error_code result;
    size_t n = 0;
    asio::async_write(d_->sock, asio::buffer(data + sent, std::min(kPiece, size - sent)),
                      [&](const asio::error_code& e, size_t written) {
                        result = e;
                        n = written;
                        done = true;
                      });
    if (!d_->Run(timeoutMs, done)) return Io::TimedOut;
    if (result) {
      d_->Close();
      return Impl::FromError(result);
    }
    sent += n;
  }
  return Io::Ok;
}

// A zero capacity returns Ok at once with got = 0, without touching the socket.
TcpConnection::Io TcpConnection::ReadSome(uint8_t* buf, size_t capacity, int timeoutMs, size_t& got) {
  got = 0;
  if (!d_->sock.is_open()) return Io::Error;
  if (capacity == 0) return Io::Ok;
  bool done = false;
  asio::error_code result;
  d_->sock.async_read_some(asio::buffer(buf, capacity), [&](const asio::error_code& e, size_t n) {
    result = e;
    got = n;
    done = true;
  });
  if (!d_->Run(timeoutMs, done)) {
    // The handler still runs after the close inside Run and may set got, so got is reset here.
    got = 0;
    return Io::TimedOut;
  }
  if (result) {
    d_->Close();
    return Impl::FromError(result);
  }
  return Io::Ok;
}

// Run is not used here because it closes the socket on time-out; cancelling keeps the socket open.
TcpConnection::Io TcpConnection::WaitReadable(int timeoutMs) {
  if (!d_->sock.is_open()) return Io::Error;
  bool done = false;
  asio::error_code result;
  d_->sock.async_wait(asio::socket_base::wait_read, [&](const asio::error_code& e) {
    result = e;
    done = true;
  });
  d_->io.restart();
  d_->io.run_for(std::chrono::milliseconds(std::max(timeoutMs, 1)));
  if (!done) {
    // Cancelling ends the wait (its handler still runs); the socket stays.
    asio::error_code ignored;
    d_->sock.cancel(ignored);
    d_->io.restart();
    d_->io.run();
    // If the wait finished between run_for and cancel, the result is not operation_aborted, so a
    // real result is reported.
    if (result == asio::error::operation_aborted) return Io::TimedOut;
  }
  return result ? Io::Error : Io::Ok;
}

// Each ReadSome waits up to timeoutMs, so the whole read can take longer than one timeout.
TcpConnection::Io TcpConnection::ReadExact(uint8_t* buf, size_t size, int timeoutMs) {
  size_t have = 0;
  while (have < size) {
    size_t got = 0;
    const Io io = ReadSome(buf + have, size - have, timeoutMs, got);
    if (io != Io::Ok) return io;
    have += got;
  }
  return Io::Ok;
}

// Probes with a one-byte non-blocking read. Only would_block or try_again, meaning nothing is
// waiting, keeps the connection; blocking mode is then restored.
bool TcpConnection::ReadyForRequest() {
  if (!d_->sock.is_open()) return false;
  asio::error_code ec;
  d_->sock.non_blocking(true, ec);
  if (ec) return false;
  uint8_t probe = 0;
  d_->sock.read_some(asio::buffer(&probe, 1), ec);
  if (ec == asio::error::would_block || ec == asio::error::try_again) {
    d_->sock.non_blocking(false, ec);
    return !ec;
  }
  // The peer closed it, an error is pending, or a stray byte was waiting.
  d_->Close();
  return false;
}

}  // namespace vk
