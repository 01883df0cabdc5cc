// Online service exports. The services are not built yet: nothing starts
// (false) and nothing can be posted (false).
#include "vemkasdk.h"

extern "C" {

VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_OnlineSell(void*, VKSDK_BOOL, TVKSDKOnOnlineSellEvent, uint32_t) {
  return 0;
}
VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_PostOnlineSellData(uintptr_t, const char16_t*) { return 0; }
VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_PostOnlineSellDataW(uintptr_t, const char16_t*) { return 0; }
VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_PostOnlineSellDataA(uintptr_t, const char*) { return 0; }

}  // extern "C"
