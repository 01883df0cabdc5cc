// The vemka host's scan and info commands, run as a program against
// simulated scales on this process's loopback range.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sim/hecr_sales.h"
#include "sim/sim_device.h"
#include "sim/tsecr/tsecr_service.h"
#include "support/hecr_scale.h"
#include "support/loopback.h"
#include "support/sdk_loader.h"

namespace {

namespace fs = std::filesystem;
using namespace vemkasim;
using vk::test::LoopbackAddr;

// Status stays -1 unless the command ran and exited normally; out gets only what the command wrote
// to stdout.
struct CliRun {
  int status = -1;
  std::string out;
};

// Runs vemka with short time-outs from a private INI; stdout only.
CliRun Vemka(const std::string& args) {
  // Static, so every call in the process shares one temporary directory and the INI below is
  // written only on the first call.
  static const fs::path dir = vktest::TempDir();
  static const fs::path ini = [] {
    fs::path p = dir / "vemka.ini";
    std::FILE* f = std::fopen(p.c_str(), "w");
    const std::string text = vktest::DefaultIni(dir / "debug");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return p;
  }();
  // The INI path reaches the command through VEMKASDK_INI for this one run; paths are
  // single-quoted for the shell, and stderr is dropped so out holds stdout alone.
  const std::string cmd = "VEMKASDK_INI='" + ini.string() + "' '" VEMKA_BINARY_DIR "/tools/vemka' " + args +
                          " 2>/dev/null";
  CliRun r;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  // A command ended by a signal reports -1, the same as a failed popen.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(VemkaCli, ScanListsEveryDeviceOfTheSegment) {
  HecrInfo h;
  h.model = "HS10";
  h.serial = 11;
  h.version = 0x7000;
  PecrInfo p;
  p.name = "PS20";
  p.serial = 22;
  p.version = 0x0105;
  TSecrInfo t;
  t.name = "TS-Touch";
  t.serialText = "SN00000033";
  t.versionText = "2.1.0.7";
  SimNetwork net;
  net.AddHecr(LoopbackAddr(2), h);
  net.AddPecr(LoopbackAddr(3), p);
  net.AddTSecr(LoopbackAddr(4), t);
  net.Start();

  const CliRun r = Vemka("scan " + vk::test::LoopbackScanAddr());
  EXPECT_EQ(r.status, 0);
  // Builds one expected row with the scan's column widths; e.g. family Hecr is padded to six
  // characters and port 5002 is left-aligned in six.
  auto row = [](const char* family, const std::string& addr, int port, const char* name, int id,
                const char* version) {
    char buf[160];
    std::snprintf(buf, sizeof(buf), "%-6s %-15s %-6d %-16s %-10d %s\n", family, addr.c_str(), port, name, id, version);
    return std::string(buf);
  };
  EXPECT_NE(r.out.find("Family Address"), std::string::npos) << r.out;
  // The rows are joined, so the find below matches only when the three devices come out adjacent
  // and in this order, each with its family's port.
  const std::string rows = row("Hecr", LoopbackAddr(2), 5002, "HS10", 11, "0x7000") +
                           row("Pecr", LoopbackAddr(3), 5001, "PS20", 22, "0x0105") +
                           row("TSecr", LoopbackAddr(4), 5003, "TS-Touch", 33, "2.1.0.7");
  EXPECT_NE(r.out.find(rows), std::string::npos) << r.out;
}

TEST(VemkaCli, InfoShowsEveryField) {
  HecrInfo h;
  h.model = "HS10";
  h.serial = 12345678;
  h.version = 0x7000;
  h.classLetter = 'A';
  h.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  h.pluCapacity = 4000;
  SimNetwork net;
  net.AddHecr(LoopbackAddr(2), h);
  net.Start(false);

  const CliRun r = Vemka("info " + LoopbackAddr(2));
  EXPECT_EQ(r.status, 0);
  // Version 0x7000 must also show as its decimal value 28672, and class letter A as its character
  // code 65.
  for (const std::string& line :
       {std::string("ProtocolType      2 (Hecr)\n"), "Addr              " + LoopbackAddr(2) + "\n", std::string("Port              5002\n"),
        std::string("Name              HS10\n"), std::string("ID                12345678\n"),
        std::string("Version           28672 (0x7000)\n"), std::string("PLUStorage        4000\n"),
        std::string("DefaultProtocol   \"A\" (65)\n"), std::string("MacAddr           00 1A 2B 3C 4D 5E\n"),
        std::string("PrnStartDate      2024-01-02 03:04:05\n"), std::string("SmallM3CPU        0\n")})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;

  // An address with no scale must end with status 1, and an address that does not parse with
  // status 2.
  EXPECT_EQ(Vemka("info 127.1.0.9 --tries 1").status, 1);
  EXPECT_EQ(Vemka("info not-an-address").status, 2);
}

}  // namespace

