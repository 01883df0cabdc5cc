/*
 * Implements the functions declared in test_platform.h twice, picked at compile time: one branch
 * on the Win32 API and one on POSIX calls. Each branch provides the same six functions with the
 * same meaning, so callers never test the platform themselves. The two branches do not share
 * state, but SetEnv changes the process environment that RunProgram hands to the program it
 * starts, and LockForProcess keeps its handle or descriptor open for the rest of the process.
 */
#include "support/test_platform.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <stdlib.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cstdlib>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
extern char** environ;
#endif

#include <chrono>

namespace vktest {

#ifdef _WIN32

unsigned long ProcessId() { return GetCurrentProcessId(); }

void SetEnv(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }

void* OpenLibrary(const std::filesystem::path& file, std::string& error) {
  HMODULE h = LoadLibraryW(file.c_str());
  // The message carries only the numeric Win32 error code from GetLastError.
  if (!h) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(h);
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// A file opened with no sharing cannot be opened again until the handle is
// closed, which happens when the process ends.
int RunProgram(const std::filesystem::path& program, const std::string& argument, int timeoutMs,
               long long& elapsedMs) {
  // The program path is quoted so spaces in it survive. The argument is added unquoted, so it must
  // be a single word.
  std::wstring cmd = L"\"" + program.wstring() + L"\" " + std::filesystem::path(argument).wstring();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const auto start = std::chrono::steady_clock::now();
  // CreateProcessW needs a writable command buffer, hence cmd.data() rather than a const string.
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  const DWORD waited = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeoutMs));
  elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  DWORD code = static_cast<DWORD>(-1);
  // On time-out the child is terminated and not waited for; its exit code is never read, and -1 is
  // returned.
  if (waited == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  else
    TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return waited == WAIT_OBJECT_0 ? static_cast<int>(code) : -1;
}

bool LockForProcess(const std::filesystem::path& file) {
  // Share mode 0 is what makes the lock. OPEN_ALWAYS creates the file when it is missing. Any
  // failure, including a sharing violation from a holder, returns false.
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return h != INVALID_HANDLE_VALUE;
}

bool LimitFileSize(unsigned long long) { return false; }

#else

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

void SetEnv(const char* name, const std::string& value) {
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
}

void* OpenLibrary(const std::filesystem::path& file, std::string& error) {
  // RTLD_NOW resolves every symbol at load time, so an unresolved import fails here with a dlerror
  // message rather than at the first call.
  void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) error = dlerror();
  return h;
}

void* LibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

int RunProgram(const std::filesystem::path& program, const std::string& argument, int timeoutMs,
               long long& elapsedMs) {
  const std::string path = program.string();
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(argument.c_str()), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // Passing environ lets the child see variables set earlier with SetEnv.
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    // Polls with WNOHANG every 5 ms instead of blocking, so the deadline can be checked. For
    // timeoutMs 100 that is about 20 polls.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // A child ended by a signal is reported as -1, the same as a time-out.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // The blocking waitpid after SIGKILL reaps the child so it does not stay a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool LockForProcess(const std::filesystem::path& file) {
  // O_CLOEXEC keeps programs started later from inheriting the descriptor, and with it the lock.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // LOCK_NB makes a held lock fail at once instead of waiting. Because each call opens a new
  // descriptor, a second call in the same process also returns false.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // fd stays open: the lock lives on
  ::close(fd);
  return false;
}

bool LimitFileSize(unsigned long long bytes) {
  // Past the limit the system sends SIGXFSZ, which would end the process;
  // ignored, the write fails with EFBIG instead.
  signal(SIGXFSZ, bytes ? SIG_IGN : SIG_DFL);
  rlimit lim{};
  if (getrlimit(RLIMIT_FSIZE, &lim) != 0) return false;
  // 0 restores the hard maximum. For example, 4096 makes writes past byte 4096 of any file fail
  // with EFBIG.
  lim.rlim_cur = bytes ? static_cast<rlim_t>(bytes) : lim.rlim_max;
  return setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

#endif

}  // namespace vktest
