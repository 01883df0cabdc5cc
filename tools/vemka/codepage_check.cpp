#include "codepage_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "host_util.h"

namespace vemka {

namespace {

enum class Utf8Verdict { kAscii, kUtf8, kNotUtf8 };

// Whether bytes are plain ASCII, UTF-8 with at least one multibyte
// character, or not UTF-8. A sequence cut by the end of the sample counts
// as whole: the sample may stop in the middle of a character.
Utf8Verdict ClassifyUtf8(const std::string& s) {
  bool multibyte = false;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = (c & 0xE0) == 0xC0 && c >= 0xC2 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len == 0) return Utf8Verdict::kNotUtf8;
    for (size_t k = 1; k < len; ++k) {
      if (i + k >= s.size()) return multibyte ? Utf8Verdict::kUtf8 : Utf8Verdict::kAscii;
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return Utf8Verdict::kNotUtf8;
    }
    multibyte = true;
    i += len;
  }
  return multibyte ? Utf8Verdict::kUtf8 : Utf8Verdict::kAscii;
}

bool HasByteOrderMark(const std::string& s) {
  auto starts = [&](const char* bom, size_t n) { return s.size() >= n && s.compare(0, n, bom, n) == 0; };
  return starts("\xEF\xBB\xBF", 3) || starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2);
}

}  // namespace

std::vector<std::string> CodePageWarnings(const std::string& arg, const std::string& head,
                                          bool (*known)(uint32_t codePage)) {
  std::vector<std::string> out;
  const std::string file = FilePart(arg), suffix = CodePagePart(arg);
  if (arg.find('?') == std::string::npos) return out;
  const bool digits = !suffix.empty() && suffix.size() <= 10 &&
                      std::all_of(suffix.begin(), suffix.end(), [](unsigned char c) { return std::isdigit(c); });
  const unsigned long long number = digits ? std::stoull(suffix) : 0;
  if (!digits || number > 0xFFFFFFFFull || !known(static_cast<uint32_t>(number))) {
    out.push_back(fmt::format("\"?{}\" after {} is not a code page the SDK knows; the file is read in the default "
                              "code page",
                              suffix, file));
    return out;
  }
  const uint32_t cp = static_cast<uint32_t>(number);
  // A byte-order mark decides the encoding whatever the suffix says; 0 is the
  // default code page, and UTF-16 and UTF-32 files are not judged here.
  if (HasByteOrderMark(head) || cp == 0 || cp == 1200 || cp == 1201 || cp == 12000 || cp == 12001) return out;
  const Utf8Verdict v = ClassifyUtf8(head);
  if (cp == 65001 && v == Utf8Verdict::kNotUtf8)
    out.push_back(fmt::format("{} is named as UTF-8 (65001) but its bytes are not UTF-8", file));
  else if (cp != 65001 && v == Utf8Verdict::kUtf8)
    out.push_back(fmt::format("{} looks like UTF-8 but is read as code page {}; if it is UTF-8, name it {}?65001",
                              file, cp, file));
  return out;
}

std::string FileHead(const std::string& path) {
  std::string out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  out.resize(1 << 20);
  out.resize(std::fread(out.data(), 1, out.size(), f));
  std::fclose(f);
  return out;
}

}  // namespace vemka
