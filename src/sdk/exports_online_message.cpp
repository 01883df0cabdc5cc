// The online message service exports: each switches its service on or off
// and the UDP service takes the host's answers. One instance of each
// service at most per process.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "online/message_stream.h"
#include "online/message_udp.h"
#include "runtime/codepage.h"
#include "runtime/platform.h"
#include "sdk/guard.h"
#include "vemkasdk.h"

using vk::sdk::Guard;

namespace {

using vk::online::TVKMessageAnswerer;
using vk::online::TVKSDKComOnlineMessage;
using vk::online::TVKStreamMessageService;
using vk::online::TVKUdpMessageHost;

// The running instance of one service. Switching off takes the instance
// out under the lock and stops it outside, so a callback of that service
// that switches it off, or posts, does not wait on the lock.
template <class T>
struct Slot {
  std::mutex M;
  std::unique_ptr<T> Running;

  // Enable: starts with make() when nothing runs. Disable: stops what runs.
  template <class Make>
  bool Switch(bool enable, Make&& make) {
    std::unique_ptr<T> stopped;
    {
      std::lock_guard<std::mutex> lock(M);
      if (enable) {
        if (Running) return false;
        Running = make();
        return Running != nullptr;
      }
      if (!Running) return false;
      stopped = std::move(Running);
    }
    stopped.reset();
    return true;
  }
};

// Never destroyed: a service still running when the library is unloaded
// is not waited for from the unload code.
Slot<TVKSDKComOnlineMessage>& UdpSlot() {
  static auto* slot = new Slot<TVKSDKComOnlineMessage>();
  return *slot;
}
Slot<TVKStreamMessageService>& HttpSlot() {
  static auto* slot = new Slot<TVKStreamMessageService>();
  return *slot;
}
Slot<TVKStreamMessageService>& TcpSlot() {
  static auto* slot = new Slot<TVKStreamMessageService>();
  return *slot;
}

bool PortOk(uint32_t port) { return port > 0 && port <= 0xFFFF; }

VKSDK_BOOL SwitchUdp(void* user, VKSDK_BOOL enable, TVKSDKOnOnlineMessageEvent wide,
                     TVKSDKOnOnlineMessageEventA ansi, uint32_t port) {
  return Guard<VKSDK_BOOL>(0, [&]() -> VKSDK_BOOL {
    return UdpSlot().Switch(enable != 0, [&]() -> std::unique_ptr<TVKSDKComOnlineMessage> {
      if (!PortOk(port)) return nullptr;
      return TVKSDKComOnlineMessage::Start(TVKUdpMessageHost{user, wide, ansi}, static_cast<uint16_t>(port));
    });
  });
}

VKSDK_BOOL SwitchStream(Slot<TVKStreamMessageService>& slot, TVKStreamMessageService::Kind kind, void* user,
                        VKSDK_BOOL enable, TVKSDKOnOnlineHttpMessageEvent wide, TVKSDKOnOnlineHttpMessageEventA ansi,
                        uint32_t port, int32_t bufSize) {
  return Guard<VKSDK_BOOL>(0, [&]() -> VKSDK_BOOL {
    return slot.Switch(enable != 0, [&]() -> std::unique_ptr<TVKStreamMessageService> {
      if (!PortOk(port)) return nullptr;
      return TVKStreamMessageService::Start(kind, TVKMessageAnswerer{user, wide, ansi}, static_cast<uint16_t>(port),
                                            bufSize);
    });
  });
}

// At unload, a service the host left running is stopped where the system
// lets the unload wait for threads (not on Windows, whose unload code runs
// under the loader lock), so no service thread runs on in unmapped code.
struct StopAtUnload {
  ~StopAtUnload() {
    vk::sdk::GuardVoid([] {
      if (!vk::platform::UnloadMayWaitForThreads()) return;
      UdpSlot().Switch(false, [] { return nullptr; });
      HttpSlot().Switch(false, [] { return nullptr; });
      TcpSlot().Switch(false, [] { return nullptr; });
    });
  }
};
StopAtUnload g_stopAtUnload;

VKSDK_BOOL PostUdp(uintptr_t handle, const std::u16string& text) {
  Slot<TVKSDKComOnlineMessage>& slot = UdpSlot();
  std::lock_guard<std::mutex> lock(slot.M);
  return slot.Running && slot.Running->PostOnlineMessageResponse(handle, text) ? 1 : 0;
}

}  // namespace

extern "C" {

VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_OnlineMessage(void* lpUserData, VKSDK_BOOL Enable,
                                                       TVKSDKOnOnlineMessageEvent OnOnlineMessageEvent,
                                                       uint32_t ListenPort) {
  return SwitchUdp(lpUserData, Enable, OnOnlineMessageEvent, nullptr, ListenPort);
}

VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_OnlineMessageA(void* lpUserData, VKSDK_BOOL Enable,
                                                        TVKSDKOnOnlineMessageEventA OnOnlineMessageEvent,
                                                        uint32_t ListenPort) {
  return SwitchUdp(lpUserData, Enable, nullptr, OnOnlineMessageEvent, ListenPort);
}

VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_PostOnlineMessageResponse(uintptr_t PeerHandle, const char16_t* lpData) {
  return Guard<VKSDK_BOOL>(0, [&] { return PostUdp(PeerHandle, lpData ? std::u16string(lpData) : std::u16string()); });
}

VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_PostOnlineMessageResponseA(uintptr_t PeerHandle, const char* lpData) {
  return Guard<VKSDK_BOOL>(0, [&] {
    const size_t n = lpData ? std::strlen(lpData) : 0;
    return PostUdp(PeerHandle, vk::CodePageBytesToString(reinterpret_cast<const uint8_t*>(lpData), n, 0));
  });
}

VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_OnlineHttpMessage(void* lpUserData, VKSDK_BOOL Enable,
                                                           TVKSDKOnOnlineHttpMessageEvent OnEvent, uint32_t ListenPort,
                                                           int32_t BufSize) {
  return SwitchStream(HttpSlot(), TVKStreamMessageService::Kind::Http, lpUserData, Enable, OnEvent, nullptr,
                      ListenPort, BufSize);
}

VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_OnlineHttpMessageA(void* lpUserData, VKSDK_BOOL Enable,
                                                            TVKSDKOnOnlineHttpMessageEventA OnEvent,
                                                            uint32_t ListenPort, int32_t BufSize) {
  return SwitchStream(HttpSlot(), TVKStreamMessageService::Kind::Http, lpUserData, Enable, nullptr, OnEvent,
                      ListenPort, BufSize);
}

VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_OnlineTcpMessage(void* lpUserData, VKSDK_BOOL Enable,
                                                          TVKSDKOnOnlineTcpMessageEvent OnEvent, uint32_t ListenPort,
                                                          int32_t BufSize) {
  return SwitchStream(TcpSlot(), TVKStreamMessageService::Kind::Tcp, lpUserData, Enable, OnEvent, nullptr, ListenPort,
                      BufSize);
}

VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_OnlineTcpMessageA(void* lpUserData, VKSDK_BOOL Enable,
                                                           TVKSDKOnOnlineTcpMessageEventA OnEvent, uint32_t ListenPort,
                                                           int32_t BufSize) {
  return SwitchStream(TcpSlot(), TVKStreamMessageService::Kind::Tcp, lpUserData, Enable, nullptr, OnEvent, ListenPort,
                      BufSize);
}

}  // extern "C"
