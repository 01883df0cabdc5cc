/*
 * Tests the HTTP message layer: BuildHttpRequestHead writes a request head, and HttpResponseReader
 * and HttpRequestReader parse bytes fed to them in pieces. Feed returns NeedMore until a message
 * is complete, then Done, or else Failed with an Error. FeedEnd tells a reader that the peer
 * closed, Surplus counts fed bytes beyond the message, and HttpLimits caps head and body sizes.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "transport/http_message.h"

namespace vk {
namespace {

using State = HttpResponseReader::State;

std::string BodyText(const HttpResponseReader& r) { return std::string(r.Body().begin(), r.Body().end()); }

TEST(HttpRequestHead, KeepsHeaderOrderAndNeutralisesLineBreaks) {
  const HttpHeaders headers = {
      {"Host", "127.0.0.1:8080"},
      {"WD_MESSAGE", "Shop 1\r\nX-Injected: yes"},
      {"WD_CLASSNAME", "SQLiteProc"},
      {"A_LAST", ""},
      {"WD_FILENAME", "\xE6\x96\x87.bmp"},
  };
  // Headers come out in the given order, with Content-Length appended last. Each CR or LF in a
  // value becomes a space, so the CR LF in WD_MESSAGE turns into two spaces and no new header
  // line; non-ASCII bytes pass through as they are.
  EXPECT_EQ(BuildHttpRequestHead("POST", "/", headers, 42),
            "POST / HTTP/1.1\r\n"
            "Host: 127.0.0.1:8080\r\n"
            "WD_MESSAGE: Shop 1  X-Injected: yes\r\n"
            "WD_CLASSNAME: SQLiteProc\r\n"
            "A_LAST: \r\n"
            "WD_FILENAME: \xE6\x96\x87.bmp\r\n"
            "Content-Length: 42\r\n"
            "\r\n");
}

struct ReadCase {
  const char* name;
  std::string wire;       // the whole response
  bool needsClose;        // complete only once the peer closes
  int status;
  std::string body;
  bool keepAlive;
};

// Every framing, fed at every split point of the bytes: the result never
// depends on how the connection cut the stream.
TEST(HttpResponseReader, ReadsEveryFramingAtEverySplit) {
  // Chunk size E is 14 bytes, so the CR LF pairs inside that chunk are body, not framing. Chunked
  // wins even when it is listed last and in another case, the 100 Continue head is skipped, and
  // the 204 answer has no body.
  const ReadCase cases[] = {
      {"content-length", "HTTP/1.1 200 OK\r\nWD_RETURN: SUCCESS\r\nContent-Length: 5\r\n\r\nhello", false, 200,
       "hello", true},
      {"chunked with extension and trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "4;name=value\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nX-Trailer: 1\r\n\r\n",
       false, 200, "Wikipedia in\r\n\r\nchunks.", true},
      {"chunked wins over content-length",
       "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       false, 200, "abc", true},
      {"until close", "HTTP/1.1 200 OK\r\nWD_RETURN: SUCCESS\r\n\r\nrest of the stream", true, 200,
       "rest of the stream", false},
      {"until close, empty", "HTTP/1.0 200 OK\r\n\r\n", true, 200, "", false},
      {"connection close", "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 2\r\n\r\nno",
       false, 500, "no", false},
      {"http/1.0 keep-alive", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n", false, 200,
       "", true},
      {"interim 100 skipped, bare LF lines",
       "HTTP/1.1 100 Continue\n\nHTTP/1.1 204 No Content\nWD_RETURN: SUCCESS\n\n", false, 204, "", true},
  };
  for (const ReadCase& c : cases) {
    // Split runs up to the size inclusive, so an empty first or second piece is fed too.
    for (size_t split = 0; split <= c.wire.size(); ++split) {
      SCOPED_TRACE(std::string(c.name) + " split at " + std::to_string(split));
      HttpResponseReader r;
      State s = r.Feed(std::string_view(c.wire).substr(0, split));
      // The second piece is fed only when the first did not finish; Surplus must then be zero,
      // since each wire holds exactly one response.
      if (s == State::NeedMore) s = r.Feed(std::string_view(c.wire).substr(split));
      // A body delimited by the close stays NeedMore after all its bytes, until FeedEnd.
      if (c.needsClose) {
        ASSERT_EQ(s, State::NeedMore);
        s = r.FeedEnd();
      }
      ASSERT_EQ(s, State::Done) << r.Error();
      EXPECT_EQ(r.StatusCode(), c.status);
      EXPECT_EQ(BodyText(r), c.body);
      EXPECT_EQ(r.KeepAlive(), c.keepAlive);
      EXPECT_EQ(r.Surplus(), 0u);
    }
  }
}

TEST(HttpResponseReader, KeepsRawHeadersAndFindsNamesInAnyCase) {
  HttpResponseReader r;
  // The lookup ignores the name's case and trims the value, and the folded line continuing X-Long
  // joins with one space. RawHeaders keeps the lines as sent, without the status line and the
  // final blank line.
  ASSERT_EQ(r.Feed("HTTP/1.1 200 OK\r\nwd_return:  SUCCESS \r\nX-Long: a\r\n  b\r\nContent-Length: 0\r\n\r\n"),
            State::Done);
  ASSERT_NE(r.Header("WD_RETURN"), nullptr);
  EXPECT_EQ(*r.Header("WD_RETURN"), "SUCCESS");
  EXPECT_EQ(*r.Header("x-long"), "a b");
  EXPECT_EQ(r.Header("Missing"), nullptr);
  EXPECT_EQ(r.RawHeaders(), "wd_return:  SUCCESS \r\nX-Long: a\r\n  b\r\nContent-Length: 0\r\n");
  EXPECT_EQ(r.ContentLength(), 0u);
}

// Whatever the peer declares or sends beyond the limits is refused before it
// is stored; malformed framing fails instead of guessing.
TEST(HttpResponseReader, RefusesOversizedAndMalformedResponses) {
  // As the cases use them, heads are capped at 64 bytes and bodies at 16: a Content-Length of 17,
  // a chunk of 0x11, or chunks of 8 and 9 all exceed 16, and thirty a: b lines total 180 head
  // bytes.
  const HttpLimits small{64, 16};
  const struct {
    const char* name;
    std::string wire;
  } cases[] = {
      {"content-length beyond the cap", "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n"},
      {"content-length beyond 64 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n"},
      {"conflicting content-lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n"},
      {"negative content-length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n"},
      {"one chunk beyond the cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n11\r\n"},
      {"chunks adding up beyond the cap",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n9\r\n"},
      {"huge chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\n"},
      {"chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n"},
      {"body until close beyond the cap", "HTTP/1.1 200 OK\r\n\r\n12345678901234567"},
      {"endless header line", "HTTP/1.1 200 OK\r\nX: " + std::string(100, 'a')},
      {"too many header lines", [] {
         std::string w = "HTTP/1.1 200 OK\r\n";
         for (int i = 0; i < 30; ++i) w += "a: b\r\n";
         return w;
       }()},
      {"endless trailers",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n" + std::string(70, 'x') + "\r\n"},
      {"not http", "SSH-2.0-OpenSSH\r\n"},
      {"header without a colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n"},
      {"protocol switch", "HTTP/1.1 101 Switching Protocols\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResponseReader r(small);
    EXPECT_EQ(r.Feed(c.wire), State::Failed);
    EXPECT_FALSE(r.Error().empty());
    // Refusal comes before storing, so no body ever holds more than the cap.
    EXPECT_LE(r.Body().size(), small.MaxBodyBytes);
  }
}

TEST(HttpResponseReader, CloseBeforeTheEndFailsAndTellsWhetherAnythingArrived) {
  HttpResponseReader none;
  EXPECT_EQ(none.FeedEnd(), State::Failed);
  // Started separates a close with nothing received from one that cut a response short.
  EXPECT_FALSE(none.Started());

  HttpResponseReader partial;
  ASSERT_EQ(partial.Feed("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), State::NeedMore);
  EXPECT_EQ(partial.FeedEnd(), State::Failed);
  EXPECT_TRUE(partial.Started());
}

TEST(HttpResponseReader, BytesAfterTheResponseEndKeepAlive) {
  HttpResponseReader r;
  ASSERT_EQ(r.Feed("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nxGARBAGE"), State::Done);
  EXPECT_EQ(BodyText(r), "x");
  // Surplus counts the seven bytes of GARBAGE; bytes left over after a response stop it from being
  // kept alive.
  EXPECT_EQ(r.Surplus(), 7u);
  EXPECT_FALSE(r.KeepAlive());
}

// Requests one after another on one connection: each is complete at every
// split of the stream, and the bytes after it are the next request's start.
TEST(HttpRequestReader, ReadsPipelinedRequestsAtEverySplit) {
  // Four requests: a GET, a chunked POST with a chunk extension and a trailer, an HTTP/1.0 HEAD
  // with no keep-alive, and a POST asking to close.
  const std::string wire =
      "GET /a?x=1 HTTP/1.1\r\nHost: s\r\n\r\n"
      "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;ext\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n"
      "HEAD / HTTP/1.0\r\n\r\n"
      "POST /p HTTP/1.1\r\nContent-Length: 4\r\nConnection: close\r\n\r\nwxyz";
  const struct {
    std::string method, target, body;
    bool keepAlive;
  } expected[] = {
      {"GET", "/a?x=1", "", true},
      {"POST", "/", "abcde", true},
      {"HEAD", "/", "", false},
      {"POST", "/p", "wxyz", false},
  };
  for (size_t split = 0; split <= wire.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    // Fed in two pieces; what follows a complete request starts the next.
    std::string pending = wire.substr(0, split);
    std::string later = wire.substr(split);
    for (const auto& e : expected) {
      HttpRequestReader r;
      State s = r.Feed(pending);
      std::string last = pending;
      if (s == State::NeedMore) {
        s = r.Feed(later);
        last = later;
        later.clear();
      }
      ASSERT_EQ(s, State::Done) << r.Error();
      EXPECT_EQ(r.Method(), e.method);
      EXPECT_EQ(r.Target(), e.target);
      EXPECT_EQ(std::string(r.Body().begin(), r.Body().end()), e.body);
      EXPECT_EQ(r.KeepAliveAsked(), e.keepAlive);
      // The next request starts where this one's bytes end. For a split at the full length, the
      // GET takes the first 32 bytes and Surplus is the rest of the wire.
      pending = last.substr(last.size() - r.Surplus());
    }
    // Every byte belongs to one of the four requests.
    EXPECT_EQ(pending + later, "");
  }
}

// What a server must refuse, with the status its answer carries.
TEST(HttpRequestReader, RefusesOversizedAndMalformedRequestsWithTheirStatus) {
  // Heads are capped at 64 bytes and bodies at 10. A declared 11, or chunks of 6 and 5, draw 413;
  // oversized heads draw 431, a coding other than chunked 501, and malformed framing 400.
  const HttpLimits limits{64, 10};
  const struct {
    const char* name;
    std::string wire;
    int status;
  } cases[] = {
      {"headers above the limit", "GET / HTTP/1.1\r\nX: " + std::string(80, 'a') + "\r\n\r\n", 431},
      {"endless request line", "GET /" + std::string(100, 'a'), 431},
      {"declared body above the limit", "POST / HTTP/1.1\r\nContent-Length: 11\r\n\r\n", 413},
      {"chunks above the limit", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n5\r\n", 413},
      {"unknown transfer coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501},
      {"not a request line", "HELLO\r\n\r\n", 400},
      {"other protocol", "GET / SPDY/3\r\n\r\n", 400},
      {"conflicting lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
      {"bad chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
  };
  for (const auto& c : cases) {
    HttpRequestReader r(limits);
    EXPECT_EQ(r.Feed(c.wire), State::Failed) << c.name;
    EXPECT_EQ(r.FailStatus(), c.status) << c.name << ": " << r.Error();
  }
}

}  // namespace
}  // namespace vk
