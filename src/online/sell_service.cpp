#include "online/sell_service.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "hecr/hecr_frame.h"
#include "online/sell_record.h"
#include "runtime/sync.h"
#include "runtime/sysparams.h"
#include "runtime/types.h"
#include "transport/udp_client.h"
#include "transport/udp_socket.h"

namespace vk::online {

namespace {

// Handle numbers of requests in service. They are never reused in a
// process, so a handle kept past its request names nothing.
std::atomic<uintptr_t> g_nextHandle{1};
uintptr_t NewHandle() {
  uintptr_t h = g_nextHandle.fetch_add(1);
  return h != 0 ? h : g_nextHandle.fetch_add(1);
}

struct Worker;
// The worker whose thread this is (null on other threads), so that a stop
// from inside a callback knows not to wait for itself.
thread_local const Worker* tl_worker = nullptr;

struct Worker {
  // Handed over by the listener while the worker is idle, read by the
  // worker after its wake-up.
  SellRequest Request;
  std::u16string Peer;
  bool Pending = false;
  TVKEvent Wake{false, false};
  std::atomic<bool> Terminate{false};

  // The request in service, and the client that answers it. The lock also
  // keeps an answer and the end of its request apart.
  std::mutex AnswerLock;
  std::atomic<uintptr_t> Handle{0};
  bool InService = false;
  TVKSDKUDPClientClass Client{u"0.0.0.0", 0};

  std::thread Thread;
};

class Service : public std::enable_shared_from_this<Service> {
 public:
  Service(void* UserData, TVKSDKOnOnlineSellEvent OnEvent) : FUserData(UserData), FOnEvent(OnEvent) {}
  ~Service() {
    FStopping = true;
    if (FListener.joinable()) FListener.join();
    for (auto& w : FWorkers)
      if (w->Thread.joinable()) w->Thread.detach();
  }

  bool Open(uint16_t Port) {
    if (!FSocket.Open({}, Port)) return false;
    FListener = std::thread([this] { Listen(); });
    return true;
  }

  // No new requests, then every worker ends after the request it serves;
  // the caller's own worker is left to end when its callback returns.
  void Stop() {
    FStopping = true;
    if (FListener.joinable()) FListener.join();
    FSocket.Close();
    std::vector<Worker*> workers;
    {
      std::lock_guard<std::mutex> g(FWorkersLock);
      for (auto& w : FWorkers) workers.push_back(w.get());
    }
    for (Worker* w : workers) {
      w->Terminate = true;
      w->Wake.Set();
    }
    for (Worker* w : workers) {
      if (w == tl_worker)
        w->Thread.detach();
      else if (w->Thread.joinable())
        w->Thread.join();
    }
  }

  bool Post(uintptr_t PeerHandle, std::u16string_view Text) {
    if (PeerHandle == 0) return false;
    Worker* w = nullptr;
    {
      std::lock_guard<std::mutex> g(FWorkersLock);
      for (auto& c : FWorkers)
        if (c->Handle.load() == PeerHandle) w = c.get();
    }
    if (w == nullptr) return false;
    std::lock_guard<std::mutex> g(w->AnswerLock);
    if (!w->InService || w->Handle.load() != PeerHandle) return false;
    return Answer(*w, Text);
  }

 private:
  void Listen() {
    // Larger than any datagram, so none is cut into something that looks whole.
    TVKBytes buf(65536);
    while (!FStopping) {
      size_t got = 0;
      uint32_t from = 0;
      uint16_t fromPort = 0;
      switch (FSocket.ReceiveFrom(buf.data(), buf.size(), 100, got, from, fromPort)) {
        case UdpSocket::RecvStatus::Ok:
          Dispatch(buf.data(), got, from);
          break;
        case UdpSocket::RecvStatus::TimedOut:
          break;
        case UdpSocket::RecvStatus::Error:
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          break;
      }
    }
  }

  // An acceptable request goes to an idle worker, or to a new one while the
  // pool is below its limit; anything else is dropped.
  void Dispatch(const uint8_t* bytes, size_t size, uint32_t from) {
    std::optional<SellRequest> req = ParseSellRequest(bytes, size);
    if (!req || AnswerPortOf(req->DeviceType) == 0) return;
    Worker* w = static_cast<Worker*>(FIdle.Pop());
    if (w == nullptr) w = NewWorker();
    if (w == nullptr) return;
    w->Request = std::move(*req);
    w->Peer = Widen(FormatDottedIPv4(from));
    w->Pending = true;
    w->Wake.Set();
  }

  Worker* NewWorker() {
    std::lock_guard<std::mutex> g(FWorkersLock);
    if (FWorkers.size() >= static_cast<size_t>(kSellWorkerLimit)) return nullptr;
    try {
      auto w = std::make_unique<Worker>();
      Worker* p = w.get();
      p->Thread = std::thread([self = shared_from_this(), p] { self->Work(*p); });
      FWorkers.push_back(std::move(w));
      return p;
    } catch (...) {
      return nullptr;  // no thread to be had: the scale asks again
    }
  }

  void Work(Worker& w) {
    tl_worker = &w;
    for (;;) {
      while (!w.Wake.Wait(60000)) {
      }
      if (w.Pending) {
        w.Pending = false;
        Serve(w);
      }
      if (w.Terminate) break;
      FIdle.Push(&w);
    }
    tl_worker = nullptr;
  }

