// What the vemka host says and how: the global -q, -v and --json switches,
// messages on stderr that start with "vemka: ", and small JSON builders for
// the machine-readable results on stdout.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vemka {

struct OutputOptions {
  bool quiet = false;    // errors only: no progress, no notes
  bool verbose = false;  // also what the host is doing and where files go
  bool json = false;     // results as one JSON object on stdout
};
OutputOptions& Output();

// A usage or input problem: exit status 2.
constexpr int kExitUsage = 2;
// The device, a task or a scale of a push failed: exit status 1.
constexpr int kExitFailed = 1;

// "vemka: " and the message on stderr, always shown.
template <typename... Args>
void Error(fmt::format_string<Args...> f, Args&&... args) {
  std::fprintf(stderr, "vemka: %s\n", fmt::format(f, std::forward<Args>(args)...).c_str());
}
// "vemka: warning: " and the message, unless -q.
template <typename... Args>
void Warn(fmt::format_string<Args...> f, Args&&... args) {
  if (!Output().quiet)
    std::fprintf(stderr, "vemka: warning: %s\n", fmt::format(f, std::forward<Args>(args)...).c_str());
}
// A note for people on stderr ("waiting for..."), unless -q.
template <typename... Args>
void Note(fmt::format_string<Args...> f, Args&&... args) {
  if (!Output().quiet) std::fprintf(stderr, "vemka: %s\n", fmt::format(f, std::forward<Args>(args)...).c_str());
}
// Shown only with -v.
template <typename... Args>
void Verbose(fmt::format_string<Args...> f, Args&&... args) {
  if (Output().verbose && !Output().quiet)
    std::fprintf(stderr, "vemka: %s\n", fmt::format(f, std::forward<Args>(args)...).c_str());
}

// JSON text of a string (quoted, escaped; bytes that are not valid UTF-8
// become U+FFFD so the document stays valid).
std::string JsonString(const std::string& s);

// A JSON object built member by member, in order.
class JsonObject {
 public:
  JsonObject& Str(const char* key, const std::string& v) { return Raw(key, JsonString(v)); }
  JsonObject& Num(const char* key, int64_t v) { return Raw(key, std::to_string(v)); }
  JsonObject& Real(const char* key, double v) { return Raw(key, fmt::format("{:.3f}", v)); }
  JsonObject& Bool(const char* key, bool v) { return Raw(key, v ? "true" : "false"); }
  JsonObject& Raw(const char* key, const std::string& json) {
    members_.emplace_back(key, json);
    return *this;
  }
  std::string Text() const;

 private:
  std::vector<std::pair<std::string, std::string>> members_;
};
std::string JsonArray(const std::vector<std::string>& items);

// Prints one JSON document on stdout with a line end.
void PrintJson(const std::string& json);

}  // namespace vemka
