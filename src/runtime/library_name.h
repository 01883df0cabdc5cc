// The name the library's sibling files (its INI file, its log directory) are
// named after.
#pragma once

#include <filesystem>

namespace vk::platform {

// "libx.so.1.2.3" -> "libx.so": drops a version (dot-separated decimal
// numbers) that follows ".so", so a library loaded as libvemkasdk.so.0, whose
// links resolve to libvemkasdk.so.0.1.0, still finds libvemkasdk.ini. Any
// other name comes back unchanged.
std::filesystem::path WithoutSoVersion(const std::filesystem::path& p);

}  // namespace vk::platform
