// The PC side of online selling: scales that lack an item's price data ask
// for it over UDP while they sell; the host hears of each request through a
// callback and answers with PLU records, which go back to the scale one
// frame at a time, each acknowledged by the scale.
//
// A listener thread takes datagrams and hands each acceptable request to an
// idle worker; each worker serves one request at a time on its own thread
// and runs the host callback there. A request is known to the host by a
// handle number that is valid only while that request is in service, so a
// late or foreign handle can never answer another scale.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "vemkasdk.h"

namespace vk::online {

// Workers a service runs at most. A request that finds every worker busy
// is dropped; the scale asks again.
inline constexpr int32_t kSellWorkerLimit = 16;

// The process-wide service behind the exports.
// Starts it on ListenPort (all local IPv4 addresses); false when one runs
// already or the port cannot be bound.
bool StartSellService(void* UserData, TVKSDKOnOnlineSellEvent OnEvent, uint16_t ListenPort);
// Stops the running one; false when none runs. Waits for every callback in
// progress, except the caller's own when it is called from inside one.
bool StopSellService();
// Answers the request known as PeerHandle with the host's text; false when
// no service runs, the handle names no request in service, or the answer is
// not acknowledged.
bool PostSellData(uintptr_t PeerHandle, std::u16string_view Text);

}  // namespace vk::online
