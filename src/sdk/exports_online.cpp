// The sell service's exports (the message services' are in
// exports_online_message.cpp).
#include "online/sell_service.h"
#include "runtime/codepage.h"
#include "sdk/guard.h"
#include "vemkasdk.h"

namespace {

// Text the host hands over, up to its terminating zero.
std::u16string_view HostText(const char16_t* p) { return p ? std::u16string_view(p) : std::u16string_view(); }

}  // namespace

extern "C" {

// Enable zero only stops the service; the callback and port are then ignored, and the result is
// what StopSellService reports.
VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_OnlineSell(void* lpUserData, VKSDK_BOOL Enable,
                                                    TVKSDKOnOnlineSellEvent OnOnlineSellEvent, uint32_t ListenPort) {
  return vk::sdk::Guard<VKSDK_BOOL>(0, [&]() -> VKSDK_BOOL {
    if (!Enable) return vk::online::StopSellService();
    // A port above 16 bits, such as 70000, returns 0 without starting anything; port 0 is not
    // refused here, unlike the message services' PortOk, and goes on to StartSellService.
    if (ListenPort > 0xFFFF) return 0;
    return vk::online::StartSellService(lpUserData, OnOnlineSellEvent, static_cast<uint16_t>(ListenPort));
  });
}
VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_PostOnlineSellData(uintptr_t PeerHandle, const char16_t* lpData) {
  return vk::sdk::Guard<VKSDK_BOOL>(0, [&]() -> VKSDK_BOOL {
    // A null lpData becomes empty text through HostText, so posting null sends an empty answer.
    return vk::online::PostSellData(PeerHandle, HostText(lpData));
  });
}
// Same UTF-16 text as the plain entry, so it just forwards.
VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_PostOnlineSellDataW(uintptr_t PeerHandle, const char16_t* lpData) {
  return VemkaSDK_PostOnlineSellData(PeerHandle, lpData);
}
VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_PostOnlineSellDataA(uintptr_t PeerHandle, const char* lpData) {
  return vk::sdk::Guard<VKSDK_BOOL>(0, [&]() -> VKSDK_BOOL {
    // Reads bytes up to the terminating zero; null counts as no bytes.
    const std::string_view bytes = lpData ? std::string_view(lpData) : std::string_view();
    // The bytes become UTF-16 through CodePageBytesToString with code page argument 0 before
    // posting.
    const std::u16string text =
        vk::CodePageBytesToString(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
    return vk::online::PostSellData(PeerHandle, text);
  });
}

}  // extern "C"
