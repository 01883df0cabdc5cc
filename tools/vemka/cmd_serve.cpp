// vemka serve message|http|tcp: runs one of the SDK's online message
// services and answers every message with a fixed text or with what a
// shell command prints (the message is its $1, the line end it prints is
// dropped). Each message and its answer go to stdout, TAB-separated.
// vemka serve sell is in cmd_serve_sell.cpp.
//
//   vemka serve tcp --port 6001 --answer OK
//   vemka serve http --port 8080 --script 'echo "got $1"'
//   vemka serve message --port 6000 --answer OK --count 1
#include <CLI/CLI.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <functional>
#include <thread>

#include "output.h"
#include "vemkasdk.h"

extern char** environ;

namespace vemka {

namespace {

struct ServeArgs {
  std::string kind;
  uint32_t port = 0;
  std::string answer;
  std::string script;
  int32_t bufSize = 65536;
  int count = 0;
};

ServeArgs g_args;
std::atomic<int> g_served{0};
std::atomic<bool> g_quit{false};
std::mutex g_print;

// What the script prints for the message (stdout, as it is), or the fixed
// answer when there is no script.
std::string AnswerFor(const char* request) {
  if (g_args.script.empty()) return g_args.answer;
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  const char* argv[] = {"/bin/sh", "-c", g_args.script.c_str(), "vemka", request, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(fds[0]);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void Served(const char* request, const std::string& answer) {
  {
    std::lock_guard<std::mutex> lock(g_print);
    std::printf("%s\t%s\n", request, answer.c_str());
    std::fflush(stdout);
  }
  if (g_args.count > 0 && ++g_served >= g_args.count) g_quit = true;
}

VKSDK_BOOL VEMKA_CALL OnUdp(void*, uintptr_t peer, const char* request) {
  const std::string answer = AnswerFor(request);
  VemkaSDK_PostOnlineMessageResponseA(peer, answer.c_str());
  Served(request, answer);
  return 1;
}

VKSDK_BOOL VEMKA_CALL OnStream(void*, const char* request, char* response) {
  std::string answer = AnswerFor(request);
  // The buffer takes BufSize bytes, its terminating zero included.
  if (answer.size() >= static_cast<size_t>(g_args.bufSize)) answer.resize(static_cast<size_t>(g_args.bufSize) - 1);
  std::memcpy(response, answer.c_str(), answer.size() + 1);
  Served(request, answer);
  return 1;
}

void OnSignal(int) { g_quit = true; }

int Serve() {
  const ServeArgs& a = g_args;
  VKSDK_BOOL ok = 0;
  if (a.kind == "message") {
    ok = VemkaSDK_OnlineMessageA(nullptr, 1, OnUdp, a.port);
  } else if (a.kind == "http") {
    ok = VemkaSDK_OnlineHttpMessageA(nullptr, 1, OnStream, a.port, a.bufSize);
  } else {
    ok = VemkaSDK_OnlineTcpMessageA(nullptr, 1, OnStream, a.port, a.bufSize);
  }
  if (!ok) {
    Error("cannot start the {} service on port {}", a.kind, a.port);
    return 1;
  }
  std::fprintf(stderr, "serving %s on port %u\n", a.kind.c_str(), a.port);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  while (!g_quit) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (a.kind == "message") {
    VemkaSDK_OnlineMessageA(nullptr, 0, nullptr, 0);
  } else if (a.kind == "http") {
    VemkaSDK_OnlineHttpMessageA(nullptr, 0, nullptr, 0, 0);
  } else {
    VemkaSDK_OnlineTcpMessageA(nullptr, 0, nullptr, 0, 0);
  }
  return 0;
}

}  // namespace

void AddServeSellCommand(CLI::App& serve, std::function<int()>& action);  // cmd_serve_sell.cpp

void AddServeCommand(CLI::App& app, std::function<int()>& action) {
  auto* serve = app.add_subcommand("serve", "answer scales through an online service");
  serve->require_subcommand(1);
  struct Kind {
    const char* name;
    const char* what;
  };
  for (const Kind k : {Kind{"message", "answer online messages over UDP"},
                       Kind{"http", "answer online messages over HTTP"},
                       Kind{"tcp", "answer online messages sent as TCP lines"}}) {
    auto* cmd = serve->add_subcommand(k.name, k.what);
    cmd->add_option("--port", g_args.port, "port to listen on (every local address)")->required();
    auto* answer = cmd->add_option("--answer", g_args.answer, "fixed answer text");
    cmd->add_option("--script", g_args.script, "shell command whose output is the answer; the message is its $1")
        ->excludes(answer);
    if (std::strcmp(k.name, "message") != 0)
      cmd->add_option("--bufsize", g_args.bufSize, "answer buffer in bytes")->capture_default_str();
    cmd->add_option("--count", g_args.count, "stop after this many messages (0: until interrupted)");
    cmd->callback([&action, name = k.name] {
      action = [name] {
        g_args.kind = name;
        return Serve();
      };
    });
  }
  AddServeSellCommand(*serve, action);
}

}  // namespace vemka