namespace {

// The table commands take every table by name: units go down and come back.
TEST(VemkaCli, TablesByNameGoDownAndComeBack) {
  vktest::HecrScale scale;
  const fs::path file = vktest::WriteFile("cli_units.txt", "ID\tDescription\r\n4\tkg\r\n");
  const fs::path back = vktest::TempDir() / "cli_units_back.txt";
  // The table is named unit going down and UNIT coming back, so the command matches the name in
  // either case.
  EXPECT_EQ(Vemka("download " + scale.Addr() + " unit '" + file.string() + "'").status, 0);
  EXPECT_EQ(Vemka("upload " + scale.Addr() + " UNIT '" + back.string() + "'").status, 0);
  const auto lines = vktest::Lines(back);
  // The uploaded file has 26 lines, more than the one row sent, and the sent row comes back as the
  // line at index 5.
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[5], "4\tkg");
}

// Sale records come up from a TSecr scale once: the upload marks what it
// fetched, so the next one finds none (and writes an empty file: the
// header line comes with the rows).
TEST(VemkaCli, SalesComeUpFromATSecrScaleOnce) {
  TSecrInfo info;
  info.versionText = "3.0.2.16";
  SimTSecrScale scale(vk::test::LoopbackAddr(60), info);
  scale.Start();
  // Sale records in the TSecr simulator are rows of LabelPrintRecordTb, added here through SQL.
  for (int i = 1; i <= 3; ++i)
    scale.Service().Sql("insert into LabelPrintRecordTb(ReceiptNo, TotalPrice) values('R" + std::to_string(i) +
                        "', " + std::to_string(i) + ".5)");
  const fs::path out = vktest::TempDir() / "cli_sales.txt";
  const std::string upload = "upload " + vk::test::LoopbackAddr(60) + " sales '" + out.string() + "'";
  ASSERT_EQ(Vemka(upload).status, 0);
  // Three inserted records give a header line plus three rows; the second upload finds none and
  // its file is empty.
  EXPECT_EQ(vktest::Lines(out).size(), 4u);
  ASSERT_EQ(Vemka(upload).status, 0);
  EXPECT_EQ(vktest::Lines(out).size(), 0u);
}

// A Hecr scale's sale records come up once: the upload confirms what it
// wrote, the scale drops it, and the next upload finds none.
TEST(VemkaCli, SalesComeUpFromAHecrScaleOnce) {
  vktest::HecrScale scale;
  SimHecrSales sales(scale.Device());
  std::vector<Bytes> records;
  for (uint32_t i = 0; i < 10000; ++i) {
    // Each record is zeroed, starts with D and carries its index as a four-byte big-endian number
    // from byte 5.
    Bytes r(kHecrSaleRecordSize, 0);
    r[0] = 'D';
    PutBE(r, 5, i, 4);
    records.push_back(r);
  }
  sales.AddSaleRecords(records);
  const fs::path out = vktest::TempDir() / "cli_hecr_sales.txt";
  const std::string upload = "upload " + scale.Addr() + " sales '" + out.string() + "'";
  ASSERT_EQ(Vemka(upload).status, 0);
  const auto lines = vktest::Lines(out);
  // A header plus 10000 rows; the last row's third cell is the last index, 9999.
  ASSERT_EQ(lines.size(), 10001u);
  EXPECT_EQ(vktest::Cells(lines[10000])[2], "9999");
  EXPECT_EQ(sales.SaleRecordCount(), 0u);
  ASSERT_EQ(Vemka(upload).status, 0);
  // Unlike the TSecr case, a Hecr upload that finds no records still writes the header line.
  EXPECT_EQ(vktest::Lines(out).size(), 1u);
}

}  // namespace
