/*
 * Answers the host's operating-system questions through POSIX calls: whether standard error is a
 * terminal, environment lookups, the cache folder, and why a path cannot be read or written, given
 * as strerror text.
 */
#include "host_platform.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vemka {

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

std::string EnvVar(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Example: XDG_CACHE_HOME=/tmp/c gives /tmp/c/vemka; with it unset and HOME=/home/u the result is
// /home/u/.cache/vemka.
std::string UserCacheDir() {
  const std::string xdg = EnvVar("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is invalid by its own rules and is ignored.
  if (!xdg.empty() && xdg[0] == '/') return xdg + "/vemka";
  const std::string home = EnvVar("HOME");
  if (!home.empty()) return home + "/.cache/vemka";
  return {};
}

std::string ReadProblem(const std::string& path) {
  std::error_code ec;
  // A directory is refused first, because access alone would report it readable.
  if (std::filesystem::is_directory(path, ec)) return std::strerror(EISDIR);
  if (access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  return {};
}

std::string WriteProblem(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::strerror(EISDIR);
  if (access(path.c_str(), F_OK) == 0) return access(path.c_str(), W_OK) == 0 ? std::string() : std::strerror(errno);
  // A new file needs its folder to allow writing and searching; a bare name is checked against the
  // current directory.
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (dir.empty()) dir = ".";
  if (access(dir.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

}  // namespace vemka
