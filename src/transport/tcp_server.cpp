// The online services' TCP listener: asio, with the accept loop on a thread
// that runs its io_context in short slices so that it notices Stop.
#include "transport/tcp_server.h"

#include <list>
#include <mutex>
#include <thread>

#include "transport/tcp_connection_impl.h"

namespace vk {

struct TcpServer::State : std::enable_shared_from_this<TcpServer::State> {
  asio::io_context io{1};
  asio::ip::tcp::acceptor acceptor{io};
  Handler handler;
  size_t maxConnections = 1;
  std::atomic<bool> stopping{false};
  std::thread listener;

  struct Worker {
    std::thread thread;
    // Shared with the thread, which may outlive this entry when Stop runs
    // on it.
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  };
  std::mutex m;
  std::list<Worker> workers;  // guarded by m

  // Joins the handlers that have finished; returns how many still run.
  size_t ReapLocked() {
    size_t running = 0;
    for (auto it = workers.begin(); it != workers.end();) {
      if (it->done->load()) {
        if (it->thread.joinable()) it->thread.join();
        it = workers.erase(it);
      } else {
        ++running;
        ++it;
      }
    }
    return running;
  }

  // Accepts into a fresh TcpConnection (its own io_context, so that the
  // handler's reads and writes keep their deadlines).
  void ArmAccept() {
    auto conn = std::make_shared<TcpConnection>();
    std::weak_ptr<State> weak = weak_from_this();
    acceptor.async_accept(conn->Inside().sock, [weak, conn](const asio::error_code& ec) {
      auto self = weak.lock();
      if (!self || self->stopping.load()) return;
      if (!ec) {
        asio::error_code ignored;
        conn->Inside().sock.set_option(asio::ip::tcp::no_delay(true), ignored);
        self->Serve(conn);
      }
      self->ArmAccept();
    });
  }

  // Hands the connection to a new thread, or drops it when the limit is
  // reached.
  void Serve(const std::shared_ptr<TcpConnection>& conn) {
    std::lock_guard<std::mutex> lock(m);
    if (ReapLocked() >= maxConnections) return;  // the last reference closes it
    workers.emplace_back();
    Worker& w = workers.back();
    std::shared_ptr<State> keep = shared_from_this();
    w.thread = std::thread([keep, c = conn, done = w.done]() mutable {
      try {
        keep->handler(*c, keep->stopping);
      } catch (...) {
      }
      c->Close();
      c.reset();
      done->store(true);
      keep.reset();  // may free the state when the server stopped from this thread
    });
  }
};

TcpServer::TcpServer() = default;

TcpServer::~TcpServer() {
  try {
    Stop();
  } catch (...) {
  }
}

bool TcpServer::Start(uint16_t port, size_t maxConnections, Handler handler) {
  if (s_ || port == 0) return false;
  auto s = std::make_shared<State>();
  s->handler = std::move(handler);
  s->maxConnections = std::max<size_t>(maxConnections, 1);
  asio::error_code ec;
  const asio::ip::tcp::endpoint ep(asio::ip::tcp::v4(), port);
  s->acceptor.open(ep.protocol(), ec);
  if (ec) return false;
#ifndef _WIN32
  // A restarted service may bind again while old connections linger; a
  // running listener still keeps the port to itself. (Windows would let a
  // second listener share the port with this option, so it goes without.)
  s->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
#endif
  s->acceptor.bind(ep, ec);
  if (!ec) s->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return false;
  s->ArmAccept();
  s->listener = std::thread([raw = s.get()] {
    while (!raw->stopping.load()) {
      raw->io.run_for(std::chrono::milliseconds(100));
      if (raw->io.stopped()) raw->io.restart();
    }
  });
  s_ = std::move(s);
  return true;
}

void TcpServer::Stop() {
  std::shared_ptr<State> s = std::move(s_);
  if (!s) return;
  s->stopping.store(true);
  if (s->listener.joinable()) s->listener.join();
  asio::error_code ignored;
  s->acceptor.close(ignored);
  s->io.restart();
  s->io.poll();  // lets the cancelled accept finish
  std::list<State::Worker> workers;
  {
    std::lock_guard<std::mutex> lock(s->m);
    workers.splice(workers.end(), s->workers);
  }
  const std::thread::id self = std::this_thread::get_id();
  for (State::Worker& w : workers) {
    if (!w.thread.joinable()) continue;
    if (w.thread.get_id() == self) {
      w.thread.detach();
    } else {
      w.thread.join();
    }
  }
}

}  // namespace vk
