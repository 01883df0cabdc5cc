// The HTTP and TCP message services: a listener on every local IPv4
// address; every HTTP request, or every text line on a TCP connection, is
// one message that the host answers during its callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "online/message_answer.h"
#include "transport/http_message.h"
#include "transport/tcp_server.h"

namespace vk::online {

struct TVKStreamServiceLimits {
  size_t MaxConnections = 64;  // served at the same time; more are closed at once
  HttpLimits Http{size_t{16} << 10, size_t{1} << 20};  // request head; request body
  size_t MaxLineChars = 16384;  // a longer TCP line ends its connection
  int IdleMs = 60000;           // an HTTP connection waiting this long for a request is closed
};

class TVKStreamMessageService {
 public:
  enum class Kind { Http, Tcp };

  // Starts the service on the port; null when the port cannot be bound or
  // bufSize leaves no room for an answer (below kMinAnswerBufSize).
  static std::unique_ptr<TVKStreamMessageService> Start(Kind kind, const TVKMessageAnswerer& host, uint16_t port,
                                                        int32_t bufSize, TVKStreamServiceLimits limits = {});
  // Stops (see TcpServer::Stop: a callback that stops its own service is
  // not waited for).
  ~TVKStreamMessageService();

 private:
  TVKStreamMessageService() = default;
  TcpServer server_;
};

}  // namespace vk::online
