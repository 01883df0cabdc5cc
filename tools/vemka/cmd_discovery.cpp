/*
 * Provides the scan and info subcommands. Each parses a dotted IPv4 address, asks the SDK for
 * device records and prints them. Scan asks for up to 256 records from an address or a segment;
 * info asks for one record. Output is either a fixed-width table or "Name value" lines on stdout,
 * or a single JSON object. The helpers turn raw record fields into text: family names from the
 * protocol type, dotted addresses, zero-terminated fields, hexadecimal bytes, versions and day
 * counts. The options sit in shared_ptrs held by both the parse callback and the action it
 * installs, so they stay alive until main runs the action after parsing.
 */
#include "cmd_discovery.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host_util.h"
#include "output.h"
#include "vemkasdk.h"

namespace vemka {

namespace {

// Both the size of the record vector and the capacity handed to the SDK. PrintScan reads only the
// first n records the call reports.
constexpr int32_t kScanCapacity = 256;

// Maps the record's ProtocolType to a family name; 0 and any unknown number give "none".
const char* FamilyName(uint32_t protocolType) {
  switch (protocolType) {
    case 1: return "Pecr";
    case 2: return "Hecr";
    case 3: return "TSecr";
    default: return "none";
  }
}

std::string Dotted(uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
         "." + std::to_string(a & 0xFF);
}

// Text of a zero-filled 8-bit field (the SDK's ANSI code page).
std::string FieldText(const char* p, size_t size) {
  // Stops at the first zero byte or at the field's size, so a field filled to the end with no
  // terminator still gives size characters.
  size_t n = 0;
  while (n < size && p[n] != 0) ++n;
  return std::string(p, n);
}

// Bytes become uppercase two-digit hex separated by single spaces: {0x0A, 0xFF} gives "0A FF", and
// an empty field gives "". buf holds " XX" plus the terminator.
std::string Hex(const uint8_t* p, size_t size) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(buf, sizeof(buf), i ? " %02X" : "%02X", p[i]);
    out += buf;
  }
  return out;
}

// TSecr versions are four dotted numbers packed into bytes; the others are
// firmware numbers best read in hexadecimal.
std::string VersionText(uint32_t protocolType, uint32_t version) {
  if (protocolType == 3) return Dotted(version);
  char buf[16];
  std::snprintf(buf, sizeof(buf), "0x%04X", version);
  return buf;
}

// Days since 1899-12-30 with the time of day as fraction.
std::string DateTimeText(double days) {
  // Zero is taken as not set; it and non-finite or out-of-range values all print "-".
  if (days == 0 || !std::isfinite(days) || days < -693593 || days > 2958466) return "-";
  int64_t whole = static_cast<int64_t>(std::floor(days));
  // The fraction is rounded to whole seconds. A value that rounds up to 86400 is carried into the
  // next day, so the clock never shows 24:00:00.
  int64_t secs = std::llround((days - static_cast<double>(whole)) * 86400.0);
  if (secs >= 86400) ++whole, secs -= 86400;
  // Civil date from a day count (days since 1970-01-01 after the shift).
  int64_t z = whole - 25569 + 719468;
  // Floors the division for negative z, so days before the origin fall into the right 400-year
  // era.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March: values 0 to 9 are March to December, and 10 and 11 are January
  // and February. The next line adds a year to those two, because they belong to the following
  // civil year.
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  char buf[128];
  std::snprintf(buf, sizeof(buf), "%04" PRId64 "-%02" PRId64 "-%02" PRId64 " %02" PRId64 ":%02" PRId64 ":%02" PRId64,
                y, m, d, secs / 3600, secs / 60 % 60, secs % 60);
  return buf;
}

// A printable ASCII letter is shown quoted with its code, so 65 gives "\"A\" (65)". 0 gives "0"
// and any other value its number.
std::string LetterText(uint8_t c) {
  if (c == 0) return "0";
  if (c >= 0x21 && c < 0x7F) return std::string("\"") + static_cast<char>(c) + "\" (" + std::to_string(c) + ")";
  return std::to_string(c);
}

// What a wait is bounded by, for the note before it.
std::string WaitText(int32_t timeOut) {
  // Negative timeouts are handed to the SDK, which then uses its INI setting; the note names that
  // instead of a number.
  return timeOut < 0 ? std::string("the INI's GetDeviceTimeOut") : std::to_string(timeOut) + " ms";
}

