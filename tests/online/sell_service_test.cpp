// The online sell service through the exported functions, with simulated
// selling scales on this test's loopback range asking for price data.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online/sell_service.h"
#include "sim/sell_scale.h"
#include "support/loopback.h"
#include "support/sdk_loader.h"
#include "support/sim_support.h"

namespace {

using namespace vemkasim;
using namespace std::chrono_literals;
using vk::test::LoopbackAddr;

constexpr auto kGuard = 20s;  // hang guard for any single wait

vktest::Sdk& Lib() {
  static vktest::Sdk& sdk = vktest::LoadSdk("[System]\nGetDeviceTimeOut=500\nGetDeviceTryCount=2\nAnsiCodePage=65001\n"
                                            "DebugDir=" + vktest::TempDir().string() + "\n");
  return sdk;
}

// Runs f on its own thread and fails the test program when it does not
// finish within the guard (a stuck service must not hold the whole run).
template <class F>
auto Within(std::chrono::seconds limit, F f) {
  auto fut = std::async(std::launch::async, std::move(f));
  if (fut.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "hang guard expired";
    std::_Exit(1);
  }
  return fut.get();
}

// Hecr answer frames as the scale must receive them, built by hand.
Bytes ItemAnswer(uint32_t random, const Bytes& record) {
  Bytes data{static_cast<uint8_t>(random >> 24), static_cast<uint8_t>(random >> 16),
             static_cast<uint8_t>(random >> 8), static_cast<uint8_t>(random)};
  data.insert(data.end(), record.begin(), record.end());
  return BuildHecr(0x984C, 0, data);
}

// A 231-byte record with the given bytes set.
Bytes RecordWith(std::initializer_list<std::pair<size_t, Bytes>> parts) {
  Bytes r(231, 0);
  for (const auto& [at, bytes] : parts) std::copy(bytes.begin(), bytes.end(), r.begin() + static_cast<ptrdiff_t>(at));
  return r;
}

std::vector<Bytes> Received(SellScale& s) {
  std::vector<Bytes> out;
  for (const Datagram& d : s.record().Of(Direction::Received)) out.push_back(d.bytes);
  return out;
}

class SellServiceTest : public ::testing::Test {
 protected:
  using Handler = std::function<void(uintptr_t handle, uint32_t type, int32_t id)>;

  void SetUp() override {
    VKTEST_REQUIRE_IN_PROCESS_SCALES();
    sdk_ = &Lib();
    port_ = static_cast<uint16_t>(23000 + vk::test::LoopbackRange());
    service_ = Peer{LoopbackAddr(1), port_};
  }
  void TearDown() override {
    if (sdk_ == nullptr) return;
    Within(kGuard, [this] { return sdk_->OnlineSell(nullptr, 0, nullptr, 0); });
  }

  void Start(Handler h) {
    handler_ = std::move(h);
    ASSERT_EQ(sdk_->OnlineSell(this, 1, &SellServiceTest::OnSell, port_), 1);
  }

  static VKSDK_BOOL VEMKA_CALL OnSell(void* user, uintptr_t handle, uint32_t type, int32_t id) {
    auto* self = static_cast<SellServiceTest*>(user);
    self->handler_(handle, type, id);
    return 1;
  }

  VKSDK_BOOL Post(uintptr_t handle, const std::string& text) {
    const std::u16string t = vktest::U16(text);
    return sdk_->PostOnlineSellData(handle, t.c_str());
  }

  // Sends a state-16 request and waits for its empty answer: every datagram
  // the scale sent before it has been taken by the service.
  void Barrier(SellScale& s) {
    const size_t before = s.record().Count(Direction::Received);
    s.Send(service_, SellScale::Request(0xAA01, 5, 16, 0, {}));
    ASSERT_TRUE(s.record().WaitReceived(before + 1, kGuard));
  }

