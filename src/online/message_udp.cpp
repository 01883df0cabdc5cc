#include "online/message_udp.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/codepage.h"
#include "runtime/debug_output.h"
#include "runtime/platform.h"
#include "runtime/sysparams.h"
#include "transport/udp_socket.h"

namespace vk::online {

namespace {

constexpr int kReceiveSliceMs = 200;  // how often the listener looks at `stopping`
constexpr size_t kMaxDatagram = 65536;

std::u16string Text(const std::string& ascii) { return CodePageBytesToString(
    reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size(), 0); }

std::u16string TimeLine(const char* what) {
  return Text("[" + FormatTimeMs(platform::Now()) + "] " + what);
}

}  // namespace

// One worker: a thread that serves one message at a time. Its number names
// its message log file.
struct TVKUdpWorker {
  uint32_t Number = 0;
  std::thread Thread;
  bool Terminated = false;  // guarded by the service's mutex, as the rest
  bool HasMessage = false;
  uintptr_t Handle = 0;     // the message being served
  uint32_t PeerAddr = 0;
  uint16_t PeerPort = 0;
  TVKBytes Message;
  bool Logging = false;     // OutputDebug when the worker was made
  std::u16string Log;       // lines collected for the message log
  std::condition_variable Wake;
};

struct TVKSDKComOnlineMessage::State : std::enable_shared_from_this<State> {
  TVKUdpMessageHost Host;
  size_t MaxWorkers = 1;
  UdpSocket Listener;
  UdpSocket Sender;  // answers go out from their own socket
  std::thread ListenThread;
  std::atomic<bool> Stopping{false};

  std::mutex M;
  std::list<TVKUdpWorker> Workers;       // every worker made; guarded by M
  std::vector<TVKUdpWorker*> Idle;       // guarded by M
  std::map<uintptr_t, TVKUdpWorker*> Live;  // handles whose callback runs; guarded by M
  uintptr_t LastHandle = 0;