// The caller passes n already clamped to 0 or more, so an SDK error prints an empty table or a
// count of 0.
void PrintScan(const std::vector<TVKSDKDeviceInfo>& infos, int32_t n) {
  if (Output().json) {
    std::vector<std::string> devices;
    for (int32_t i = 0; i < n; ++i) {
      const TVKSDKDeviceInfo& d = infos[static_cast<size_t>(i)];
      const uint32_t protocolType = d.ProtocolType, addr = d.Addr, port = d.Port, id = d.ID, version = d.Version;
      devices.push_back(JsonObject()
                            .Str("family", FamilyName(protocolType))
                            .Num("protocolType", protocolType)
                            .Str("address", Dotted(addr))
                            .Num("port", port)
                            .Str("name", FieldText(d.Name, sizeof(d.Name)))
                            .Num("id", id)
                            .Str("version", VersionText(protocolType, version))
                            .Text());
    }
    PrintJson(JsonObject().Str("command", "scan").Num("count", n).Raw("devices", JsonArray(devices)).Text());
    return;
  }
  std::printf("%-6s %-15s %-6s %-16s %-10s %s\n", "Family", "Address", "Port", "Name", "ID", "Version");
  for (int32_t i = 0; i < n; ++i) {
    const TVKSDKDeviceInfo& d = infos[static_cast<size_t>(i)];
    const uint32_t protocolType = d.ProtocolType, addr = d.Addr, port = d.Port, id = d.ID, version = d.Version;
    std::printf("%-6s %-15s %-6u %-16s %-10u %s\n", FamilyName(protocolType), Dotted(addr).c_str(), port,
                FieldText(d.Name, sizeof(d.Name)).c_str(), id, VersionText(protocolType, version).c_str());
  }
  // The count goes to stderr, so stdout carries only the table.
  if (!Output().quiet) std::fprintf(stderr, "%d device%s found\n", n, n == 1 ? "" : "s");
}

// Every field of the record: as "Name  value" lines for people, or as one
// JSON object (numbers as numbers, with the readable form of a few beside).
void PrintInfo(const TVKSDKDeviceInfo& d) {
  JsonObject json;
  json.Str("command", "info").Bool("found", true);
  const bool asJson = Output().json;
  auto line = [&](const char* name, const std::string& value) {
    if (asJson) {
      // "2 (Hecr)": the number, and the text in brackets under its own key.
      const size_t sp = value.find(" (");
      const std::string head = value.substr(0, sp);
      // The free-text fields stay text even when they hold only digits.
      const bool freeText = std::string_view(name) == "Name" || std::string_view(name) == "CPUType" ||
                            std::string_view(name) == "AIName";
      // Only plain digit strings of at most 18 digits become JSON numbers, so they fit in a 64-bit
      // integer. Hex-byte lines ("0A FF"), "0x…" values and "-" dates stay strings.
      const bool numeric = !freeText && !head.empty() &&
                           head.find_first_not_of("0123456789") == std::string::npos && head.size() < 19;
      if (numeric) {
        json.Raw(name, head);
        if (sp != std::string::npos && value.back() == ')')
          json.Str((std::string(name) + "Text").c_str(), value.substr(sp + 2, value.size() - sp - 3));
      } else {
        json.Str(name, value);
      }
      return;
    }
    std::printf("%-17s %s\n", name, value.c_str());
  };
  auto num = [](uint64_t v) { return std::to_string(v); };
  const uint32_t protocolType = d.ProtocolType;
  line("ProtocolType", num(protocolType) + " (" + FamilyName(protocolType) + ")");
  line("Addr", Dotted(d.Addr));
  line("Port", num(d.Port));
  line("Name", FieldText(d.Name, sizeof(d.Name)));
  line("ID", num(d.ID));
  line("Version", num(d.Version) + " (" + VersionText(protocolType, d.Version) + ")");
  line("Country", num(d.Country));
  line("DepartmentID", num(d.DepartmentID));
  line("KeyType", num(d.KeyType));
  line("PrinterDot", num(d.PrinterDot));
  line("PrnStartDate", DateTimeText(d.PrnStartDate));
  line("LabelPage", num(d.LabelPage));
  line("PrinterNo", num(d.PrinterNo));
  line("PLUStorage", num(d.PLUStorage));
  line("HotKeyCount", num(d.HotKeyCount));
  line("NutritionStorage", num(d.NutritionStorage));
  line("DiscountStorage", num(d.DiscountStorage));
  line("Note1Storage", num(d.Note1Storage));
  line("Note2Storage", num(d.Note2Storage));
  line("Note3Storage", num(d.Note3Storage));
  line("Note4Storage", num(d.Note4Storage));
  line("FirmwareVersion", Hex(d.FirmwareVersion, sizeof(d.FirmwareVersion)));
  line("DefaultProtocol", LetterText(d.DefaultProtocol));
  line("LFCodeLen", num(d.LFCodeLen));
  line("DeviceId", Hex(d.DeviceId, sizeof(d.DeviceId)));
  line("StockId", Hex(d.StockId, sizeof(d.StockId)));
  line("FontAreaBad", num(d.FontAreaBad));
  line("DataAreaBad", num(d.DataAreaBad));
  // BuildDate is shown as eight hex digits; 16 bytes hold "0x", the digits and the terminator.
  char build[16];
  std::snprintf(build, sizeof(build), "0x%08X", static_cast<unsigned>(d.BuildDate));
  line("BuildDate", build);
  line("DisplayType", num(d.DisplayType));
  line("NickId", Hex(d.NickId, sizeof(d.NickId)));
  line("IsBusy", num(d.IsBusy));
  line("IsHangScale", num(d.IsHangScale));
  line("MacAddr", Hex(d.MacAddr, sizeof(d.MacAddr)));
  line("SDCardErrFlag", num(d.SDCardErrFlag));
  line("CPUType", FieldText(d.CPUType, sizeof(d.CPUType)));
  line("CPUID", Hex(d.CPUID, sizeof(d.CPUID)));
  line("CPUIDLen", num(d.CPUIDLen));
  line("TouchFlag", num(d.TouchFlag));
  line("AIName", FieldText(d.AIName, sizeof(d.AIName)));
  line("AIID", num(d.AIID));
  line("SmallM3CPU", num(d.SmallM3CPU));
  // In JSON mode the lines above only fill the object, which is printed once here.
  if (asJson) PrintJson(json.Text());
}

