/*
 * Shared host helpers: result-code names and texts, IPv4 and data-type parsing, UTF-8 and UTF-16
 * conversion, splitting a file argument into file and code page, and running one SDK task with
 * progress. RunTask hands a Progress to the SDK as the user pointer; OnProgress updates it on each
 * callback and records the final code, which RunTask copies into a TaskResult once the task has
 * finished. The quiet output setting suppresses drawing, and StderrIsTerminal chooses between a
 * bar redrawn in place and plain lines.
 */
#include "host_util.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include "host_platform.h"
#include "output.h"

namespace vemka {

// The macro expands to one case per entry of VKSDK_RESULT_CODES, each returning the number
// followed by that entry's text.
std::string CodeText(uint32_t code) {
  switch (code) {
#define VEMKA_CODE_CASE_(name, value, text) \
  case value:                               \
    return std::to_string(value) + " " + text;
    VKSDK_RESULT_CODES(VEMKA_CODE_CASE_)
#undef VEMKA_CODE_CASE_
    case 0xFFFFFFFFu:
      return "no result reported";
    default:
      return std::to_string(code) + " unknown code";
  }
}

bool ParseAddress(const std::string& text, uint32_t& out) {
  unsigned a, b, c, d;
  char tail;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4) return false;
  if (a > 255 || b > 255 || c > 255 || d > 255) return false;
  out = (a << 24) | (b << 16) | (c << 8) | d;
  return true;
}

// The lead byte alone sets the length (1 to 4) and keeps its low 7-len bits; each following byte
// adds 6 bits, and a sequence cut off by the string's end uses the bytes present. Code points from
// 0x10000 become a surrogate pair. Example: F0 9F 98 80 decodes to 0x1F600, written as D83D DE00.
std::u16string ToUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    if (len > 1) cp = c & (0x7F >> len);
    for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

// A high surrogate with a unit after it is joined with that unit into one code point, which is
// then written in 1 to 4 bytes by its size. Example: 0x00E9 becomes C3 A9.
std::string ToUtf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size()) cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

namespace {

// Names of the data types a scale's tables are selected by (the task
// export's DataType argument).
struct DataTypeName {
  const char* name;
  int32_t type;
};
// Names are lowercase so ParseDataType's lowercased input can match them; "salerecord2" and
// "sales" share 263, and the numbers are not in order.
constexpr DataTypeName kDataTypes[] = {
    {"plu", 0},
    {"unit", 1},
    {"department", 2},
    {"hotkey", 3},
    {"group", 4},
    {"discount", 5},
    {"tare", 10},
    {"note1", 12},
    {"note2", 13},
    {"note3", 14},
    {"options", 16},
    {"barcode", 17},
    {"header", 19},
    {"footer", 20},
    {"advertisement", 21},
    {"labeladvertisement", 24},
    {"nutritionelement", 26},
    {"nutritioninfo", 27},
    {"note4", 28},
    {"label32", 32},
    {"label33", 33},
    {"labeldesign", 34},
    {"label35", 35},
    {"label50", 50},
    {"timefix", 37},
    {"untied", 38},
    {"shelfmap", 39},
    {"shelfplumap", 40},
    {"eslfirmware", 41},
    {"bsfirmware", 48},
    {"htfirmware", 49},
    {"json", 51},
    {"event", 52},
    {"esllayerchanged", 53},
    {"democommand", 54},
    {"picking", 55},
    {"pickingfinish", 56},
    {"pickingcancel", 57},
    {"learn", 64},
    {"learndata", 65},
    {"eslindicator", 66},
    {"esllight", 70},
    {"clerk", 112},
    {"speedcode", 113},
    {"salerecord", 114},
    {"hotsale", 115},
    {"changeprotocol", 148},
    {"webservice", 149},
    {"log", 150},
    {"command", 151},
    {"sms", 152},
    {"rawdata", 153},
    {"message1", 261},
    {"salerecord2", 263},
    {"sales", 263},  // sale records that are marked uploaded once fetched
    {"plureport", 264},
    {"groupreport", 265},
    {"departmentreport", 266},
    {"tracestatus", 288},
    {"tracemap", 289},
    {"tracedata", 290},
    {"image", 4101},
    {"time", 8193},
    {"font", 8194},
    {"firmware", 8195},
    {"param1", 8196},
    {"param2", 8197},
    {"param3", 8198},
    {"tkprnfirmware", 8199},
    {"tkfirmware", 8200},
    {"adfirmware", 8201},
};

}  // namespace

// A data type by name (any case) or by decimal number.
bool ParseDataType(const std::string& text, int32_t& out) {
  // Names are tried first, then plain digits: no sign, at most nine so std::stoi cannot overflow.
  // Example: "PLU" gives 0 and "4101" gives 4101, while "-1" and "" are refused; a number absent
  // from the table is still accepted.
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& d : kDataTypes)
    if (lower == d.name) {
      out = d.type;
      return true;
    }
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  out = std::stoi(text);
  return true;
}

// Sorted by name, so a reader finds a table where the alphabet puts it.
std::string DataTypeList() {
  // Sorts pointers into the table instead of copying it. Example output begins "data types (name
  // or number): adfirmware=8201 advertisement=21".
  std::vector<const DataTypeName*> sorted;
  for (const auto& d : kDataTypes) sorted.push_back(&d);
  std::sort(sorted.begin(), sorted.end(),
            [](const DataTypeName* a, const DataTypeName* b) { return std::string_view(a->name) < b->name; });
  std::string s = "data types (name or number):";
  for (const DataTypeName* d : sorted) s += std::string(" ") + d->name + "=" + std::to_string(d->type);
  return s;
}


