/*
 * Serves a simulated scale's sales commands from one shared State. Records queue up through
 * AddSaleRecords. A sale-record request with a new transfer code sets how many of them that
 * transfer covers, and the matching confirmation drops exactly those. Report requests cut the PLU
 * stream or the group slot area into fixed-size packages, and clear requests empty a report. Every
 * handler and accessor takes the State's mutex.
 */
#include "sim/hecr_sales.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "sim/hecr_tables.h"
#include "sim/sim_wire.h"

namespace vemkasim {

namespace {

// A PLU report goes out in 512-byte packages and a group report in 1024-byte ones; the department
// report is sent whole.
constexpr size_t kPluReportPackage = 512;
constexpr size_t kGroupReportPackage = 1024;
// Head slots lead the slot area and stay zero, so slot 1 starts at byte 8 x 32 = 256.
constexpr size_t kHeadSlots = 8;

// Pads with zeros or truncates to exactly n bytes, so every stored record has the fixed size.
Bytes Sized(Bytes b, size_t n) {
  b.resize(n, 0);
  return b;
}

// The slots a report serves: the head, then slots 1..99.
Bytes SlotArea(const std::vector<Bytes>& slots) {
  // The area is always 107 x 32 = 3424 bytes; slots past 99 are dropped and each slot is cut to 32
  // bytes, so a short vector leaves the rest zero.
  Bytes area((kHeadSlots + kHecrReportSlots) * kHecrReportSlotSize, 0);
  for (size_t i = 0; i < std::min(slots.size(), kHecrReportSlots); ++i)
    std::copy_n(slots[i].begin(), std::min(slots[i].size(), kHecrReportSlotSize),
                area.begin() + static_cast<ptrdiff_t>((kHeadSlots + i) * kHecrReportSlotSize));
  return area;
}

bool Held(const Bytes& area) {
  return std::any_of(area.begin(), area.end(), [](uint8_t b) { return b != 0; });
}

// Package number param of a stream: a PLU stream of 64 + 10 x 64 = 704 bytes gives 512 bytes for
// param 0, 192 for param 1 and nothing from param 2 on.
Bytes Package(const Bytes& stream, size_t param, size_t size) {
  const size_t from = param * size;
  if (from >= stream.size()) return {};
  return Bytes(stream.begin() + static_cast<ptrdiff_t>(from),
               stream.begin() + static_cast<ptrdiff_t>(std::min(stream.size(), from + size)));
}

}  // namespace

struct SimHecrSales::State {
  mutable std::mutex mu;
  HecrSalesFaults faults;
  std::deque<Bytes> waiting;
  // Kept at least 1 by SetRecordsPerReply.
  size_t perReply = 8;
  // The transfer under way: its code and how many of the waiting records
  // (the oldest) it serves.
  std::optional<uint32_t> code;
  size_t transferCount = 0;
  // The last confirmed code, kept so a repeated confirmation can still be acknowledged.
  std::optional<uint32_t> confirmedCode;
  int confirmations = 0;
  std::vector<Bytes> pluReport;
  std::vector<Bytes> groupSlots, departmentSlots;

  // Data bytes 2..5, least significant first; callers check the size before calling.
  static uint32_t Code(const HecrFrame& f) { return static_cast<uint32_t>(GetLE(f.data, 2, 4)); }

  std::optional<Answers> SaleRecords(const HecrFrame& f) {
    std::lock_guard lock(mu);
    // An empty Answers sends nothing back.
    if (faults.silentSaleRecords || f.data.size() < 6) return Answers{};
    const uint32_t code = Code(f);
    // A new code sets the transfer to the records waiting now; records added later wait for the
    // next transfer, and repeating the same code keeps the count.
    if (this->code != code) {
      this->code = code;
      transferCount = waiting.size();
    }
    // With 8 per reply and 20 records in the transfer, index 2 serves records 16..19 and index 3
    // only the 6 echoed bytes.
    const size_t index = static_cast<size_t>(GetBE(f.data, 0, 2)) << 16 | f.param;
    Bytes data(f.data.begin(), f.data.begin() + 6);
    for (size_t i = index * perReply; i < std::min(transferCount, (index + 1) * perReply); ++i)
      data.insert(data.end(), waiting[i].begin(), waiting[i].end());
    // Cuts or zero-pads the whole reply data, the echoed 6 bytes included.
    if (faults.shortSaleReplies >= 0) data.resize(static_cast<size_t>(faults.shortSaleReplies));
    return Answers{BuildHecr(f.cmd, f.param, data)};
  }

  std::optional<Answers> Confirm(const HecrFrame& f) {
    std::lock_guard lock(mu);
    if (faults.ignoreConfirmations || f.data.size() < 6) return Answers{};
    const uint32_t code = Code(f);
    // Confirming the current transfer drops exactly the records it served, from the front; records
    // added since stay waiting.
    if (this->code == code) {
      waiting.erase(waiting.begin(), waiting.begin() + static_cast<ptrdiff_t>(transferCount));
      // With the code reset, a later request with the same code starts a new transfer.
      this->code.reset();
      transferCount = 0;
      confirmedCode = code;
      ++confirmations;
    } else if (confirmedCode != code) {
      return Answers{};  // no transfer of that code: nothing to acknowledge
    }
    return Answers{BuildHecr(kHecrAck, f.param, {})};
  }

