// PLU download rate to Pecr scales on loopback, both record sizes in one
// run, set against the bare limit: in interleaved rounds the SDK and a bare
// C client (one 259-byte PLU frame out, wait for the 1-byte answer 02, next)
// each send the rows to two responders, the minimal responder (one socket:
// recvfrom, the scale's answer, sendto) and the simulated Pecr scale. The
// SDK packs 4 rows of 64 bytes or 2 rows of 128 bytes into each frame, so
// the rates compared are frames (round trips) per second. The first ratio
// (SDK / bare, minimal responder) is the SDK's own cost; the second (SDK /
// bare, simulated scale) is what a run against the simulated scale shows.
// Debug output is on, as by default.
//
//   bench_pecr_download_rate [ROWS] [--no-debug]    (default 20000 rows)
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "hecr_bench.h"
#include "sim/pecr_tables.h"
#include "sim/sim_device.h"

using namespace hecrbench;

namespace {

// Addresses outside the ranges the test programs claim (127.0.1-250.x) and
// the Hecr benchmarks' 127.0.252.x.
const char* kClientAddr = "127.0.253.100";
constexpr uint16_t kPort = 5001;
constexpr int kRounds = 5;

// One record size: its simulated scale, its minimal responder, the frames
// of the bare client and the figures of every round.
struct Size {
  Size(size_t record, const char* scale, const char* minimal)
      : recordSize(record), scaleAddr(scale), minimalAddr(minimal) {}

  size_t recordSize;
  const char* scaleAddr;
  const char* minimalAddr;
  std::unique_ptr<vemkasim::SimDevice> scale;
  std::unique_ptr<vemkasim::SimPecrTables> tables;
  vemkasim::Bytes info, parameters;  // the minimal responder's ready-made answers
  std::unique_ptr<MinimalResponder> minimal;
  std::vector<vemkasim::Bytes> frames;  // ready-made PLU frames for the bare client
  std::vector<double> sdkMin, bareMin, sdkSim, bareSim, ratioMin, ratioSim;

