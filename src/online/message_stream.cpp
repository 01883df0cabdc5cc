#include "online/message_stream.h"

#include <string>
#include <utility>

#include "runtime/codepage.h"

namespace vk::online {

namespace {

constexpr int kReadSliceMs = 200;  // how often a waiting connection looks at `stopping`
constexpr int kWriteMs = 10000;       // each piece of an answer must go out within this
constexpr int kRequestGapMs = 10000;  // a request that has begun must keep coming
constexpr size_t kReadChunk = 4096;

struct Served {
  TVKMessageAnswerer Host;
  int32_t BufSize = 0;
  TVKStreamServiceLimits Limits;
};

// Waits in slices for the next bytes: Ok with got > 0, or Closed when the
// peer closed, the service stops, idleMs pass (idleMs < 0: no limit) or the
// connection fails.
TcpConnection::Io ReadMore(TcpConnection& conn, const std::atomic<bool>& stopping, uint8_t* buf, size_t& got,
                           int idleMs) {
  got = 0;
  int waited = 0;
  while (!stopping.load()) {
    const TcpConnection::Io io = conn.WaitReadable(kReadSliceMs);
    if (io == TcpConnection::Io::TimedOut) {
      waited += kReadSliceMs;
      if (idleMs >= 0 && waited >= idleMs) return TcpConnection::Io::Closed;
      continue;
    }
    if (io != TcpConnection::Io::Ok) return TcpConnection::Io::Closed;
    if (conn.ReadSome(buf, kReadChunk, kReadSliceMs, got) != TcpConnection::Io::Ok || got == 0) {
      return TcpConnection::Io::Closed;
    }
    return TcpConnection::Io::Ok;
  }
  return TcpConnection::Io::Closed;
}

bool WriteAll(TcpConnection& conn, const std::string& bytes) {
  return conn.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kWriteMs) == TcpConnection::Io::Ok;
}

const char* ReasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Error";
  }
}

std::string ResponseHead(int status, size_t bodySize, bool close) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonOf(status) + "\r\n";
  head += "Content-Type: text/plain\r\n";
  if (status == 405) head += "Allow: GET, HEAD, POST\r\n";
  head += "Content-Length: " + std::to_string(bodySize) + "\r\n";
  if (close) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

// Serves the requests of one HTTP connection, pipelined ones included: a
// request that cannot be read gets its error status and ends the
// connection.
void ServeHttp(const Served& s, TcpConnection& conn, const std::atomic<bool>& stopping) {
  uint8_t buf[kReadChunk];
  std::string pending;  // bytes that followed the last request
  while (!stopping.load()) {
    HttpRequestReader reader(s.Limits.Http);
    bool continueSent = false;
    std::string last = std::move(pending);  // the piece that completed the request
    pending.clear();
    if (!last.empty()) reader.Feed(last);
    while (reader.GetState() == HttpMessageReader::State::NeedMore) {
      // A client that waits for "100 Continue" gets it once its body fits.
      if (!continueSent && reader.HeadersDone()) {
        continueSent = true;
        const std::string* expect = reader.Header("Expect");
        if (expect && HttpNameEquals(*expect, "100-continue") && !WriteAll(conn, "HTTP/1.1 100 Continue\r\n\r\n")) {
          return;
        }
      }
      size_t got = 0;
      const int waitMs = reader.Started() ? kRequestGapMs : s.Limits.IdleMs;
      if (ReadMore(conn, stopping, buf, got, waitMs) != TcpConnection::Io::Ok) {
        return;  // closed, idle or stopping: nothing to answer
      }
      last.assign(reinterpret_cast<const char*>(buf), got);
      reader.Feed(buf, got);
    }
    if (reader.GetState() == HttpMessageReader::State::Failed) {
      WriteAll(conn, ResponseHead(reader.FailStatus(), 0, true));
      return;
    }
    // Bytes after the request (the next pipelined one) came with the
    // piece that completed it.
    if (reader.Surplus() > 0 && last.size() >= reader.Surplus()) pending = last.substr(last.size() - reader.Surplus());
    const std::string& method = reader.Method();
    const bool close = !reader.KeepAliveAsked();
    if (method != "GET" && method != "HEAD" && method != "POST") {
      if (!WriteAll(conn, ResponseHead(405, 0, close)) || close) return;
      continue;
    }
    const TVKBytes& body = reader.Body();
    const std::u16string request = CodePageBytesToString(body.data(), body.size(), 0);
    const TVKBytes answer = StringToCodePageBytes(AskHost(s.Host, request, s.BufSize), 0);
    std::string out = ResponseHead(200, answer.size(), close);
    if (method != "HEAD") out.append(answer.begin(), answer.end());
    if (!WriteAll(conn, out) || close) return;
  }
}

// Serves the lines of one TCP connection: each answered by one line. A line
// longer than the limit ends the connection unanswered.
void ServeTcp(const Served& s, TcpConnection& conn, const std::atomic<bool>& stopping) {
  uint8_t buf[kReadChunk];
  std::string line;
  while (!stopping.load()) {
    size_t got = 0;
    if (ReadMore(conn, stopping, buf, got, -1) != TcpConnection::Io::Ok) return;
    for (size_t i = 0; i < got; ++i) {
      const char c = static_cast<char>(buf[i]);
      if (c != '\n') {
        // Room for the CR that may come before the LF.
        if (line.size() > s.Limits.MaxLineChars) return;
        line.push_back(c);
        continue;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > s.Limits.MaxLineChars) return;
      const std::u16string answer = AskHost(s.Host, AsciiToText(line), s.BufSize);
      line.clear();
      if (!WriteAll(conn, TextToAscii(answer) + "\r\n")) return;
      if (stopping.load()) return;
    }
  }
}

}  // namespace

std::unique_ptr<TVKStreamMessageService> TVKStreamMessageService::Start(Kind kind, const TVKMessageAnswerer& host,
                                                                        uint16_t port, int32_t bufSize,
                                                                        TVKStreamServiceLimits limits) {
  if (bufSize < kMinAnswerBufSize) return nullptr;
  auto served = std::make_shared<Served>(Served{host, bufSize, limits});
  std::unique_ptr<TVKStreamMessageService> service(new TVKStreamMessageService());
  TcpServer::Handler handler;
  if (kind == Kind::Http) {
    handler = [served](TcpConnection& conn, const std::atomic<bool>& stopping) { ServeHttp(*served, conn, stopping); };
  } else {
    handler = [served](TcpConnection& conn, const std::atomic<bool>& stopping) { ServeTcp(*served, conn, stopping); };
  }
  if (!service->server_.Start(port, limits.MaxConnections, std::move(handler))) return nullptr;
  return service;
}

TVKStreamMessageService::~TVKStreamMessageService() = default;

}  // namespace vk::online
