/*
 * Implements the UDP and TCP message clients directly on Winsock or POSIX sockets. The UDP client
 * tries RecvUdp and, while nothing comes, waits in select for short slices until its deadline. The
 * TCP client keeps unread bytes in buf_: Fill appends one recv's worth once select reports the
 * socket readable, and ReadUntil, ReadExact, ReadLine and ReadHttpAnswer take from the front of
 * buf_, so bytes beyond one answer stay for the next read. Each read turns waitMs into a deadline
 * and hands only the time left to each wait.
 */
#include "sim/sim_message_client.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cctype>
#include <chrono>
#include <stdexcept>

namespace vemkasim {

namespace {

#ifdef _WIN32
using Native = SOCKET;
void CloseNative(SockFd fd) { closesocket(static_cast<SOCKET>(fd)); }
#else
using Native = int;
void CloseNative(SockFd fd) { ::close(static_cast<int>(fd)); }
#endif

Native N(SockFd fd) { return static_cast<Native>(fd); }

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  // Clamped at 0, so a passed deadline gives a zero select time-out, which only polls; callers
  // take 0 as time up.
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd can be read (forWrite: written) or waitMs pass.
bool WaitFor(SockFd fd, bool forWrite, int waitMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(N(fd), &set);
  // Milliseconds split into seconds and microseconds: 1250 gives 1 s and 250000 us.
  timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
  // Only one set is passed, so a positive count means fd is ready; a time-out (0) and an error
  // (-1) both give false.
  const int n = ::select(static_cast<int>(N(fd)) + 1, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr,
                         &tv);
  return n > 0;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Bytes go through unsigned char so values above 127 never reach tolower as negative numbers.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

UdpMessageClient::UdpMessageClient(const std::string& localAddr) : fd_(BindUdp(localAddr, 0)) {}

UdpMessageClient::~UdpMessageClient() { CloseSock(fd_); }

Peer UdpMessageClient::Local() const { return LocalOf(fd_); }

void UdpMessageClient::Send(const Peer& to, const std::string& message) {
  SendUdp(fd_, to, Bytes(message.begin(), message.end()));
}

std::optional<std::string> UdpMessageClient::Receive(int waitMs, Peer* from) {
  const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
  Bytes data;
  Peer peer;
  std::vector<bool> ready;
  while (true) {
    if (RecvUdp(fd_, data, peer)) {
      if (from) *from = peer;
      return std::string(data.begin(), data.end());
    }
    const int left = MsLeft(end);
    if (left == 0) return std::nullopt;
    // Waits at most 50 ms per round before trying again; with waitMs 120 the waits are 50, 50 and
    // 20 ms, then nothing is returned.
    WaitFor(fd_, false, left < 50 ? left : 50);
  }
}

TcpMessageClient::~TcpMessageClient() { Close(); }

void TcpMessageClient::Close() {
  if (fd_ != kNoSocket) CloseNative(fd_);
  fd_ = kNoSocket;
  // Dropping buf_ here means a new connection never starts with the previous one's unread bytes.
  buf_.clear();
}

bool TcpMessageClient::Connect(const std::string& addr, uint16_t port, int waitMs) {
  Close();
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, addr.c_str(), &sa.sin_addr) != 1) return false;
#ifdef _WIN32
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
#else
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
#endif
  fd_ = static_cast<SockFd>(s);
  int one = 1;
  ::setsockopt(N(fd_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  // Loopback connects complete at once or are refused; waitMs bounds the
  // rest through the reads.
  (void)waitMs;
  if (::connect(N(fd_), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    Close();
    return false;
  }
  return true;
}

bool TcpMessageClient::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    if (fd_ == kNoSocket) return false;
    // send may take only part of the rest; the loop goes on from the offset, and 0 or an error
    // ends it with false and the remainder unsent.
    const auto n = ::send(N(fd_), bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool TcpMessageClient::Fill(int waitMs) {
  if (fd_ == kNoSocket || !WaitFor(fd_, false, waitMs)) return false;
  char tmp[4096];
  const auto n = ::recv(N(fd_), tmp, sizeof tmp, 0);
  // 0 means the peer closed and a negative value an error; both leave buf_ as it was.
  if (n <= 0) return false;
  buf_.append(tmp, static_cast<size_t>(n));
  return true;
}

std::optional<std::string> TcpMessageClient::ReadUntil(const std::string& delimiter, int waitMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
  while (true) {
    // The search starts at the front of buf_ each round, so a delimiter split across two recv
    // calls is still found once both parts are in.
    const size_t at = buf_.find(delimiter);
    if (at != std::string::npos) {
      std::string out = buf_.substr(0, at + delimiter.size());
      buf_.erase(0, at + delimiter.size());
      return out;
    }
    // Once the deadline passes Fill gets 0 ms, polls once and fails when nothing is waiting.
    if (!Fill(MsLeft(end))) return std::nullopt;
  }
}

std::optional<std::string> TcpMessageClient::ReadExact(size_t n, int waitMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
  while (buf_.size() < n) {
    if (!Fill(MsLeft(end))) return std::nullopt;
  }
  std::string out = buf_.substr(0, n);
  buf_.erase(0, n);
  return out;
}

std::optional<std::string> TcpMessageClient::ReadLine(int waitMs) {
  auto line = ReadUntil("\r\n", waitMs);
  // The line from ReadUntil ends in CR LF, so dropping two bytes leaves the text: "OK\r\n" becomes
  // "OK".
  if (line) line->resize(line->size() - 2);
  return line;
}

bool TcpMessageClient::WaitClosed(int waitMs, std::string* rest) {
  const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
  while (fd_ != kNoSocket) {
    const int left = MsLeft(end);
    // Running out of time returns false with the connection still open.
    if (left == 0 || !WaitFor(fd_, false, left)) return false;
    char tmp[4096];
    const auto n = ::recv(N(fd_), tmp, sizeof tmp, 0);
    // An orderly close (0) and an error are both taken as closed; *rest gets all of buf_,
    // including bytes left unread by earlier reads.
    if (n <= 0) {
      if (rest) *rest = buf_;
      return true;
    }
    buf_.append(tmp, static_cast<size_t>(n));
  }
  return false;
}

std::string TcpMessageClient::HttpAnswer::Header(const std::string& name) const {
  size_t pos = 0;
  while (pos < Headers.size()) {
    const size_t eol = Headers.find("\r\n", pos);
    // For a last line without CR LF, eol is npos and substr takes the rest of the block.
    const std::string line = Headers.substr(pos, eol - pos);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && SameName(line.substr(0, colon), name)) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
    if (eol == std::string::npos) break;
    pos = eol + 2;
  }
  return {};
}

std::optional<TcpMessageClient::HttpAnswer> TcpMessageClient::ReadHttpAnswer(bool afterHead, int waitMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
  auto head = ReadUntil("\r\n\r\n", waitMs);
  // "HTTP/1.1 200 OK" holds the three status digits at offsets 9 to 11, so at least 12 bytes are
  // needed before stoi reads them.
  if (!head || head->size() < 12 || head->compare(0, 7, "HTTP/1.") != 0) return std::nullopt;
  HttpAnswer a;
  a.Status = std::stoi(head->substr(9, 3));
  const size_t eol = head->find("\r\n");
  // The head ends with CR LF CR LF; starting after the status line and leaving out the last two
  // bytes keeps each header line's own CR LF: "HTTP/1.1 200 OK\r\nA: b\r\n\r\n" gives "A: b\r\n".
  a.Headers = head->substr(eol + 2, head->size() - eol - 4);
  const std::string length = a.Header("Content-Length");
  // After a HEAD the length belongs to the GET body, so nothing is read; an answer without
  // Content-Length gets no body either.
  if (!afterHead && !length.empty()) {
    auto body = ReadExact(static_cast<size_t>(std::stoul(length)), MsLeft(end));
    if (!body) return std::nullopt;
    a.Body = *body;
  }
  return a;
}

std::string TcpMessageClient::HttpRequest(const std::string& method, const std::string& body,
                                          const std::string& extraHeaders) {
  std::string r = method + " /message HTTP/1.1\r\nHost: scale\r\n" + extraHeaders;
  // A GET without body gets no Content-Length, a POST always does, "0" when empty.
  if (!body.empty() || method == "POST") r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

}  // namespace vemkasim
