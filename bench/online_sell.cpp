// Answered item requests per second from many simulated selling scales at
// once, set against a plain UDP echo of the same frame sizes (a 22-byte
// request, a 250-byte answer, a 13-byte acknowledgement) in interleaved
// rounds. Each scale asks, waits for its answer (asking again after 200 ms
// without one, as a scale does) and acknowledges it.
//
//   bench_online_sell [SCALES] [REQUESTS_PER_SCALE] [ROUNDS]   (default 50 40 5)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "online/sell_service.h"
#include "sim/sell_scale.h"
#include "sim/sim_socket.h"

using namespace vemkasim;
using Clock = std::chrono::steady_clock;

namespace {

// Outside the ranges the test programs and the other benchmarks claim.
const std::string kNet = "127.0.248.";
constexpr uint16_t kSellPort = 29001, kEchoPort = 29002;

VKSDK_BOOL VEMKA_CALL OnSell(void*, uintptr_t handle, uint32_t, int32_t id) {
  const std::string number = std::to_string(id);
  const std::u16string text = u"ID\tName1\tPrice\n" + std::u16string(number.begin(), number.end()) + u"\tItem\t1.25\n";
  vk::online::PostSellData(handle, text);
  return 1;
}

// The plain responder: every request gets a 250-byte frame, every
// acknowledgement is read and dropped.
class Echo {
 public:
  Echo() : fd_(BindUdp(kNet + "1", kEchoPort)), answer_(BuildHecr(0x984C, 0, Bytes(235, 0x11))) {
    thread_ = std::thread([this] {
      Bytes in;
      Peer from;
      while (RecvUdpWait(fd_, in, from) && !stop_)
        if (in.size() > 13) SendUdp(fd_, from, answer_);
    });
  }
  ~Echo() {
    stop_ = true;
    SendUdp(fd_, LocalOf(fd_), {});
    thread_.join();
    CloseSock(fd_);
  }

 private:
  SockFd fd_;
  Bytes answer_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One round: every scale asks `perScale` times; answered requests per second.
double Round(std::vector<std::unique_ptr<SellScale>>& scales, const Peer& to, int perScale) {
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (size_t s = 0; s < scales.size(); ++s)
    threads.emplace_back([&, s] {
      SellScale& scale = *scales[s];
      for (int i = 0; i < perScale; ++i) {
        const size_t before = scale.record().Count(Direction::Received);
        const Bytes req = SellScale::Request(SellScale::kItemRequest, 5, 0, uint32_t(i),
                                             SellScale::ItemData(std::to_string(s * 1000 + i + 1), 2));
        do scale.Send(to, req);
        while (!scale.record().WaitReceived(before + 1, std::chrono::milliseconds(200)));
      }
    });
  for (auto& t : threads) t.join();
  return double(scales.size()) * perScale / std::chrono::duration<double>(Clock::now() - start).count();
}

struct Stats {
  std::vector<double> v;
  double Min() const { return *std::min_element(v.begin(), v.end()); }
  double Max() const { return *std::max_element(v.begin(), v.end()); }
  double Median() const {
    auto c = v;
    std::sort(c.begin(), c.end());
    return c.size() % 2 ? c[c.size() / 2] : (c[c.size() / 2 - 1] + c[c.size() / 2]) / 2;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int nScales = argc > 1 ? std::atoi(argv[1]) : 50;
  const int perScale = argc > 2 ? std::atoi(argv[2]) : 40;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  if (nScales < 1 || nScales > 200 || perScale < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: bench_online_sell [SCALES 1..200] [REQUESTS_PER_SCALE] [ROUNDS]\n");
    return 2;
  }
  if (!vk::online::StartSellService(nullptr, &OnSell, kSellPort)) {
    std::fprintf(stderr, "cannot listen on UDP port %u\n", kSellPort);
    return 1;
  }
  Echo echo;
  std::vector<std::unique_ptr<SellScale>> scales;
  for (int i = 0; i < nScales; ++i) {
    scales.push_back(std::make_unique<SellScale>(kNet + std::to_string(10 + i), 5003));
    scales.back()->record().SetCapacity(0);  // counts only
  }
  const Peer sell{kNet + "1", kSellPort}, plain{kNet + "1", kEchoPort};
  Round(scales, sell, 2);  // warm-up: workers and sockets exist afterwards
  Stats sdk, udp, ratio;
  for (int r = 0; r < rounds; ++r) {
    sdk.v.push_back(Round(scales, sell, perScale));
    udp.v.push_back(Round(scales, plain, perScale));
    ratio.v.push_back(sdk.v.back() / udp.v.back());
  }
  vk::online::StopSellService();
  std::printf("%d scales, %d requests each, %d rounds (min / median / max)\n", nScales, perScale, rounds);
  std::printf("sell service answers/s: %.0f / %.0f / %.0f\n", sdk.Min(), sdk.Median(), sdk.Max());
  std::printf("plain UDP echo answers/s: %.0f / %.0f / %.0f\n", udp.Min(), udp.Median(), udp.Max());
  std::printf("ratio service/echo of paired rounds: %.3f / %.3f / %.3f\n", ratio.Min(), ratio.Median(), ratio.Max());
  return 0;
}