  void Serve(Worker& w) {
    const SellRequest& r = w.Request;
    {
      std::lock_guard<std::mutex> g(w.AnswerLock);
      w.Client.SetHost(w.Peer);
      w.Client.SetPort(AnswerPortOf(r.DeviceType));
      if (r.State == kStateEmptyAnswer) {
        // The empty answer carries Param 0, whatever the worker sent before.
        w.Client.SendData(TVKHecrProtocol::Package(TVKHecrProtocol::kSign, 0, r.Cmd, 0, 0, nullptr, 0));
        return;
      }
    }
    if (r.State != kStateServe || !HasRequestData(r) || FOnEvent == nullptr) return;
    TVKSDKOnlineSellType type;
    int32_t id;
    if (r.Cmd == kCmdItemRequest) {
      type = ostSinglePLU;
      id = ItemNumberOf(r);
    } else if (r.Cmd == kCmdDepartmentRequest) {
      type = ostDepartmentPLU;
      id = DepartmentNumberOf(r);
    } else {
      return;
    }
    const uintptr_t handle = NewHandle();
    {
      std::lock_guard<std::mutex> g(w.AnswerLock);
      w.InService = true;
      w.Handle = handle;
    }
    FOnEvent(FUserData, handle, type, id);
    std::lock_guard<std::mutex> g(w.AnswerLock);
    w.InService = false;
    w.Handle = 0;
  }

  // Builds the records from the host's text and sends them, each waiting
  // for the scale's acknowledgement. Runs with the worker's answer lock held.
  bool Answer(Worker& w, std::u16string_view Text) {
    const SellRequest& r = w.Request;
    const TVKBytesDynArray recs = BuildSellRecords(Text, PriceMultipleOf(r));
    if (r.Cmd == kCmdItemRequest) {
      if (recs.size() != 1) return false;
      TVKBytes data{static_cast<uint8_t>(r.Random >> 24), static_cast<uint8_t>(r.Random >> 16),
                    static_cast<uint8_t>(r.Random >> 8), static_cast<uint8_t>(r.Random)};
      data.insert(data.end(), recs[0].begin(), recs[0].end());
      return SendAcknowledged(w, kCmdItemAnswer, 0, data);
    }
    if (r.Cmd == kCmdDepartmentRequest) {
      if (recs.empty()) return false;
      for (size_t i = 0; i < recs.size(); ++i)
        if (!SendAcknowledged(w, kCmdDepartmentAnswer, static_cast<uint16_t>(i), recs[i])) return false;
      return true;
    }
    return false;
  }

  // True when the scale answered (from its own address) with a whole
  // acknowledgement frame.
  static bool SendAcknowledged(Worker& w, uint16_t Cmd, uint16_t Param, const TVKBytes& Data) {
    const TVKBytes frame = TVKHecrProtocol::Package(TVKHecrProtocol::kSign, 0, Cmd, Param, 0, Data);
    w.Client.DiscardQueued(nullptr);
    const TVKBytes reply =
        w.Client.GetData(frame, SysParams().GetDeviceTimeOut, SysParams().GetDeviceTryCount, nullptr);
    if (reply.size() < TVKHecrProtocol::kHeadSize || !TVKHecrProtocol::CheckPackage(reply)) return false;
    const TVKHecrHeadInfo head = TVKHecrProtocol::GetHeadInfo(reply);
    const size_t whole = head.DataLen == 0 ? TVKHecrProtocol::kHeadSize : head.DataLen + TVKHecrProtocol::kHeadSize + 2u;
    return head.CMD == kCmdAcknowledge && reply.size() == whole;
  }

  void* const FUserData;
  const TVKSDKOnOnlineSellEvent FOnEvent;
  UdpSocket FSocket;
  std::thread FListener;
  std::atomic<bool> FStopping{false};
  TVKThreadQueue FIdle;
  std::mutex FWorkersLock;
  std::vector<std::unique_ptr<Worker>> FWorkers;
};

// The running service. Never destroyed, so that no thread is joined while
// the library is being unloaded (and the order of static destructors does
// not matter); the lifecycle code stops the service where it may wait.
std::mutex& HolderLock() {
  static auto* m = new std::mutex;
  return *m;
}
std::shared_ptr<Service>& Holder() {
  static auto* s = new std::shared_ptr<Service>;
  return *s;
}

std::shared_ptr<Service> Running() {
  std::lock_guard<std::mutex> g(HolderLock());
  return Holder();
}

}  // namespace

bool StartSellService(void* UserData, TVKSDKOnOnlineSellEvent OnEvent, uint16_t ListenPort) {
  std::lock_guard<std::mutex> g(HolderLock());
  if (Holder()) return false;
  auto s = std::make_shared<Service>(UserData, OnEvent);
  if (!s->Open(ListenPort)) return false;
  Holder() = std::move(s);
  return true;
}

bool StopSellService() {
  std::shared_ptr<Service> s;
  {
    std::lock_guard<std::mutex> g(HolderLock());
    s.swap(Holder());
  }
  if (!s) return false;
  s->Stop();
  return true;
}

bool PostSellData(uintptr_t PeerHandle, std::u16string_view Text) {
  std::shared_ptr<Service> s = Running();
  return s && s->Post(PeerHandle, Text);
}

}  // namespace vk::online