  void Listen();
  void Take(uint32_t addr, uint16_t port, const uint8_t* data, size_t size);
  void Work(TVKUdpWorker& w);
  static void WriteMessageLog(uint32_t number, uint32_t addr, std::u16string lines);
};

void TVKSDKComOnlineMessage::State::Listen() {
  std::vector<uint8_t> buf(kMaxDatagram);
  while (!Stopping.load()) {
    size_t got = 0;
    uint32_t addr = 0;
    uint16_t port = 0;
    const UdpSocket::RecvStatus st = Listener.ReceiveFrom(buf.data(), buf.size(), kReceiveSliceMs, got, addr, port);
    if (st == UdpSocket::RecvStatus::Ok && !Stopping.load()) Take(addr, port, buf.data(), got);
  }
}

// Gives the datagram to an idle worker, or to a new one while fewer than
// MaxWorkers exist; otherwise it is dropped.
void TVKSDKComOnlineMessage::State::Take(uint32_t addr, uint16_t port, const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> lock(M);
  TVKUdpWorker* w = nullptr;
  if (!Idle.empty()) {
    w = Idle.front();
    Idle.erase(Idle.begin());
  } else if (Workers.size() < MaxWorkers) {
    w = &Workers.emplace_back();
    w->Number = static_cast<uint32_t>(Workers.size());
    w->Logging = SysParams().OutputDebug;
    w->Thread = std::thread([keep = shared_from_this(), w] { keep->Work(*w); });
  } else {
    return;
  }
  if (++LastHandle == 0) ++LastHandle;
  w->Handle = LastHandle;
  w->PeerAddr = addr;
  w->PeerPort = port;
  w->Message.assign(data, data + size);
  w->HasMessage = true;
  Live[w->Handle] = w;
  w->Wake.notify_one();
}

void TVKSDKComOnlineMessage::State::Work(TVKUdpWorker& w) {
  std::unique_lock<std::mutex> lock(M);
  while (true) {
    w.Wake.wait(lock, [&] { return w.Terminated || w.HasMessage; });
    if (w.Terminated) return;
    w.HasMessage = false;
    const uintptr_t handle = w.Handle;
    const std::u16string text = CodePageBytesToString(w.Message, 0);
    if (w.Logging) {
      const std::u16string nl = u"\r\n";
      w.Log += Text("IP:" + FormatDottedIPv4(w.PeerAddr) + "    Port:" + std::to_string(w.PeerPort)) + nl + nl +
               TimeLine(">>>>>>Receive data<<<<<<") + nl + text + nl + nl;
    }
    lock.unlock();
    try {
      if (Host.Wide) Host.Wide(Host.UserData, handle, text.c_str());
      if (Host.Ansi) {
        TVKBytes ansi = StringToCodePageBytes(text, 0);
        ansi.push_back(0);
        Host.Ansi(Host.UserData, handle, reinterpret_cast<const char*>(ansi.data()));
      }
    } catch (...) {
    }
    lock.lock();
    Live.erase(handle);
    if (w.Logging && !w.Log.empty()) {
      std::u16string lines = std::move(w.Log);
      w.Log.clear();
      const uint32_t addr = w.PeerAddr;
      lock.unlock();
      WriteMessageLog(w.Number, addr, std::move(lines));
      lock.lock();
    }
    if (!w.Terminated) Idle.push_back(&w);
  }
}

// Appends the lines to <DebugDir>/<sender>_<yyyymmdd>_message_<worker>.txt
// and dates the file now; a log that cannot be written is skipped.
void TVKSDKComOnlineMessage::State::WriteMessageLog(uint32_t number, uint32_t addr, std::u16string lines) {
  try {
    const platform::LocalTime now = platform::Now();
    const std::filesystem::path file =
        std::filesystem::path(SysParams().DebugDir) /
        Text(FormatDottedIPv4(addr) + "_" + FormatDate8(now) + "_message_" + std::to_string(number) + ".txt");
    if (lines.size() >= 2 && lines.compare(lines.size() - 2, 2, u"\r\n") == 0) lines.resize(lines.size() - 2);
    vk::WriteLog(lines, file.u16string());  // adds the last line end
    platform::SetFileModTime(file, platform::ToDateTime(now));
  } catch (...) {
  }
}

std::unique_ptr<TVKSDKComOnlineMessage> TVKSDKComOnlineMessage::Start(const TVKUdpMessageHost& host, uint16_t port,
                                                                      size_t maxWorkers) {
  if (port == 0) return nullptr;
  auto s = std::make_shared<State>();
  s->Host = host;
  s->MaxWorkers = maxWorkers < 1 ? 1 : maxWorkers;
  if (!s->Listener.Open({}, port) || !s->Sender.Open()) return nullptr;
  s->ListenThread = std::thread([raw = s.get()] { raw->Listen(); });
  std::unique_ptr<TVKSDKComOnlineMessage> service(new TVKSDKComOnlineMessage());
  service->s_ = std::move(s);
  return service;
}

TVKSDKComOnlineMessage::~TVKSDKComOnlineMessage() {
  std::shared_ptr<State> s = std::move(s_);
  if (!s) return;
  try {
    s->Stopping.store(true);
    if (s->ListenThread.joinable()) s->ListenThread.join();
    s->Listener.Close();
    std::vector<std::thread*> threads;
    {
      std::lock_guard<std::mutex> lock(s->M);
      for (TVKUdpWorker& w : s->Workers) {
        w.Terminated = true;
        w.Wake.notify_one();
        threads.push_back(&w.Thread);
      }
    }
    // A callback that stops its own service is not waited for: its thread
    // leaves its loop once the callback returns, holding the state till then.
    const std::thread::id self = std::this_thread::get_id();
    for (std::thread* t : threads) {
      if (!t->joinable()) continue;
      if (t->get_id() == self) {
        t->detach();
      } else {
        t->join();
      }
    }
  } catch (...) {
  }
}

bool TVKSDKComOnlineMessage::PostOnlineMessageResponse(uintptr_t PeerHandle, std::u16string_view text) {
  if (PeerHandle == 0 || !s_) return false;
  uint32_t addr = 0;
  uint16_t port = 0;
  {
    std::lock_guard<std::mutex> lock(s_->M);
    const auto it = s_->Live.find(PeerHandle);
    if (it == s_->Live.end()) return false;
    TVKUdpWorker& w = *it->second;
    if (w.Logging) {
      w.Log += TimeLine(">>>>>>Send data<<<<<<") + u"\r\n" + std::u16string(text) + u"\r\n\r\n";
    }
    addr = w.PeerAddr;
    port = w.PeerPort;
  }
  const TVKBytes bytes = StringToCodePageBytes(text, 0);
  return s_->Sender.SendTo(addr, port, bytes.data(), bytes.size());
}

}  // namespace vk::online
