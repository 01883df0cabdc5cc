// A simulated Pecr scale with its tables on this process's loopback range,
// and the steps a table test takes: run one task through the exported
// functions, see which datagrams the scale received.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/pecr_tables.h"
#include "sim/sim_device.h"
#include "support/hecr_scale.h"
#include "support/loopback.h"

namespace vktest {

class PecrScale {
 public:
  // `first` may add request handlers that answer before the table's.
  explicit PecrScale(const vemkasim::PecrInfo& info = {}, int host = 3,
                     const std::function<void(vemkasim::SimDevice&)>& first = {})
      : addr_(vk::test::LoopbackAddr(host)) {
    dev_ = &net_.AddPecr(addr_, info);
    if (first) first(*dev_);
    tables_ = std::make_unique<vemkasim::SimPecrTables>(*dev_);
    net_.Start(false);
  }
  ~PecrScale() {
    tables_->CancelLateAnswers();
    net_.Stop();
  }
  PecrScale(const PecrScale&) = delete;
  PecrScale& operator=(const PecrScale&) = delete;

  vemkasim::SimPecrTables& Tables() { return *tables_; }
  vemkasim::SimDevice& Device() { return *dev_; }
  const std::string& Addr() const { return addr_; }
  // Runs one task to its end and returns its final code.
  uint32_t Exec(uint32_t procType, int32_t dataType, const std::filesystem::path& file, Recorder* rec = nullptr) {
    Recorder local;
    Recorder* r = rec ? rec : &local;
    return LoadSdkDefault().Sync_ExecTask(U16(addr_).c_str(), 5001, 1, procType, dataType,
                                          U16(file.string()).c_str(), &Recorder::Cb, r);
  }
  // The requests the scale received after detection: data type and Addr.
  std::vector<std::pair<int, int>> Requests() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& d : dev_->Log().Of(vemkasim::Direction::Received)) {
      if (d.bytes.empty()) continue;
      const int addr = d.bytes.size() >= 3 ? d.bytes[1] | d.bytes[2] << 8 : -1;
      if (d.bytes[0] == 14 && addr == 3 && d.bytes.size() > 12 && d.bytes[3] == 0xFF) continue;  // detection
      out.emplace_back(d.bytes[0], addr);
    }
    return out;
  }
  std::vector<vemkasim::Bytes> Frames(uint8_t dataType) const {
    std::vector<vemkasim::Bytes> out;
    for (const auto& d : dev_->Log().Of(vemkasim::Direction::Received))
      if (!d.bytes.empty() && d.bytes[0] == dataType) out.push_back(d.bytes);
    return out;
  }

 private:
  std::string addr_;
  vemkasim::SimNetwork net_;
  vemkasim::SimDevice* dev_ = nullptr;
  std::unique_ptr<vemkasim::SimPecrTables> tables_;
};

}  // namespace vktest
