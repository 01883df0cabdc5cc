// vemka-sim: runs simulated scales on loopback addresses until interrupted
// (or for --duration seconds), printing every datagram they receive and send
// and every request their TSecr services take.
//
//   vemka-sim --hecr 127.0.0.2 --pecr 127.0.0.3 --tsecr 127.0.0.4
//   vemka-sim --tsecr-tcp 127.0.0.5 --tsecr-fault stall
//   vemka-sim --pecr 127.0.0.3 --pecr-record 128 --dotcount 3
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/hecr_sales.h"
#include "sim/hecr_tables.h"
#include "sim/pecr_tables.h"
#include "sim/sim_device.h"
#include "sim/sim_relay.h"
#include "sim/tsecr/tsecr_service.h"

namespace {

// Set only by OnSignal and read by the wait loop near the end of main, which checks it every 50
// ms; it is atomic because the handler and the loop both touch it.
std::atomic<bool> gStop{false};
// Only raises the flag. Stopping the scales, services and relay happens in main once the wait loop
// sees it.
extern "C" void OnSignal(int) { gStop = true; }

}  // namespace

int main(int argc, char** argv) {
  using namespace vemkasim;
  CLI::App app{"Simulated scales on loopback addresses"};
  std::vector<std::string> hecrAddrs, pecrAddrs, tsecrAddrs, tsecrTcpAddrs;
  std::string name;
  // Every scale of every family gets this same number. TSecr scales get it as eight zero-padded
  // digits, so 42 becomes "00000042".
  uint32_t serial = 12345678;
  std::string version;
  std::string tsecrVersion = "1.2.3.4";
  uint16_t servicePort = 0;
  // "none" and any text other than short, zero or nonzero leave the Pecr scales on M3Answer::None.
  std::string m3 = "none";
  double duration = 0;
  bool noScan = false, quiet = false;
  bool noTables = false;
  int saleRecords = 0;
  // 0 means not named: HecrInfo keeps its own code page.
  uint32_t codePage = 0;
  // -1 here, and in hotkeys, touch and dotCount, means not named. Only values of 0 or more are
  // copied into the info or the tables.
  int lfCodeLen = -1;
  int hotkeys = -1;
  int touch = -1;
  // 128 changes PecrInfo's power field; 64 leaves the PecrInfo default.
  int pecrRecord = 64;
  int dotCount = -1;
  // Filled by --silent, --drop, --delay, --twice, --extra-copies and --corrupt*. It is handed to
  // every device in net once all of them exist; the TSecr services take only the --tsecr-fault
  // settings.
  Faults faults;

  app.add_option("--hecr", hecrAddrs, "Address of a Hecr scale (repeatable)");
  app.add_option("--pecr", pecrAddrs, "Address of a Pecr scale (repeatable)");
  app.add_option("--tsecr", tsecrAddrs, "Address of a TSecr scale served over HTTP (repeatable)");
  app.add_option("--tsecr-tcp", tsecrTcpAddrs, "Address of a TSecr scale served over the framed TCP link (repeatable)");
  std::string tsecrFault = "none";
  // Its keys must match the IsMember list of --tsecr-fault below. A parsed name with no key here
  // would make .at throw, and the setup block would then exit with status 2.
  const std::map<std::string, TSecrFault> kTSecrFaults = {
      {"none", TSecrFault::None},        {"fail", TSecrFault::Fail},
      {"500", TSecrFault::Http500},      {"close", TSecrFault::Close},
      {"stall", TSecrFault::Stall},      {"malformed", TSecrFault::Malformed},
      {"badpacket", TSecrFault::BadPacket}, {"length-1", TSecrFault::LengthMinusOne},
      {"length-huge", TSecrFault::LengthHuge},
  };
  // -1 applies the fault to every request; a count of N applies it to only the first N.
  int tsecrFaultCount = -1;
  app.add_option("--tsecr-fault", tsecrFault, "How TSecr services answer requests")
      ->check(CLI::IsMember({"none", "fail", "500", "close", "stall", "malformed", "badpacket", "length-1",
                             "length-huge"}));
  app.add_option("--tsecr-fault-count", tsecrFaultCount, "Apply --tsecr-fault to this many requests (-1: all)");
  app.add_option("--name", name, "Model (Hecr) or name (Pecr, TSecr)");
  app.add_option("--serial", serial, "Serial number");
  app.add_option("--version", version, "Firmware version number of Hecr and Pecr scales (0x.. allowed)");
  app.add_option("--tsecr-version", tsecrVersion, "Version text of TSecr scales, a.b.c.d");
  app.add_option("--service-port", servicePort, "Port TSecr scales answer discovery from and serve on");
  app.add_option("--m3", m3, "Pecr answer to the M3 probe")
      ->check(CLI::IsMember({"none", "short", "zero", "nonzero"}));
  app.add_option("--duration", duration, "Stop after this many seconds (0: run until interrupted)");
  app.add_flag("--no-tables", noTables,
               "Scales do not keep tables (Hecr: PLU and the others, clock, counters; Pecr: PLU, clock)");
  app.add_option("--codepage", codePage, "Code page of Hecr scales' text fields (e.g. 65001)");
  app.add_option("--sale-records", saleRecords, "Sale records each Hecr scale holds at start (receipt numbers 1..N)")
      ->check(CLI::Range(0, 1000000));
  app.add_option("--lfcode-len", lfCodeLen, "Label-format code length of Hecr scales (8: 8-digit PLU IDs)");
  app.add_option("--hotkeys", hotkeys, "Number of preset buttons (HotKeyCount) of Hecr scales")
      ->check(CLI::Range(0, 65535));
  app.add_option("--touch", touch, "TouchFlag of Hecr scales (2: touch button layout)")->check(CLI::Range(0, 255));
  app.add_option("--pecr-record", pecrRecord, "PLU record size of Pecr scales")
      ->check(CLI::IsMember({64, 128}));
  app.add_option("--dotcount", dotCount, "Price decimals (DotCount) in Pecr scales' parameter block")
      ->check(CLI::Range(0, 255));
  app.add_flag("--no-scan", noScan, "Do not listen on the segments' .255 addresses");
  app.add_flag("--quiet", quiet, "Do not print datagrams");
  // 0 keeps no datagrams or requests. Printing goes through the observers installed below, not
  // through this record.
  size_t recordCapacity = 0;
  app.add_option("--record", recordCapacity,
                 "Datagrams each scale keeps in memory, and requests each TSecr service keeps (the last "
                 "ones; 0: none, printing needs none)");
  app.add_flag("--silent", faults.silent, "Never answer");
  app.add_option("--drop", faults.dropFirst, "Ignore the first N requests");
  app.add_option("--delay", faults.delayMs, "Wait this many milliseconds before answering");
  app.add_flag("--twice", faults.answerTwice, "Send every answer twice");
  app.add_option("--extra-copies", faults.extraCopies, "Send every answer this many more times");
  app.add_option("--corrupt", faults.corruptPercent, "Flip one random bit in this percentage of answers");
  app.add_option("--corrupt-seed", faults.corruptSeed, "Seed of the flipped bits' places");
  std::string relayAddr;
  app.add_option("--relay", relayAddr,
                 "Bind loopback addresses for simulated scales of another process (a test under Wine) "
                 "and carry their datagrams; ADDRESS:PORT of the relay itself");
  // On --help or a rejected option, this returns from main with CLI11's exit code.
  CLI11_PARSE(app, argc, argv);

  // A relay alone is accepted: it serves another process's scales without this process simulating
  // any.
  if (hecrAddrs.empty() && pecrAddrs.empty() && tsecrAddrs.empty() && tsecrTcpAddrs.empty() && relayAddr.empty()) {
    std::fprintf(stderr, "vemka-sim: name at least one scale (--hecr, --pecr, --tsecr or --tsecr-tcp) or --relay\n");
    return 2;
  }
  std::unique_ptr<SimRelay> relay;
  if (!relayAddr.empty()) {
    const size_t colon = relayAddr.rfind(':');
    try {
      if (colon == std::string::npos) throw std::runtime_error("--relay wants ADDRESS:PORT");
      relay = std::make_unique<SimRelay>(relayAddr.substr(0, colon),
                                         static_cast<uint16_t>(std::stoul(relayAddr.substr(colon + 1))));
      relay->Start();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vemka-sim: relay %s: %s\n", relayAddr.c_str(), e.what());
      return 2;
    }
    std::printf("relay on %s\n", relayAddr.c_str());
    std::fflush(stdout);
  }

  // net owns the devices. The table, sales and service objects are built on references to them and
  // are declared after net, so they are destroyed before it when main returns.
  SimNetwork net;
  std::vector<std::unique_ptr<SimHecrTables>> tables;
  std::vector<std::unique_ptr<SimHecrSales>> sales;
  std::vector<std::unique_ptr<SimPecrTables>> pecrTables;
  std::vector<std::unique_ptr<SimTSecrService>> services;
  try {
    // Base 0 lets the text choose its base: "0x0102" is read as hexadecimal, "258" as decimal.
    // Hecr scales keep the low 16 bits of the result, and Pecr scales keep all 32.
    const uint32_t ver = version.empty() ? 0 : static_cast<uint32_t>(std::stoul(version, nullptr, 0));
    for (const auto& a : hecrAddrs) {
      HecrInfo info;
      info.serial = serial;
      if (!name.empty()) info.model = name;
      if (!version.empty()) info.version = static_cast<uint16_t>(ver);
      if (codePage) info.codePage = codePage;
      if (lfCodeLen >= 0) info.lfCodeLen = static_cast<uint8_t>(lfCodeLen);
      if (hotkeys >= 0) info.hotkeyCount = static_cast<uint16_t>(hotkeys);
      if (touch >= 0) info.touch = static_cast<uint8_t>(touch);
      auto& d = net.AddHecr(a, info);
      // The scale stays in net; only its table and sales objects are left out.
      if (noTables) continue;
      tables.push_back(std::make_unique<SimHecrTables>(d));
      sales.push_back(std::make_unique<SimHecrSales>(d));
      // N zero-filled records, each marked 'D' in byte 0, with receipt number i+1 written as a
      // four-byte big-endian number from byte 5. The third record gets 00 00 00 03 in bytes 5 to
      // 8.
      std::vector<Bytes> records(static_cast<size_t>(saleRecords), Bytes(kHecrSaleRecordSize, 0));
      for (size_t i = 0; i < records.size(); ++i) {
        records[i][0] = 'D';
        PutBE(records[i], 5, i + 1, 4);
      }
      sales.back()->AddSaleRecords(records);
    }
    for (const auto& a : pecrAddrs) {
      PecrInfo info;
      info.serial = serial;
      if (!name.empty()) info.name = name;
      if (!version.empty()) info.version = ver;
      if (pecrRecord == 128) info.power = 0xAC;
      auto& d = net.AddPecr(a, info);
      d.SetM3Answer(m3 == "short"     ? M3Answer::Short
                    : m3 == "zero"    ? M3Answer::ZeroData
                    : m3 == "nonzero" ? M3Answer::NonZeroData
                                      : M3Answer::None);
      if (noTables) continue;
      pecrTables.push_back(std::make_unique<SimPecrTables>(d));
      if (dotCount >= 0) pecrTables.back()->SetDotCount(static_cast<uint8_t>(dotCount));
    }
    // Each TSecr scale serves its link on the port its discovery answers
    // come from; the block's link word tells the SDK which link it is.
    for (const bool tcp : {false, true}) {
      // HTTP addresses are handled first, then TCP ones, so services lists every HTTP service
      // before any TCP one.
      for (const auto& a : tcp ? tsecrTcpAddrs : tsecrAddrs) {
        TSecrInfo info;
        info.linkType = tcp ? 1 : 0;
        info.serialText = fmt::format("{:08}", serial);
        if (!name.empty()) info.name = name;
        info.versionText = tsecrVersion;
        auto& d = net.AddTSecr(a, info);
        // With no --service-port, the scale keeps its own service port. The service is built from
        // d.ServicePort() either way, so discovery answers and the service always agree on the
        // port.
        if (servicePort) d.SetServicePort(servicePort);
        services.push_back(
            std::make_unique<SimTSecrService>(a, d.ServicePort(), tcp ? TSecrLink::Tcp : TSecrLink::Http));
        services.back()->SetFault(kTSecrFaults.at(tsecrFault), tsecrFaultCount);
        services.back()->SetRecordCapacity(recordCapacity);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vemka-sim: %s\n", e.what());
    return 2;
  }

  net.SetRecordCapacity(recordCapacity);
  // One mutex shared by every device and service observer, so each printed line comes out whole
  // even when several observers print at once.
  std::mutex outMu;
  // Common origin for all printed times: a datagram 1.25 s after this point is printed as "
  // 1.250".
  const auto t0 = std::chrono::steady_clock::now();
  for (SimDevice* d : net.Devices()) {
    d->SetFaults(faults);
    if (quiet) continue;
    // who and t0 are copied into the observer because they are loop-local; outMu is captured by
    // reference and lives until main returns, after net.Stop.
    const std::string who = fmt::format("{} {}", FamilyName(d->GetFamily()), d->Addr());
    d->Log().SetObserver([&outMu, who, t0](const Datagram& g) {
      // Datagrams carry their own timestamp. TSecr requests below are timed when the observer
      // runs.
      const double at = std::chrono::duration<double>(g.time - t0).count();
      std::lock_guard lock(outMu);
      std::printf("%9.3f %s %s %s %zu bytes: %s\n", at, who.c_str(),
                  g.dir == Direction::Received ? "<-" : "->", g.peer.Text().c_str(), g.bytes.size(),
                  Hex(g.bytes).c_str());
      std::fflush(stdout);
    });
  }

  // With --quiet no service gets an observer, just as the devices above get none.
  for (auto& svc : services) {
    if (quiet) break;
    const std::string who = fmt::format("TSecr {}:{}", svc->Addr(), svc->Port());
    const bool tcp = svc->Link() == TSecrLink::Tcp;
    svc->SetObserver([&outMu, who, t0, tcp](const TSecrRequest& q) {
      const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      std::string what;
      if (tcp) {
        what = fmt::format("ProcType {} DataType {} length {}", q.procType, q.dataType, q.length);
      } else {
        // Only headers whose names begin with "WD_" are shown (rfind at position 0 is a prefix
        // test). Each is shown as "name=value " with a trailing space.
        for (const auto& [n, v] : q.headers)
          if (n.rfind("WD_", 0) == 0) what += fmt::format("{}={} ", n, v);
      }
      std::lock_guard lock(outMu);
      std::printf("%9.3f %s <- %s%zu bytes\n", at, who.c_str(), what.c_str(), q.body.size());
      std::fflush(stdout);
    });
  }

  // The handlers are installed before anything starts, so an interrupt during start-up is not
  // lost.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  try {
    // The services first, so a taken port fails before anything answers.
    for (auto& svc : services) svc->Start();
    // true also makes the scales listen on their segments' .255 addresses.
    net.Start(!noScan);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vemka-sim: %s\n", e.what());
    // Services that have already started are stopped before exiting with status 1.
    for (auto& svc : services) svc->Stop();
    return 1;
  }
  // TSecr scales are listed with their service port, the other families with their device port.
  for (SimDevice* d : net.Devices())
    std::printf("%s scale on %s:%u\n", FamilyName(d->GetFamily()), d->Addr().c_str(),
                d->GetFamily() == Family::TSecr ? d->ServicePort() : d->Port());
  for (auto& svc : services)
    std::printf("TSecr service on %s:%u (%s), files in %s\n", svc->Addr().c_str(), svc->Port(),
                svc->Link() == TSecrLink::Tcp ? "TCP" : "HTTP", svc->Root().string().c_str());
  std::fflush(stdout);

  // duration<double> counts seconds. With duration 0 the end time is never consulted, because the
  // loop tests duration <= 0 first.
  const auto end = t0 + std::chrono::duration<double>(duration);
  // Sleeps in 50 ms steps, so an interrupt or the end of --duration takes effect within about 50
  // ms.
  while (!gStop && (duration <= 0 || std::chrono::steady_clock::now() < end))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Pending late answers of the Hecr and Pecr tables are cancelled first. Then the network, the
  // services and the relay are stopped, in that order.
  for (auto& t : tables) t->CancelLateAnswers();
  for (auto& t : pecrTables) t->CancelLateAnswers();
  net.Stop();
  for (auto& svc : services) svc->Stop();
  if (relay) relay->Stop();
  return 0;
}