  size_t RowsPerFrame() const { return 256 / recordSize; }
  uint8_t DataType() const { return recordSize == 128 ? 123 : 11; }
};

// The bare client: n ready-made PLU frames to addr, each answered by 02.
// Round trips per second.
double BareLoop(const char* addr, uint32_t n, const std::vector<vemkasim::Bytes>& frames) {
  return ClientLoop(kClientAddr, addr, kPort, 1, n, [&](uint32_t i) -> const vemkasim::Bytes& {
    return frames[i % frames.size()];
  });
}

// Frames per second of the record exchange of one SDK download (0 on
// failure, with a line that says why).
double SdkLoop(const Sdk& sdk, const char* addr, const fs::path& file, uint32_t rows, const Size& s) {
  TaskResult r;
  RunPluDownload(sdk, addr, file, r, kPecr);
  if (r.code != VKSDK_OK) {
    std::printf("PLU download (%zu-byte records) to %s ended with code %u after %u of %u rows\n", s.recordSize,
                addr, r.code.load(), r.done.load(), rows);
    return 0;
  }
  const uint32_t frames = static_cast<uint32_t>((rows + s.RowsPerFrame() - 1) / s.RowsPerFrame());
  return frames / r.TransferSeconds();
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t rows = 20000;
  bool debug = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-debug") == 0)
      debug = false;
    else
      rows = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
  }
  if (rows == 0 || rows > 999999) {
    std::fprintf(stderr, "bench_pecr_download_rate: ROWS must be 1..999999 (PLU IDs have 6 digits)\n");
    return 2;
  }
  try {
    TempDir tmp;
    Sdk sdk = LoadSdk(tmp.path, debug ? "" : "OutputDebug=0\nOutputLog=0\n");

    Size sizes[] = {{64, "127.0.253.2", "127.0.253.5"}, {128, "127.0.253.4", "127.0.253.6"}};
    for (Size& s : sizes) {
      vemkasim::PecrInfo info;
      info.power = s.recordSize == 128 ? 0xAC : 0;  // 3.3 V boards take 128-byte records
      s.scale = vemkasim::SimDevice::Pecr(s.scaleAddr, info);
      s.tables = std::make_unique<vemkasim::SimPecrTables>(*s.scale);
      s.tables->SetKeepPluData(false);
      s.scale->Log().SetCapacity(0);  // nothing reads it back
      s.scale->Start();
      s.info = info.Build();
      vemkasim::Bytes parameters(256, 0);
      parameters[vemkasim::kPecrParameterDotCount] = 2;  // as the simulated scale has it
      s.parameters = vemkasim::BuildPecr(vemkasim::kPecrParameterRead, 0, parameters);
      s.minimal = std::make_unique<MinimalResponder>(
          s.minimalAddr, kPort,
          PecrMinimalAnswer{s.info.data(), s.info.size(), s.parameters.data(), s.parameters.size()});
      for (uint32_t k = 0; k < 64; ++k) {
        vemkasim::Bytes data(256, 0);
        for (size_t r = 0; r < s.RowsPerFrame(); ++r) {
          const uint32_t id = 100000 + k * 4 + static_cast<uint32_t>(r);
          const size_t at = r * s.recordSize + vemkasim::kPecrPluIdAt;
          data[at] = static_cast<uint8_t>((id / 100000 % 10) << 4 | id / 10000 % 10);
          data[at + 1] = static_cast<uint8_t>((id / 1000 % 10) << 4 | id / 100 % 10);
          data[at + 2] = static_cast<uint8_t>((id / 10 % 10) << 4 | id % 10);
        }
        s.frames.push_back(vemkasim::BuildPecr(s.DataType(), static_cast<uint16_t>(k), data));
      }
    }

    const fs::path file = tmp.path / "plu.txt";
    WritePluFile(file, 1, rows);

    // A short run first, so every loop starts warm.
    {
      const fs::path warm = tmp.path / "warm.txt";
      WritePluFile(warm, 1, 200);
      for (Size& s : sizes) {
        for (const char* addr : {s.minimalAddr, s.scaleAddr}) {
          if (SdkLoop(sdk, addr, warm, 200, s) == 0) return 1;
          BareLoop(addr, 100, s.frames);
        }
      }
    }

    // Rounds interleaved: the machine is shared, so only figures of the
    // same round are set against each other.
    std::printf("round  record   SDK->minimal   bare->minimal   SDK/bare   SDK->scale   bare->scale   SDK/bare"
                "   (frames/s)\n");
    for (int round = 0; round < kRounds; ++round) {
      for (Size& s : sizes) {
        const uint32_t frames = static_cast<uint32_t>((rows + s.RowsPerFrame() - 1) / s.RowsPerFrame());
        s.sdkMin.push_back(SdkLoop(sdk, s.minimalAddr, file, rows, s));
        s.bareMin.push_back(BareLoop(s.minimalAddr, frames, s.frames));
        s.sdkSim.push_back(SdkLoop(sdk, s.scaleAddr, file, rows, s));
        s.bareSim.push_back(BareLoop(s.scaleAddr, frames, s.frames));
        if (s.sdkMin.back() == 0 || s.sdkSim.back() == 0) return 1;
        s.ratioMin.push_back(s.sdkMin.back() / s.bareMin.back());
        s.ratioSim.push_back(s.sdkSim.back() / s.bareSim.back());
        std::printf("%5d  %6zu   %12.0f   %13.0f   %7.1f%%   %10.0f   %11.0f   %7.1f%%\n", round + 1, s.recordSize,
                    s.sdkMin.back(), s.bareMin.back(), 100 * s.ratioMin.back(), s.sdkSim.back(), s.bareSim.back(),
                    100 * s.ratioSim.back());
      }
    }

    std::printf("Pecr PLU download, %u rows, debug output %s, %d interleaved rounds\n", rows, debug ? "on" : "off",
                kRounds);
    for (Size& s : sizes) {
      std::printf("  %zu-byte records, %zu rows per 259-byte frame:\n", s.recordSize, s.RowsPerFrame());
      std::printf("    %-44s %10s %10s %10s\n", "", "min", "median", "max");
      PrintSpread("SDK to the minimal responder", s.sdkMin, "frames/s", 4);
      PrintSpread("bare client to the minimal responder", s.bareMin, "round trips/s", 4);
      PrintSpread("SDK to the simulated scale", s.sdkSim, "frames/s", 4);
      PrintSpread("bare client to the simulated scale", s.bareSim, "round trips/s", 4);
      PrintRatio("SDK / bare, minimal responder (bare limit)", s.ratioMin, "(goal: at least 80 %)", 4);
      PrintRatio("SDK / bare, simulated scale", s.ratioSim, "", 4);
      std::printf("    PLU frames the simulated scale took in all: %d\n", s.tables->RequestsSeen(s.DataType()));
    }
    for (Size& s : sizes) {
      s.minimal.reset();
      s.tables->CancelLateAnswers();
      s.scale->Stop();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_pecr_download_rate: %s\n", e.what());
    return 2;
  }
  return 0;
}
