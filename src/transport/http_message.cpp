/*
 * Builds HTTP/1.1 request heads and parses HTTP/1.x requests or responses as their bytes arrive.
 * Feed accepts data split at any point: it copies body bytes directly and gathers each line of
 * head, chunk size or trailer, which TakeLine hands to the parser for the current phase_.
 * HeadersEnded picks how the body is framed (no body, Content-Length, chunked, or until the
 * connection closes), and FeedEnd completes the last of these. The reader stops in Done or Failed,
 * and Fail records the reason and a status. headBytes_ limits each run of lines to MaxHeaderBytes,
 * and MaxBodyBytes limits the body.
 */
#include "transport/http_message.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vk {

namespace {

// ASCII-only lowering that does not depend on the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only space and tab count, because CR and LF are removed before lines get here.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Appends text with the characters that would end a line made harmless.
void AppendHeaderText(std::string& out, std::string_view text) {
  // Without this a value could start a new header line: "a\r\nX: b" goes out as "a  X: b".
  for (char c : text) out.push_back((c == '\r' || c == '\n' || c == '\0') ? ' ' : c);
}

// Whether a comma-separated header value lists the token (any case).
bool HasToken(std::string_view value, std::string_view token) {
  // Each item is trimmed and compared ignoring case, so "keep-alive, Close" lists "close".
  while (!value.empty()) {
    const size_t comma = value.find(',');
    if (HttpNameEquals(Trim(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

// The last token of a comma-separated value.
std::string_view LastToken(std::string_view value) {
  // For example "gzip, chunked" gives "chunked"; a value with no comma is returned trimmed.
  const size_t comma = value.rfind(',');
  return Trim(comma == std::string_view::npos ? value : value.substr(comma + 1));
}

// Decimal digits only, no overflow.
bool ParseDecimal(std::string_view s, uint64_t& out) {
  // At most 19 digits keeps v within uint64 (19 nines is below 2^64); an empty string or any
  // non-digit fails.
  if (s.empty() || s.size() > 19) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  out = v;
  return true;
}

}  // namespace

bool HttpNameEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Content-Length is always added, 0 included, so the Headers given must not carry one.
std::string BuildHttpRequestHead(std::string_view Method, std::string_view Target, const HttpHeaders& Headers,
                                 uint64_t BodySize) {
  std::string head;
  AppendHeaderText(head, Method);
  head += ' ';
  AppendHeaderText(head, Target);
  head += " HTTP/1.1\r\n";
  for (const HttpHeader& h : Headers) {
    AppendHeaderText(head, h.Name);
    head += ": ";
    AppendHeaderText(head, h.Value);
    head += "\r\n";
  }
  head += "Content-Length: " + std::to_string(BodySize) + "\r\n\r\n";
  return head;
}

HttpMessageReader::HttpMessageReader(bool request, HttpLimits limits) : request_(request), limits_(limits) {}

const std::string* HttpMessageReader::Header(std::string_view name) const {
  for (const HttpHeader& h : headers_) {
    if (HttpNameEquals(h.Name, name)) return &h.Value;
  }
  return nullptr;
}

// Returns false so that the parsers can end with "return Fail(...)".
bool HttpMessageReader::Fail(std::string why, int status) {
  state_ = State::Failed;
  failStatus_ = status;
  error_ = std::move(why);
  return false;
}

void HttpMessageReader::Finish() {
  phase_ = Phase::Done;
  state_ = State::Done;
}

// started_ marks that some byte arrived; FeedEnd uses it to choose its failure reason.
HttpMessageReader::State HttpMessageReader::Feed(const uint8_t* data, size_t size) {
  if (size > 0) started_ = true;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  while (p < end && state_ == State::NeedMore) {
    switch (phase_) {
      case Phase::LengthBody:
      case Phase::ChunkData:
      case Phase::UntilClose: {
        size_t n = static_cast<size_t>(end - p);
        // Length and chunk bodies take at most remaining_ bytes; what follows stays for the next
        // turn of the loop, for example the CRLF after a chunk.
        if (phase_ != Phase::UntilClose) n = static_cast<size_t>(std::min<uint64_t>(n, remaining_));
        // Only the until-close body is limited here; length and chunk sizes are checked against
        // the limit when they are read.
        if (phase_ == Phase::UntilClose && body_.size() + n > limits_.MaxBodyBytes) {
          Fail("body larger than the limit");
          break;
        }
        body_.insert(body_.end(), p, p + n);
        p += n;
        if (phase_ == Phase::UntilClose) break;
        remaining_ -= n;
        if (remaining_ == 0) {
          if (phase_ == Phase::LengthBody) {
            Finish();
          } else {
            // Chunk data must be followed by an empty line, which ChunkEnd expects.
            phase_ = Phase::ChunkEnd;
          }
        }
        break;
      }
      case Phase::Done:
        break;
      default: {
        // A line: the head, a chunk size, the end of a chunk, a trailer.
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const size_t n = static_cast<size_t>((nl ? nl + 1 : end) - p);
        if (headBytes_ + n > limits_.MaxHeaderBytes) {
          Fail("header lines longer than the limit", 431);
          break;
        }
        headBytes_ += n;
        line_.append(p, nl ? n - 1 : n);
        p += n;
        if (!nl) break;
        std::string line = std::move(line_);
        line_.clear();
        // Dropping a trailing CR accepts both CRLF and a bare LF as line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        TakeLine(line);
        break;
      }
    }
  }
  // Bytes that come after a complete message are counted in surplus_ and not parsed.
  if (state_ == State::Done) surplus_ += static_cast<size_t>(end - p);
  return state_;
}

// A close ends the message only when the body runs until the close; in any other unfinished phase
// it fails.
HttpMessageReader::State HttpMessageReader::FeedEnd() {
  if (state_ != State::NeedMore) return state_;
  if (phase_ == Phase::UntilClose) {
    Finish();
    return state_;
  }
  Fail(started_ ? "connection closed inside the response" : "connection closed before the response");
  return state_;
}

bool HttpMessageReader::TakeLine(std::string_view line) {
  switch (phase_) {
    case Phase::StatusLine:
      if (line.empty()) return true;  // blank lines before the start line are skipped
      return request_ ? RequestLine(line) : StatusLine(line);
    case Phase::Headers:
      if (line.empty()) return HeadersEnded();
      return HeaderLine(line);
    case Phase::ChunkSize:
      return ChunkSizeLine(line);
    case Phase::ChunkEnd:
      if (!line.empty()) return Fail("chunk longer than its size");
      phase_ = Phase::ChunkSize;
      // Each chunk-size line starts a new run for the header-byte limit.
      headBytes_ = 0;
      return true;
    case Phase::Trailers:
      if (line.empty()) Finish();  // trailers are read and not kept
      return true;
    default:
      return Fail("internal state");
  }
}

// For "HTTP/1.1 200 OK", [7] is '1', [8] is a space, [9..11] are "200" and [12] is a space;
// "HTTP/1.1 20" is too short and fails.
bool HttpMessageReader::StatusLine(std::string_view line) {
  // HTTP/1.x SP 3DIGIT [SP reason]
  if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[7] < '0' || line[7] > '9' || line[8] != ' ') {
    return Fail("not an HTTP/1.x status line");
  }
  int code = 0;
  for (size_t i = 9; i < 12; ++i) {
    if (line[i] < '0' || line[i] > '9') return Fail("bad status code");
    code = code * 10 + (line[i] - '0');
  }
  if (line.size() > 12 && line[12] != ' ') return Fail("bad status code");
  status_ = code;
  minorVersion_ = line[7] - '0';
  phase_ = Phase::Headers;
  return true;
}

// For "POST / HTTP/1.1", sp1 is 4 and sp2 is 6; an empty method or target fails, and a target
// cannot hold a space.
bool HttpMessageReader::RequestLine(std::string_view line) {
  // Method SP target SP HTTP/1.x
  const size_t sp1 = line.find(' ');
  const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp1 == 0 || sp2 == std::string_view::npos || sp2 == sp1 + 1) return Fail("not an HTTP/1.x request line");
  const std::string_view version = line.substr(sp2 + 1);
  if (version.size() != 8 || version.substr(0, 7) != "HTTP/1." || version[7] < '0' || version[7] > '9') {
    return Fail("not an HTTP/1.x request line");
  }
  method_ = std::string(line.substr(0, sp1));
  target_ = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  minorVersion_ = version[7] - '0';
  phase_ = Phase::Headers;
  return true;
}

bool HttpMessageReader::HeaderLine(std::string_view line) {
  // raw_ keeps each header line as received, with CRLF, which the client lists for debugging.
  raw_.append(line);
  raw_ += "\r\n";
  // The line is not empty here, since an empty line goes to HeadersEnded.
  if (IsSpace(line.front())) {
    // An old-style continuation line belongs to the header before it.
    if (headers_.empty()) return Fail("continuation line without a header");
    std::string& v = headers_.back().Value;
    const std::string_view more = Trim(line);
    if (!more.empty()) {
      if (!v.empty()) v += ' ';
      v.append(more);
    }
    return true;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return Fail("header line without a name");
  const std::string_view name = line.substr(0, colon);
  if (std::any_of(name.begin(), name.end(), IsSpace)) return Fail("space in a header name");
  headers_.push_back({std::string(name), std::string(Trim(line.substr(colon + 1)))});
  return true;
}

bool HttpMessageReader::HeadersEnded() {
  // Interim 1xx responses other than 101 are dropped along with their headers, and the start line
  // is read again.
  if (!request_ && status_ >= 100 && status_ < 200) {
    if (status_ == 101) return Fail("protocol switch not supported");
    // An interim response: the real one follows.
    raw_.clear();
    headers_.clear();
    headBytes_ = 0;
    phase_ = Phase::StatusLine;
    return true;
  }
  headersDone_ = true;
  const std::string* connection = Header("Connection");
  // HTTP/1.1 keeps the connection unless it lists "close"; HTTP/1.0 keeps it only with
  // "keep-alive".
  if (minorVersion_ >= 1) {
    keepAlive_ = !(connection && HasToken(*connection, "close"));
  } else {
    keepAlive_ = connection && HasToken(*connection, "keep-alive");
  }
  // 204 and 304 responses never carry a body.
  if (!request_ && (status_ == 204 || status_ == 304)) {
    Finish();
    return true;
  }
  if (const std::string* te = Header("Transfer-Encoding")) {
    // The body is read as chunked only when "chunked" is the last coding listed.
    if (HttpNameEquals(LastToken(*te), "chunked")) {
      phase_ = Phase::ChunkSize;
      headBytes_ = 0;
      return true;
    }
    if (request_) return Fail("transfer coding not supported", 501);
    // Any other coding: the body runs until the close.
    keepAlive_ = false;
    phase_ = Phase::UntilClose;
    return true;
  }
  // Every Content-Length (and every item of a list) must name the same length.
  std::optional<uint64_t> length;
  // "5, 5" is accepted as 5, while "5, 6", or two headers that differ, fail.
  for (const HttpHeader& h : headers_) {
    if (!HttpNameEquals(h.Name, "Content-Length")) continue;
    std::string_view v = h.Value;
    while (true) {
      const size_t comma = v.find(',');
      uint64_t n = 0;
      if (!ParseDecimal(Trim(v.substr(0, comma)), n)) return Fail("bad Content-Length");
      if (length && *length != n) return Fail("conflicting Content-Length");
      length = n;
      if (comma == std::string_view::npos) break;
      v.remove_prefix(comma + 1);
    }
  }
  // A request without Content-Length has an empty body; a response without one runs until the
  // close.
  if (!length && request_) length = 0;
  if (!length) {
    keepAlive_ = false;
    phase_ = Phase::UntilClose;
    return true;
  }
  // The limit check here makes the LengthBody copy in Feed need no check of its own.
  if (*length > limits_.MaxBodyBytes) return Fail("Content-Length larger than the limit", 413);
  contentLength_ = length;
  remaining_ = *length;
  if (remaining_ == 0) {
    Finish();
  } else {
    phase_ = Phase::LengthBody;
  }
  return true;
}

bool HttpMessageReader::ChunkSizeLine(std::string_view line) {
  // size in hex, then optional ";extension" (and spaces some servers add).
  const size_t stop = line.find_first_of("; \t");
  const std::string_view hex = line.substr(0, stop);
  // At most 15 hex digits keeps the size below 2^60, so it cannot overflow.
  if (hex.empty() || hex.size() > 15) return Fail("bad chunk size");
  uint64_t size = 0;
  for (char c : hex) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (Lower(c) >= 'a' && Lower(c) <= 'f') {
      d = Lower(c) - 'a' + 10;
    } else {
      return Fail("bad chunk size");
    }
    size = size * 16 + static_cast<uint64_t>(d);
  }
  headBytes_ = 0;
  // A zero-size chunk ends the data; trailer lines follow until an empty line.
  if (size == 0) {
    phase_ = Phase::Trailers;
    return true;
  }
  // Comparing against the room left, rather than adding to body_.size(), keeps a huge chunk size
  // from wrapping the sum.
  if (size > limits_.MaxBodyBytes - body_.size()) return Fail("chunked body larger than the limit", 413);
  remaining_ = size;
  phase_ = Phase::ChunkData;
  return true;
}

}  // namespace vk
