// The library's own version, set by the build from the project's version.
#pragma once

#include <cstdint>
#include <string>

namespace vk {

// (major << 16) | (minor << 8) | patch: what VemkaSDK_GetVersion returns.
uint32_t LibraryVersion();
// "major.minor.patch".
std::string LibraryVersionText();

}  // namespace vk