  vktest::Sdk* sdk_ = nullptr;
  uint16_t port_ = 0;
  Peer service_;
  Handler handler_;
};

// State 16 is answered at once with an empty frame of the request's CMD, to
// the sender's address and the port its DeviceType names; other device
// types are not served.
TEST_F(SellServiceTest, EmptyAnswerGoesToTheSenderOnThePortOfItsDeviceType) {
  std::atomic<int> calls{0};
  Start([&](uintptr_t, uint32_t, int32_t) { ++calls; });
  SellScale on5002(LoopbackAddr(2), 5002), on5003(LoopbackAddr(2), 5003), other(LoopbackAddr(3), 5003);

  struct Case {
    uint8_t deviceType;
    uint16_t cmd;
    SellScale* expected;
  };
  const Case cases[] = {{5, 0xAA01, &on5003}, {4, 0xAA03, &on5002}, {5, 0xAA03, &on5003}};
  size_t seen5002 = 0, seen5003 = 0;
  for (const Case& c : cases) {
    on5003.Send(service_, SellScale::Request(c.cmd, c.deviceType, 16, 77, {}));
    size_t& seen = c.expected == &on5002 ? seen5002 : seen5003;
    ASSERT_TRUE(c.expected->record().WaitReceived(++seen, kGuard)) << int(c.deviceType);
    EXPECT_EQ(Received(*c.expected).back(), BuildHecr(c.cmd, 0, {}));
  }
  // DeviceType 6 is not served: the next request's answer is the only one.
  on5003.Send(service_, SellScale::Request(0xAA01, 6, 16, 0, {}));
  Barrier(on5003);
  EXPECT_EQ(on5003.record().Count(Direction::Received), seen5003 + 1);
  EXPECT_EQ(on5002.record().Count(Direction::Received), seen5002);
  EXPECT_EQ(other.record().Count(Direction::Received), 0u);
  EXPECT_EQ(calls.load(), 0);
}

// What the callback is told: the item number (-1 when it is no number),
// the department number; requests with too little data or a broken frame
// are not passed on.
TEST_F(SellServiceTest, CallbackGetsTheRequestedNumber) {
  std::mutex m;
  std::vector<std::pair<uint32_t, int32_t>> seen;
  Start([&](uintptr_t, uint32_t type, int32_t id) {
    std::lock_guard<std::mutex> g(m);
    seen.emplace_back(type, id);
  });
  SellScale scale(LoopbackAddr(2), 5003);
  Bytes badSum = SellScale::Request(0xAA01, 5, 0, 1, SellScale::ItemData("9", 2));
  badSum.back() ^= 1;
  Bytes longer = SellScale::Request(0xAA01, 5, 0, 1, SellScale::ItemData("8", 2));
  longer.push_back(0);
  const Bytes requests[] = {
      SellScale::Request(0xAA01, 5, 0, 1, SellScale::ItemData("123", 2)),
      SellScale::Request(0xAA01, 4, 0, 1, SellScale::ItemData("12a", 2)),
      SellScale::Request(0xAA01, 5, 0, 1, SellScale::ItemData("", 2)),  // DataLen 4: ignored
      SellScale::Request(0xAA03, 5, 0, 1, SellScale::DepartmentData(0x0102, 0)),
      SellScale::Request(0xAA02, 5, 0, 1, SellScale::ItemData("5", 0)),  // unknown CMD
      badSum,
      longer,
  };
  for (const Bytes& r : requests) scale.Send(service_, r);
  Barrier(scale);
  // Callbacks run on workers; wait for the three that must come.
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  for (;;) {
    {
      std::lock_guard<std::mutex> g(m);
      if (seen.size() >= 3 || std::chrono::steady_clock::now() > deadline) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::lock_guard<std::mutex> g(m);
  std::sort(seen.begin(), seen.end());
  const std::vector<std::pair<uint32_t, int32_t>> expected{{0, -1}, {0, 123}, {1, 0x0102}};
  EXPECT_EQ(seen, expected);
}

// An item answer: the request's Random and one record; prices scaled by
// 10^exponent and rounded half to even, discount rates as 00dd; the ANSI
// export reads the text in the ANSI code page.
TEST_F(SellServiceTest, ItemAnswerCarriesTheRecordWithScaledPrices) {
  struct Case {
    const char* price;
    const char* rate;
    const char* name;
    bool ansi;
    Bytes priceBcd;
    Bytes rateBcd;
  };
  const Case cases[] = {
      {"12.346", "5", "Apple", false, {0, 0, 0, 0, 0x12, 0x35}, {0x00, 0x05}},
      {"3", "150", "Pear", false, {0, 0, 0, 0, 0x03, 0x00}, {0x00, 0x00}},
      {"0.125", "100", "K\xC3\xA4se", true, {0, 0, 0, 0, 0x00, 0x12}, {0x00, 0x00}},
  };
  std::atomic<const Case*> current{nullptr};
  std::atomic<int> posted{-1};
  Start([&](uintptr_t h, uint32_t type, int32_t id) {
    if (type != ostSinglePLU || id != 42) return;
    const Case* c = current.load();
    const std::string text = std::string("id\tPRICE\tDiscountRate\tName1\tUnknown\r\n\r\n42\t") + c->price + "\t" +
                             c->rate + "\t" + c->name + "\tx\r\n";
    posted = c->ansi ? sdk_->PostOnlineSellDataA(h, text.c_str()) : Post(h, text);
  });
  SellScale scale(LoopbackAddr(2), 5003);
  uint32_t random = 0x01020304;
  for (const Case& c : cases) {
    current = &c;
    posted = -1;
    scale.record().Clear();
    scale.Send(service_, SellScale::Request(0xAA01, 5, 0, random, SellScale::ItemData("42", 2)));
    ASSERT_TRUE(scale.record().WaitReceived(1, kGuard)) << c.price;
    Bytes name(c.name, c.name + std::char_traits<char>::length(c.name));
    EXPECT_EQ(Received(scale)[0], ItemAnswer(random, RecordWith({{0, {0x00, 0x00, 0x42}}, {13, name},
                                                                  {138, c.priceBcd}, {177, c.rateBcd}})))
        << c.price;
    while (posted == -1) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(posted.load(), 1) << c.price;
    ++random;
  }
}

// An item request takes exactly one record: two give false and nothing is sent.
TEST_F(SellServiceTest, ItemAnswerWithTwoRecordsSendsNothing) {
  std::atomic<int> posted{-1};
  Start([&](uintptr_t h, uint32_t, int32_t) { posted = Post(h, "ID\tPrice\n1\t2\n3\t4\n"); });
  SellScale scale(LoopbackAddr(2), 5003);
  scale.Send(service_, SellScale::Request(0xAA01, 5, 0, 9, SellScale::ItemData("1", 2)));
  Within(kGuard, [&] {
    while (posted == -1) std::this_thread::sleep_for(5ms);
  });
  EXPECT_EQ(posted.load(), 0);
  Barrier(scale);
  EXPECT_EQ(scale.record().Count(Direction::Received), 1u);
}

// A department answer sends its records one frame each, Param 0, 1, 2,
// each only after the previous one was acknowledged. The empty answer that
// the same worker sends next carries Param 0, not the last Param it sent.
TEST_F(SellServiceTest, DepartmentRecordsGoOneAtATimeAfterEachAcknowledgement) {
  std::atomic<int> posted{-1};
  Start([&](uintptr_t h, uint32_t type, int32_t id) {
    if (type == ostDepartmentPLU && id == 7) posted = Post(h, "ID\tDepartmentID\n1\t7\n2\t7\n3\t7\n");
  });
  SellScale scale(LoopbackAddr(2), 5003);
  scale.Send(service_, SellScale::Request(0xAA03, 5, 0, 0, SellScale::DepartmentData(7, 2)));
  Within(kGuard, [&] {
    while (posted == -1) std::this_thread::sleep_for(5ms);
  });
  EXPECT_EQ(posted.load(), 1);
  const std::vector<Datagram> all = scale.record().All();
  ASSERT_EQ(all.size(), 7u);  // request, then answer and acknowledgement three times
  for (uint16_t i = 0; i < 3; ++i) {
    const Datagram& answer = all[1 + 2 * i];
    const Datagram& ack = all[2 + 2 * i];
    ASSERT_EQ(answer.dir, Direction::Received);
    EXPECT_EQ(answer.bytes, BuildHecr(0x982E, i, RecordWith({{0, {0, 0, uint8_t(i + 1)}}, {3, {0x07}}})));
    ASSERT_EQ(ack.dir, Direction::Sent);
    EXPECT_EQ(ParseHecr(ack.bytes)->param, i);
  }
  scale.record().Clear();
  Barrier(scale);
  EXPECT_EQ(Received(scale)[0], BuildHecr(0xAA01, 0, {}));
}

// Without an acknowledgement, or with one from another address, the answer
// fails at its first record.
TEST_F(SellServiceTest, AcknowledgementCountsOnlyFromTheAnsweredScale) {
  SellScale scale(LoopbackAddr(2), 5003), stranger(LoopbackAddr(3), 5003);
  scale.SetAcknowledge(false);
  for (bool strangerAcks : {false, true}) {
    std::atomic<int> posted{-1};
    Start([&](uintptr_t h, uint32_t, int32_t) { posted = Post(h, "ID\n1\n2\n"); });
    scale.record().Clear();
    scale.Send(service_, SellScale::Request(0xAA03, 5, 0, 0, SellScale::DepartmentData(1, 0)));
    ASSERT_TRUE(scale.record().WaitReceived(1, kGuard));
    if (strangerAcks) {
      const Peer answerer = scale.record().Of(Direction::Received)[0].peer;
      stranger.Send(answerer, BuildHecr(0x800E, 0, {}));
    }
    Within(kGuard, [&] {
      while (posted == -1) std::this_thread::sleep_for(5ms);
    });
    EXPECT_EQ(posted.load(), 0) << strangerAcks;
    for (const Bytes& b : Received(scale)) EXPECT_EQ(ParseHecr(b)->param, 0) << strangerAcks;
    ASSERT_EQ(sdk_->OnlineSell(nullptr, 0, nullptr, 0), 1);
  }
}

// Handles: 0, made-up values and a handle whose request has ended give
// false and send nothing; a handle answers only its own request.
TEST_F(SellServiceTest, StaleOrUnknownHandleIsRefused) {
  std::mutex m;
  std::vector<std::pair<int32_t, uintptr_t>> handles;  // request's item number, handle
  std::atomic<int> inCallback{0};
  std::atomic<bool> release{false};
  std::atomic<int> ownPost{-1};
  Start([&](uintptr_t h, uint32_t, int32_t id) {
    {
      std::lock_guard<std::mutex> g(m);
      handles.emplace_back(id, h);
    }
    if (id == 2) {
      ++inCallback;
      while (!release) std::this_thread::sleep_for(5ms);
      ownPost = Post(h, "ID\n2\n");
    }
  });
  SellScale first(LoopbackAddr(2), 5003), second(LoopbackAddr(3), 5003);
  first.Send(service_, SellScale::Request(0xAA01, 5, 0, 0, SellScale::ItemData("1", 0)));
  Barrier(first);
  second.Send(service_, SellScale::Request(0xAA01, 5, 0, 0, SellScale::ItemData("2", 0)));
  Within(kGuard, [&] {
    for (;;) {
      {
        std::lock_guard<std::mutex> g(m);
        if (inCallback == 1 && handles.size() == 2) return;
      }
      std::this_thread::sleep_for(5ms);
    }
  });
  uintptr_t stale = 0;
  {
    std::lock_guard<std::mutex> g(m);
    ASSERT_EQ(handles.size(), 2u);
    std::sort(handles.begin(), handles.end());
    stale = handles[0].second;
  }
  int local = 0;
  for (uintptr_t h : {uintptr_t(0), stale, stale + 1000, reinterpret_cast<uintptr_t>(&local), ~uintptr_t(0)})
    EXPECT_EQ(Post(h, "ID\n1\n"), 0) << h;
  release = true;
  Within(kGuard, [&] {
    while (ownPost == -1) std::this_thread::sleep_for(5ms);
  });
  EXPECT_EQ(ownPost.load(), 1);
  EXPECT_EQ(first.record().Count(Direction::Received), 1u);  // the barrier's answer only
  ASSERT_EQ(second.record().Count(Direction::Received), 1u);
  EXPECT_EQ(ParseHecr(Received(second)[0])->cmd, 0x984C);
}

// Start and stop switch one service: a second start or stop gives false, as
// does a start on a port that is taken.
TEST_F(SellServiceTest, StartAndStopAreNotRepeated) {
  EXPECT_EQ(sdk_->OnlineSell(nullptr, 1, nullptr, port_), 1);
  EXPECT_EQ(sdk_->OnlineSell(nullptr, 1, nullptr, port_), 0);
  EXPECT_EQ(sdk_->OnlineSell(nullptr, 0, nullptr, 0), 1);
  EXPECT_EQ(sdk_->OnlineSell(nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(sdk_->PostOnlineSellData(1, u"ID\n1\n"), 0);
  SellScale holder(LoopbackAddr(1), port_);  // the port is taken on one of the addresses
  EXPECT_EQ(sdk_->OnlineSell(nullptr, 1, nullptr, port_), 0);
}

// A stop from inside the callback returns (it does not wait for its own
// worker), and the port is free again afterwards.
TEST_F(SellServiceTest, StopFromInsideTheCallbackReturns) {
  std::atomic<int> stopped{-1};
  Start([&](uintptr_t h, uint32_t, int32_t) {
    stopped = sdk_->OnlineSell(nullptr, 0, nullptr, 0);
    EXPECT_EQ(Post(h, "ID\n1\n"), 0);  // the service is gone
  });
  SellScale scale(LoopbackAddr(2), 5003);
  scale.Send(service_, SellScale::Request(0xAA01, 5, 0, 0, SellScale::ItemData("1", 0)));
  Within(kGuard, [&] {
    while (stopped == -1) std::this_thread::sleep_for(5ms);
  });
  EXPECT_EQ(stopped.load(), 1);
  EXPECT_EQ(Within(kGuard, [&] { return sdk_->OnlineSell(nullptr, 1, nullptr, port_); }), 1);
}

// A burst of broken datagrams among valid requests from many scales: the
// valid ones that are taken are answered, the workers never exceed their
// limit, and the service stops cleanly.
TEST_F(SellServiceTest, FloodStaysWithinTheWorkerLimitAndStopsCleanly) {
  std::atomic<int> busy{0}, most{0}, calls{0}, answered{0};
  Start([&](uintptr_t h, uint32_t, int32_t id) {
    const int now = ++busy;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    ++calls;
    if (Post(h, "ID\tPrice\n" + std::to_string(id) + "\t1.5\n")) ++answered;
    --busy;
  });
  constexpr int kScales = 20, kValidEach = 50, kBrokenEach = 500;
  std::vector<std::unique_ptr<SellScale>> scales;
  for (int i = 0; i < kScales; ++i) scales.push_back(std::make_unique<SellScale>(LoopbackAddr(10 + i), 5003));
  // Broken shapes: short, wrong length, wrong sum, a device type not served.
  auto broken = [](int k) {
    Bytes good = SellScale::Request(0xAA01, 5, 0, uint32_t(k), SellScale::ItemData(std::to_string(k), 2));
    switch (k % 4) {
      case 0: good.resize(static_cast<size_t>(k % 16)); break;
      case 1: good.push_back(uint8_t(k)); break;
      case 2: good.back() ^= 0x5A; break;
      default: good = SellScale::Request(0xAA01, uint8_t(6 + k % 3), 0, 0, SellScale::ItemData("1", 2)); break;
    }
    return good;
  };
  for (int round = 0; round < kBrokenEach; ++round)
    for (int s = 0; s < kScales; ++s) {
      scales[s]->Send(service_, broken(round * kScales + s));
      if (round % (kBrokenEach / kValidEach) == 0)
        scales[s]->Send(service_, SellScale::Request(0xAA01, 5, 0, uint32_t(round),
                                                     SellScale::ItemData(std::to_string(s + 1), 2)));
    }
  // Wait until the first answers came, then stop while work may still run.
  Within(kGuard, [&] {
    while (answered == 0) std::this_thread::sleep_for(5ms);
  });
  EXPECT_EQ(Within(kGuard, [&] { return sdk_->OnlineSell(nullptr, 0, nullptr, 0); }), 1);
  EXPECT_EQ(busy.load(), 0);  // every callback returned before the stop did
  EXPECT_GT(calls.load(), 0);
  EXPECT_LE(most.load(), vk::online::kSellWorkerLimit);
  EXPECT_LE(calls.load(), kScales * kValidEach);
  size_t answers = 0;
  for (auto& s : scales)
    for (const Bytes& b : Received(*s)) answers += ParseHecr(b) && ParseHecr(b)->cmd == 0x984C;
  EXPECT_GE(answers, static_cast<size_t>(answered.load()));
}

}  // namespace