// Shared by scan and info. Port 5002 is the default; timeOut and tries at -1 leave the choice to
// the SDK's INI settings.
struct Options {
  std::string address;
  uint32_t protocol = 0;
  uint32_t port = 5002;
  int32_t timeOut = -1;
  int32_t tries = -1;
};

}  // namespace

void AddDiscoveryCommands(CLI::App& app, std::function<int()>& action) {
  auto scanOpts = std::make_shared<Options>();
  auto* scan = app.add_subcommand("scan", "list the devices at an address or on a segment (a.b.c.255)");
  scan->add_option("address", scanOpts->address, "device or segment address (dotted IPv4)")->required();
  scan->add_option("--protocol", scanOpts->protocol, "0 every family, 1 Pecr, 2 Hecr, 3 TSecr")->capture_default_str();
  scan->add_option("--timeout", scanOpts->timeOut, "ms to wait for answers (-1: the INI's GetDeviceTimeOut)")
      ->capture_default_str();
  scan->callback([scanOpts, &action] {
    action = [scanOpts] {
      uint32_t addr = 0;
      if (!ParseAddress(scanOpts->address, addr)) {
        Error("not an IPv4 address: {}", scanOpts->address);
        return kExitUsage;
      }
      Note("waiting for devices at {} to answer (up to {})", scanOpts->address, WaitText(scanOpts->timeOut));
      // A negative count from the SDK is shown as no devices; the exit status is 0 only when at
      // least one device answered.
      std::vector<TVKSDKDeviceInfo> infos(kScanCapacity);
      const int32_t n = VemkaSDK_GetNetworkSectionDevicesInfoEx(addr, 0, scanOpts->protocol, infos.data(),
                                                                kScanCapacity, scanOpts->timeOut);
      PrintScan(infos, n < 0 ? 0 : n);
      return n > 0 ? 0 : kExitFailed;
    };
  });

  auto infoOpts = std::make_shared<Options>();
  auto* info = app.add_subcommand("info", "show every field of one device's information record");
  info->add_option("address", infoOpts->address, "device address (dotted IPv4)")->required();
  info->add_option("--protocol", infoOpts->protocol, "0 detect, 1 Pecr, 2 Hecr, 3 TSecr")->capture_default_str();
  info->add_option("--port", infoOpts->port, "device port")->capture_default_str();
  info->add_option("--timeout", infoOpts->timeOut, "ms per attempt (-1: the INI's GetDeviceTimeOut)")
      ->capture_default_str();
  info->add_option("--tries", infoOpts->tries, "attempts (-1: the INI's GetDeviceTryCount)")->capture_default_str();
  info->callback([infoOpts, &action] {
    action = [infoOpts] {
      uint32_t addr = 0;
      if (!ParseAddress(infoOpts->address, addr)) {
        Error("not an IPv4 address: {}", infoOpts->address);
        return kExitUsage;
      }
      Note("waiting for the device at {}:{} to answer (up to {} per attempt)", infoOpts->address, infoOpts->port,
           WaitText(infoOpts->timeOut));
      // Zero-initialised, so a ProtocolType still at 0 after the call is read as no answer.
      TVKSDKDeviceInfo record{};
      VemkaSDK_GetDeviceInfoEx(&record, addr, infoOpts->port, infoOpts->protocol, infoOpts->timeOut,
                               infoOpts->tries);
      if (record.ProtocolType == 0) {
        Error("no device answered at {}", infoOpts->address);
        if (Output().json)
          PrintJson(JsonObject().Str("command", "info").Str("address", infoOpts->address).Bool("found", false).Text());
        return kExitFailed;
      }
      PrintInfo(record);
      return 0;
    };
  });
}

}  // namespace vemka