  std::optional<Answers> Report(const HecrFrame& f) {
    std::lock_guard lock(mu);
    Bytes data;
    if (f.cmd == kHecrPluReport) {
      // The head record: not a PLU's (the PC skips it).
      Bytes stream(kHecrPluReportRecordSize, 0x99);
      for (const Bytes& r : pluReport) stream.insert(stream.end(), r.begin(), r.end());
      data = Package(stream, f.param, kPluReportPackage);
    } else if (f.cmd == kHecrGroupReport) {
      data = Package(SlotArea(groupSlots), f.param, kGroupReportPackage);
    } else {
      // Param is ignored: every request gets the full 3424-byte area.
      data = SlotArea(departmentSlots);
    }
    return Answers{BuildHecr(f.cmd, f.param, data)};
  }

  std::optional<Answers> Clear(const HecrFrame& f) {
    std::lock_guard lock(mu);
    if (f.cmd == kHecrPluReportClear) pluReport.clear();
    if (f.cmd == kHecrGroupReportClear) groupSlots.clear();
    if (f.cmd == kHecrDepartmentReportClear) departmentSlots.clear();
    // Only the named report is emptied; the fault can force the acknowledgement's Param.
    return Answers{BuildHecr(kHecrAck, faults.clearAckParam.value_or(f.param), {})};
  }
};

// Each handler captures its own copy of the State pointer, so the State lives as long as any
// handler holding it.
SimHecrSales::SimHecrSales(SimDevice& device) : state_(std::make_shared<State>()) {
  auto s = state_;
  for (uint16_t cmd : {kHecrSaleRecords, kHecrSaleRecords2})
    device.AddHecrCommand(cmd, [s](const HecrFrame& f, const Peer&) { return s->SaleRecords(f); });
  device.AddHecrCommand(kHecrSaleConfirm, [s](const HecrFrame& f, const Peer&) { return s->Confirm(f); });
  for (uint16_t cmd : {kHecrPluReport, kHecrGroupReport, kHecrDepartmentReport})
    device.AddHecrCommand(cmd, [s](const HecrFrame& f, const Peer&) { return s->Report(f); });
  for (uint16_t cmd : {kHecrPluReportClear, kHecrGroupReportClear, kHecrDepartmentReportClear})
    device.AddHecrCommand(cmd, [s](const HecrFrame& f, const Peer&) { return s->Clear(f); });
}

SimHecrSales::~SimHecrSales() = default;

void SimHecrSales::AddSaleRecords(const std::vector<Bytes>& records) {
  std::lock_guard lock(state_->mu);
  // Each record is fitted to 128 bytes and queued at the back.
  for (const Bytes& r : records) state_->waiting.push_back(Sized(r, kHecrSaleRecordSize));
}

std::vector<Bytes> SimHecrSales::SaleRecords() const {
  std::lock_guard lock(state_->mu);
  return {state_->waiting.begin(), state_->waiting.end()};
}

size_t SimHecrSales::SaleRecordCount() const {
  std::lock_guard lock(state_->mu);
  return state_->waiting.size();
}

void SimHecrSales::SetRecordsPerReply(size_t n) {
  std::lock_guard lock(state_->mu);
  // 0 is raised to 1, since with no records per reply every index would serve none.
  state_->perReply = std::max<size_t>(n, 1);
}

int SimHecrSales::Confirmations() const {
  std::lock_guard lock(state_->mu);
  return state_->confirmations;
}

void SimHecrSales::SetPluReport(const std::vector<Bytes>& records) {
  std::lock_guard lock(state_->mu);
  state_->pluReport.clear();
  for (const Bytes& r : records) state_->pluReport.push_back(Sized(r, kHecrPluReportRecordSize));
}

size_t SimHecrSales::PluReportCount() const {
  std::lock_guard lock(state_->mu);
  return state_->pluReport.size();
}

void SimHecrSales::SetGroupReport(const std::vector<Bytes>& slots) {
  std::lock_guard lock(state_->mu);
  state_->groupSlots = slots;
}

void SimHecrSales::SetDepartmentReport(const std::vector<Bytes>& slots) {
  std::lock_guard lock(state_->mu);
  state_->departmentSlots = slots;
}

bool SimHecrSales::GroupReportHeld() const {
  std::lock_guard lock(state_->mu);
  // Judged on the built area, so all-zero slots and slots beyond 99 do not count.
  return Held(SlotArea(state_->groupSlots));
}

bool SimHecrSales::DepartmentReportHeld() const {
  std::lock_guard lock(state_->mu);
  return Held(SlotArea(state_->departmentSlots));
}

void SimHecrSales::SetFaults(const HecrSalesFaults& faults) {
  std::lock_guard lock(state_->mu);
  state_->faults = faults;
}

}  // namespace vemkasim
