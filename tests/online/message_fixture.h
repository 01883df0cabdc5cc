// Shared pieces of the online message tests: the SDK loaded as a host
// loads it, ports of this process's own, and a hang guard for waiting on
// callbacks that run on the services' threads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "support/loopback.h"
#include "support/sdk_loader.h"

namespace vktest {

// The services listen on every local address, so each test process takes
// ports from its loopback range's own block (the scales' side still talks
// only on loopback).
// Below the kernel's ephemeral range (32768 and up), so an outgoing
// connection of another test can never hold a service's port.
inline uint16_t MessagePort(int i) { return static_cast<uint16_t>(26000 + vk::test::LoopbackRange() * 16 + i); }

// Waits until pred() holds, under the mutex the callbacks use; false after
// a generous guard time (a hang, not a speed measure).
struct Signal {
  std::mutex m;
  std::condition_variable cv;
  bool WaitFor(const std::function<bool()>& pred, int guardMs = 10000) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::milliseconds(guardMs), pred);
  }
};

}  // namespace vktest