// Uses the same macro list as CodeText, but #name turns each entry's first field into its symbolic
// name.
std::string CodeName(uint32_t code) {
  switch (code) {
#define VEMKA_NAME_CASE_(name, value, text) \
  case value:                               \
    return #name;
    VKSDK_RESULT_CODES(VEMKA_NAME_CASE_)
#undef VEMKA_NAME_CASE_
    case 0xFFFFFFFFu:
      return "NO_RESULT";
    default:
      return "UNKNOWN";
  }
}

// Splits at the last '?': "plu.txt?65001" gives "plu.txt" here and "65001" from CodePagePart; with
// no '?' the whole argument is the file.
std::string FilePart(const std::string& arg) {
  const size_t q = arg.rfind('?');
  return q == std::string::npos ? arg : arg.substr(0, q);
}

// Empty when there is no '?', and also when the argument ends in '?'.
std::string CodePagePart(const std::string& arg) {
  const size_t q = arg.rfind('?');
  return q == std::string::npos ? std::string() : arg.substr(q + 1);
}

// Steady-clock seconds, so only differences between two calls are meaningful.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Rounds to the nearest second and clamps negatives to 0; for example 3725.4 gives "1:02:05" and
// 65 gives "1:05".
std::string Duration(double seconds) {
  const long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  if (s >= 3600) return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

// Decides once whether output goes to a terminal, and starts the clock used for the rate and the
// task's duration.
Progress::Progress() : tty(StderrIsTerminal()), started(Now()) {}

// On a terminal a bar redrawn in place (at most ten times a second, and at
// the end); otherwise a line per twentieth. The final code on its own line.
void VEMKA_CALL OnProgress(uint32_t code, uint32_t index, uint32_t total, void* user) {
  auto* p = static_cast<Progress*>(user);
  // done and total are stored before the quiet check, so RunTask's result has them even when
  // nothing is shown.
  if (code == VKSDK_PROGRESS) {
    p->done = index;
    p->total = total;
    if (Output().quiet) return;
    // A twentieth of the total, at least 1: total 1000 prints every 50 rows, total 7 every row.
    const uint32_t step = total / 20 ? total / 20 : 1;
    if (p->tty) {
      const double now = Now();
      // Skips a repeat of the last index and redraws at most every 0.1 s, except that the last
      // index is always drawn.
      if (index == p->lastShown || (index != total && now - p->lastDrawn < 0.1)) return;
      const int width = 30;
      // Example: index 250 of 1000 with width 30 gives 7 '#' and 23 '.'; min keeps an index past
      // the total from overfilling, and the 64-bit product keeps index times 30 from overflowing.
      const int filled = total ? static_cast<int>(static_cast<uint64_t>(std::min(index, total)) * width / total) : 0;
      const double elapsed = now - p->started;
      std::string line = fmt::format("\r[{}{}] {}/{} rows", std::string(filled, '#'), std::string(width - filled, '.'),
                                     index, total);
      if (elapsed > 0 && index > 0) {
        const double rate = index / elapsed;
        line += fmt::format("  {:.0f} rows/s", rate);
        if (total > index) line += "  " + Duration((total - index) / rate) + " left";
      }
      // \r returns to column 0, and ESC[K clears whatever a longer earlier line left behind.
      std::fprintf(stderr, "%s\x1b[K", line.c_str());
      p->lastDrawn = now;
    } else {
      if (index == p->lastShown || (index % step != 0 && index != total)) return;
      std::fprintf(stderr, "progress %u/%u\n", index, total);
    }
    p->lastShown = index;
    return;
  }
  p->finalCode = code;
  p->done = index;
  p->total = total;
  if (Output().quiet) return;
  // The bar is ended with a newline only when something was shown; lastShown of 0xFFFFFFFF is
  // taken as nothing shown.
  if (p->tty && p->lastShown != 0xFFFFFFFFu) std::fprintf(stderr, "\n");
  std::fprintf(stderr, "result: %s (%u/%u)\n", CodeText(code).c_str(), index, total);
}

// p lives on this stack frame and the SDK gets its address, so the wait must come before p's
// fields are read and before the function returns; the file name is passed as UTF-16.
TaskResult RunTask(uint32_t addr, uint32_t port, uint32_t protocolType, uint32_t procType, int32_t dataType,
                   int32_t dataID, const std::string& file) {
  Progress p;
  VemkaSDK_Initialize(nullptr);
  std::u16string wfile = ToUtf16(file);
  VKSDK_TASK h = VemkaSDK_ExecTaskEx(addr, port, protocolType, procType, dataType, dataID, wfile.c_str(),
                                     &OnProgress, &p);
  VemkaSDK_WaitForTask(h);
  TaskResult r;
  r.code = p.finalCode;
  r.done = p.done;
  r.total = p.total;
  r.seconds = Now() - p.started;
  return r;
}

// Every code other than VKSDK_OK, including no result, gives exit status 1.
int ExitStatus(uint32_t code) { return code == VKSDK_OK ? 0 : 1; }

}  // namespace vemka
