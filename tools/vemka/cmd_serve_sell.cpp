// vemka serve sell: answers selling scales that ask for price data, from a
// PLU text table (UTF-8, TAB-separated, first line the field names). An
// item request gets the row with that ID, a department request every row
// with that DepartmentID; an unknown number gets no answer. Runs until
// interrupted (Ctrl-C).
//
//   vemka serve sell --port 6000 --plu plu.txt
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <functional>
#include <thread>
#include <vector>

#include "host_util.h"
#include "output.h"

namespace vemka {

namespace {

// Rows are kept as raw lines and split again at each request; a column index stays -1 when the
// header has no such name, and -1 makes Answer return nothing.
struct PluTable {
  std::string header;
  std::vector<std::string> rows;
  int idColumn = -1, departmentColumn = -1;
};

// Splits on TAB with getline, so an empty cell between two tabs is kept, a trailing tab adds no
// last empty cell, and an empty line gives no cells.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string cell;
  while (std::getline(ss, cell, '\t')) out.push_back(cell);
  return out;
}

// Compares byte by byte ignoring ASCII case, so "id" and "Id" both match "ID".
bool SameName(std::string a, std::string b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The first non-empty line becomes the header and fixes both column indices, and every later
// non-empty line is a row; with a repeated header name the last cell wins. Fails only when the
// file cannot be opened or has no ID column; DepartmentID may be missing.
bool LoadTable(const std::string& path, PluTable& t) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // Removing the CR lets files with CRLF line ends load like LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The three-byte mark is removed from the start of any line, not only the first.
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (line.empty()) continue;
    if (t.header.empty()) {
      t.header = line;
      const auto names = Cells(line);
      for (size_t i = 0; i < names.size(); ++i) {
        if (SameName(names[i], "ID")) t.idColumn = static_cast<int>(i);
        if (SameName(names[i], "DepartmentID")) t.departmentColumn = static_cast<int>(i);
      }
    } else {
      t.rows.push_back(line);
    }
  }
  return t.idColumn >= 0;
}

// The rows whose cell in `column` is the number `id`.
std::string Answer(const PluTable& t, int column, int32_t id, bool first) {
  std::string text;
  if (column < 0) return text;
  for (const std::string& row : t.rows) {
    const auto cells = Cells(row);
    // Rows with fewer cells than the column index are skipped instead of indexed past their end.
    if (static_cast<size_t>(column) >= cells.size()) continue;
    // std::stol throws on a cell with no leading number or out of range, which counts as no match;
    // a numeric prefix such as "12 kg" parses as 12.
    try {
      if (std::stol(cells[static_cast<size_t>(column)]) != id) continue;
    } catch (...) {
      continue;
    }
    text += row + "\n";
    // Item requests stop at the first match; department requests collect every matching row.
    if (first) break;
  }
  // The header is added only when a row matched, so an empty result means no answer. Example:
  // header "ID\tName", rows "7\tApple" and "8\tPear", id 8 gives "ID\tName\n8\tPear\n".
  return text.empty() ? text : t.header + "\n" + text;
}

PluTable g_table;
std::atomic<bool> g_stop{false};

// Any type other than ostSinglePLU is treated as a department request; with no DepartmentID column
// those always print "not in the table". Returns 1 in every case.
VKSDK_BOOL VEMKA_CALL OnSell(void*, uintptr_t handle, uint32_t type, int32_t id) {
  const bool item = type == ostSinglePLU;
  const std::string text = Answer(g_table, item ? g_table.idColumn : g_table.departmentColumn, id, item);
  const char* kind = item ? "item" : "department";
  if (text.empty()) {
    std::printf("%s %d: not in the table\n", kind, id);
  } else {
    // The SDK takes the reply as UTF-16, converted from the table's UTF-8.
    const std::u16string t = ToUtf16(text);
    const bool ok = VemkaSDK_PostOnlineSellDataW(handle, t.c_str()) != 0;
    std::printf("%s %d: %s\n", kind, id, ok ? "answered" : "not acknowledged");
  }
  std::fflush(stdout);
  return 1;
}

struct ServeArgs {
  uint32_t port = 0;
  std::string plu;
};

// The table is loaded before the SDK is touched: exit 2 for an unusable table, 1 when the port
// cannot be opened.
int RunServeSell(const ServeArgs& a) {
  if (!LoadTable(a.plu, g_table)) {
    Error("cannot read a PLU table with an ID column: {}", a.plu);
    return 2;
  }
  VemkaSDK_Initialize(nullptr);
  if (!VemkaSDK_OnlineSell(nullptr, 1, &OnSell, a.port)) {
    Error("cannot listen on UDP port {}", a.port);
    return 1;
  }
  // The handlers only set the atomic flag; the loop below polls it every 100 ms, then the same
  // call with 0 and a null callback stops the service.
  std::signal(SIGINT, [](int) { g_stop = true; });
  std::signal(SIGTERM, [](int) { g_stop = true; });
  std::printf("serving %zu PLUs on UDP port %u (Ctrl-C stops)\n", g_table.rows.size(), a.port);
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  VemkaSDK_OnlineSell(nullptr, 0, nullptr, 0);
  return 0;
}

}  // namespace

// Adds "sell" to the serve command; choosing it sets `action`.
void AddServeSellCommand(CLI::App& serve, std::function<int()>& action) {
  // Static so the option storage outlives this function: CLI11 fills it while parsing and the
  // action reads it later.
  static ServeArgs args;
  auto* sell = serve.add_subcommand("sell", "answer price requests of selling scales from a PLU text table");
  sell->add_option("--port", args.port, "UDP port to listen on")->required()->check(CLI::Range(1, 65535));
  sell->add_option("--plu", args.plu, "PLU text table (UTF-8, TAB-separated, field names first)")->required();
  sell->callback([&action] { action = [] { return RunServeSell(args); }; });
}

}  // namespace vemka
