// What the HTTP and TCP message services share: calling the host with a
// request and a zero-filled answer buffer, and reading the answer back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vemkasdk.h"

namespace vk::online {

// The host's answer callback, wide or ANSI (the HTTP and TCP callback types
// have the same shape); at most one is set.
struct TVKMessageAnswerer {
  void* UserData = nullptr;
  TVKSDKOnOnlineHttpMessageEvent Wide = nullptr;
  TVKSDKOnOnlineHttpMessageEventA Ansi = nullptr;
};

// The smallest answer buffer: one character and its terminating zero must
// fit (a wide character takes two bytes).
inline constexpr int32_t kMinAnswerBufSize = 2;

// Calls the host with the request and a zero-filled buffer of bufSize bytes
// (bufSize / 2 characters for the wide callback). The answer is the text up
// to the first zero, never read beyond the buffer even when the host fills
// it to the end, with spaces and control characters trimmed from both ends.
// No callback gives an empty answer.
std::u16string AskHost(const TVKMessageAnswerer& host, std::u16string_view request, int32_t bufSize);

// Spaces and control characters (zero included) off both ends.
std::u16string_view TrimAnswer(std::u16string_view s);

// 7-bit ASCII both ways: a byte or character above 127 becomes '?'.
std::u16string AsciiToText(std::string_view bytes);
std::string TextToAscii(std::u16string_view text);

}  // namespace vk::online
