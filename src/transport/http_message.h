// HTTP/1.1 messages as bytes, for the HTTP link: a request writer that keeps
// the headers in the order they were added, and a response reader that is
// fed whatever the connection delivers, in pieces of any size. Nothing here
// touches a socket, so both sides can be checked byte by byte.
//
// Everything the peer sizes is bounded before it is stored: the status line
// and headers (and the trailers of a chunked body) by MaxHeaderBytes, the
// body by MaxBodyBytes, whatever Content-Length or chunk size it declares.
// The body grows with the bytes that really arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/types.h"

namespace vk {

// One header as it goes on the wire (UTF-8 text).
struct HttpHeader {
  std::string Name;
  std::string Value;
};
using HttpHeaders = std::vector<HttpHeader>;

// ASCII case-insensitive equality (header names, tokens).
bool HttpNameEquals(std::string_view a, std::string_view b);

// The head of a request: "<Method> <Target> HTTP/1.1", the headers in the
// order given, "Content-Length: <BodySize>" and the blank line. The body
// follows as it is. CR, LF and NUL inside a name or value become spaces, so
// no value can end a header line or the head early.
std::string BuildHttpRequestHead(std::string_view Method, std::string_view Target, const HttpHeaders& Headers,
                                 uint64_t BodySize);

struct HttpLimits {
  size_t MaxHeaderBytes = size_t{64} << 10;  // status line + headers; again for trailers
  size_t MaxBodyBytes = size_t{256} << 20;
};

// Reads one HTTP/1.x message, a request or a response (the two readers
// below). Feed it the bytes as they arrive and FeedEnd when the peer closes
// the connection; both report whether the message is complete, needs more,
// or cannot be read (Error() says why). The body is framed by
// Transfer-Encoding chunked (extensions and trailers allowed), else by
// Content-Length; a response without either runs until the close, a
// request without either has none.
class HttpMessageReader {
 public:
  enum class State { NeedMore, Done, Failed };

  State Feed(const uint8_t* data, size_t size);
  State Feed(std::string_view data) { return Feed(reinterpret_cast<const uint8_t*>(data.data()), data.size()); }
  // The connection closed: completes a body that runs until the close;
  // anything else unfinished fails.
  State FeedEnd();

  State GetState() const { return state_; }
  const std::string& Error() const { return error_; }
  // True once any byte has been fed.
  bool Started() const { return started_; }
  bool HeadersDone() const { return headersDone_; }

  // The header lines as received (no start line), each ended by CRLF.
  const std::string& RawHeaders() const { return raw_; }
  // The first header of that name (any case), or null.
  const std::string* Header(std::string_view name) const;
  // The declared body length, when the body is framed by Content-Length.
  std::optional<uint64_t> ContentLength() const { return contentLength_; }
  const TVKBytes& Body() const { return body_; }
  // Once Done: whether the connection may carry the next message (HTTP/1.1
  // without "Connection: close", or HTTP/1.0 with keep-alive; never after a
  // body that ran until the close or when bytes followed the message).
  bool KeepAlive() const { return keepAlive_ && surplus_ == 0; }
  // Bytes fed after the message was complete (not part of it): on a
  // connection that pipelines, the start of the next one, which is the last
  // Surplus() bytes of the Feed that completed this one.
  size_t Surplus() const { return surplus_; }

 protected:
  HttpMessageReader(bool request, HttpLimits limits);

  int status_ = 0;           // a response's status code
  std::string method_;       // a request's method and target
  std::string target_;
  bool keepAlive_ = false;
  // For a failed request: the status its answer should carry (400, 413 for
  // a body above the limit, 431 for headers above it, 501 for a transfer
  // coding other than chunked).
  int failStatus_ = 0;

 private:
  enum class Phase { StatusLine, Headers, LengthBody, ChunkSize, ChunkData, ChunkEnd, Trailers, UntilClose, Done };

  bool Fail(std::string why, int status = 400);
  bool TakeLine(std::string_view line);
  bool StatusLine(std::string_view line);
  bool RequestLine(std::string_view line);
  bool HeaderLine(std::string_view line);
  bool HeadersEnded();
  bool ChunkSizeLine(std::string_view line);
  void Finish();

  bool request_ = false;
  HttpLimits limits_;
  State state_ = State::NeedMore;
  Phase phase_ = Phase::StatusLine;
  std::string error_;
  std::string line_;       // the line being collected
  size_t headBytes_ = 0;   // bytes of the current head (or trailers) so far
  bool started_ = false;
  bool headersDone_ = false;
  int minorVersion_ = 1;
  std::string raw_;
  HttpHeaders headers_;
  std::optional<uint64_t> contentLength_;
  uint64_t remaining_ = 0;  // bytes left of the Content-Length body or chunk
  TVKBytes body_;
  size_t surplus_ = 0;
};

// Reads one response; interim 1xx responses are skipped, 204 and 304 have
// no body.
class HttpResponseReader : public HttpMessageReader {
 public:
  explicit HttpResponseReader(HttpLimits limits = {}) : HttpMessageReader(false, limits) {}
  int StatusCode() const { return status_; }
};

// Reads one request ("<Method> <Target> HTTP/1.x", headers, body).
class HttpRequestReader : public HttpMessageReader {
 public:
  explicit HttpRequestReader(HttpLimits limits = {}) : HttpMessageReader(true, limits) {}
  const std::string& Method() const { return method_; }
  const std::string& Target() const { return target_; }
  // Once Done: whether the client asked to keep the connection, whatever
  // followed the request (pipelined requests do follow).
  bool KeepAliveAsked() const { return keepAlive_; }
  // Once Failed: the status of the answer that tells the client why.
  int FailStatus() const { return failStatus_; }
};

}  // namespace vk
