/*
 * Hands a request to the host's wide callback, or else its ANSI one, and turns what the host wrote
 * into trimmed UTF-16 text; also maps text to and from 7-bit ASCII, unit for unit.
 */
#include "online/message_answer.h"

#include <algorithm>
#include <vector>

#include "runtime/codepage.h"

namespace vk::online {

// Anything at or below the space is cut, so u"\0 ok\r" becomes u"ok".
std::u16string_view TrimAnswer(std::u16string_view s) {
  while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
  return s;
}

std::u16string AskHost(const TVKMessageAnswerer& host, std::u16string_view request, int32_t bufSize) {
  if (bufSize < kMinAnswerBufSize) return {};
  const size_t bytes = static_cast<size_t>(bufSize);
  std::u16string answer;
  if (host.Wide) {
    // One character more than the host may use, so the text always ends.
    const size_t chars = bytes / 2;
    std::vector<char16_t> buf(chars + 1, u'\0');
    const std::u16string req(request);
    host.Wide(host.UserData, req.c_str(), buf.data());
    // The search stops at chars, so a host that fills every slot yields chars characters: bufSize
    // 9 gives a 5-slot buffer and at most 4 characters.
    const size_t n = static_cast<size_t>(std::find(buf.begin(), buf.begin() + chars, u'\0') - buf.begin());
    answer.assign(buf.data(), n);
  } else if (host.Ansi) {
    std::vector<char> buf(bytes + 1, '\0');
    // Code page 0 is used both ways; the added zero ends the C string the ANSI callback reads.
    TVKBytes req = StringToCodePageBytes(request, 0);
    req.push_back(0);
    host.Ansi(host.UserData, reinterpret_cast<const char*>(req.data()), buf.data());
    const size_t n = static_cast<size_t>(std::find(buf.begin(), buf.begin() + bytes, '\0') - buf.begin());
    answer = CodePageBytesToString(reinterpret_cast<const uint8_t*>(buf.data()), n, 0);
  }
  return std::u16string(TrimAnswer(answer));
}

std::u16string AsciiToText(std::string_view bytes) {
  // Prefilled with '?', so each byte from 0x80 up stays '?' and the length matches the input.
  std::u16string out(bytes.size(), u'?');
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) out[i] = static_cast<char16_t>(b);
  }
  return out;
}

std::string TextToAscii(std::u16string_view text) {
  std::string out(text.size(), '?');
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] < 0x80) out[i] = static_cast<char>(text[i]);
  }
  return out;
}

}  // namespace vk::online
