// Settings a host may make before it starts tasks: the debug folder, and
// the question whether the library converts a given code page.
#include <algorithm>
#include <string>

#include "runtime/codepage.h"
#include "runtime/sysparams.h"
#include "sdk/guard.h"
#include "tasks/task_list.h"
#include "vemkasdk.h"

extern "C" {

VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_IsKnownCodePage(uint32_t CodePage) {
  return vk::sdk::Guard<VKSDK_BOOL>(0, [&] { return vk::IsKnownCodePage(CodePage) ? 1 : 0; });
}

// Refused while any task lives: task threads read the folder without locks.
VEMKA_API VKSDK_BOOL VEMKA_CALL VemkaSDK_SetDebugDirW(const char16_t* Dir, VKSDK_BOOL Always) {
  return vk::sdk::Guard<VKSDK_BOOL>(0, [&]() -> VKSDK_BOOL {
    if (Dir == nullptr || vk::TaskList::Count() != 0) return 0;
    return vk::SetDebugDir(std::u16string(Dir), Always != 0) ? 1 : 0;
  });
}

VEMKA_API int32_t VEMKA_CALL VemkaSDK_GetDebugDirW(char16_t* Buffer, int32_t Size) {
  return vk::sdk::Guard<int32_t>(0, [&] {
    const std::u16string& dir = vk::SysParams().DebugDir;
    if (Buffer != nullptr && Size > 0) {
      const size_t n = std::min(dir.size(), static_cast<size_t>(Size - 1));
      std::copy_n(dir.data(), n, Buffer);
      Buffer[n] = 0;
    }
    return static_cast<int32_t>(dir.size());
  });
}

}  // extern "C"
