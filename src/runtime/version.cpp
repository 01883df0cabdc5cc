#include "runtime/version.h"

#include <string>

// The build defines these for this file only, so a new version recompiles
// one file.
#if !defined(VEMKA_VERSION_MAJOR) || !defined(VEMKA_VERSION_MINOR) || !defined(VEMKA_VERSION_PATCH)
#error "VEMKA_VERSION_MAJOR, VEMKA_VERSION_MINOR and VEMKA_VERSION_PATCH must be defined by the build"
#endif

namespace vk {

// Each part gets 8 bits in the packed number (16 for the major).
static_assert(VEMKA_VERSION_MINOR <= 255 && VEMKA_VERSION_PATCH <= 255 && VEMKA_VERSION_MAJOR <= 65535,
              "a version part does not fit the packed version number");

uint32_t LibraryVersion() {
  return (uint32_t{VEMKA_VERSION_MAJOR} << 16) | (uint32_t{VEMKA_VERSION_MINOR} << 8) | uint32_t{VEMKA_VERSION_PATCH};
}

std::string LibraryVersionText() {
  return std::to_string(VEMKA_VERSION_MAJOR) + "." + std::to_string(VEMKA_VERSION_MINOR) + "." +
         std::to_string(VEMKA_VERSION_PATCH);
}

}  // namespace vk
