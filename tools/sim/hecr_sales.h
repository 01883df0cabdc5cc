// What a simulated Hecr scale has sold: its sale records and its PLU, group
// and department reports, served the way a scale serves them.
//
//   607A, 6057  sale records. Data: bytes 0..1 the upper 16 bits of the
//               index (Param holds the lower), bytes 2..5 the transfer code
//               (least significant byte first). A code the scale has not
//               seen starts a transfer of the records waiting now; index n
//               answers with the request's 6 bytes and records
//               n x perReply .. of that transfer, 128 bytes each; past the
//               last one only the 6 bytes come back.
//   6030        confirmation (data as above): the records of the transfer
//               with that code are taken, the scale drops them and
//               acknowledges (800E, the request's Param). A repeated
//               confirmation is acknowledged again; nothing more is dropped.
//   6041        PLU report: Param p answers with bytes p x 512 .. of the
//               report (a 64-byte head record, then 64 bytes per PLU); past
//               the end with no data.
//   6042        group report: Param p answers with bytes p x 1024 .. of the
//               slots (8 head slots, then 99 of 32 bytes); past the end no data.
//   6044        department report: every request answers with all its slots.
//   9845, 9848, 9857  clear the PLU, group, department report; acknowledged
//               with 800E and the request's Param.
// Thread-safe like the tables: the scale's thread serves while a test reads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/sim_device.h"

namespace vemkasim {

constexpr uint16_t kHecrSaleRecords = 0x607A;
constexpr uint16_t kHecrSaleRecords2 = 0x6057;
constexpr uint16_t kHecrSaleConfirm = 0x6030;
constexpr uint16_t kHecrPluReport = 0x6041;
constexpr uint16_t kHecrGroupReport = 0x6042;
constexpr uint16_t kHecrDepartmentReport = 0x6044;
constexpr uint16_t kHecrPluReportClear = 0x9845;
constexpr uint16_t kHecrGroupReportClear = 0x9848;
constexpr uint16_t kHecrDepartmentReportClear = 0x9857;
constexpr size_t kHecrSaleRecordSize = 128;
constexpr size_t kHecrPluReportRecordSize = 64;
constexpr size_t kHecrReportSlotSize = 32;
constexpr size_t kHecrReportSlots = 99;

// What the sales part of the scale does wrong, on purpose.
struct HecrSalesFaults {
  bool ignoreConfirmations = false;  // 6030 is neither acted on nor acknowledged
  bool silentSaleRecords = false;    // sale-record requests go unanswered
  int shortSaleReplies = -1;         // >= 0: sale-record replies carry this many data bytes
  std::optional<uint16_t> clearAckParam;  // the Param of a clear's acknowledgement
};

class SimHecrSales {
 public:
  explicit SimHecrSales(SimDevice& device);
  ~SimHecrSales();
  SimHecrSales(const SimHecrSales&) = delete;
  SimHecrSales& operator=(const SimHecrSales&) = delete;

  // Sale records waiting for the PC (128 bytes each; shorter ones are
  // zero-filled), oldest first.
  void AddSaleRecords(const std::vector<Bytes>& records);
  std::vector<Bytes> SaleRecords() const;
  size_t SaleRecordCount() const;
  // Records per sale-record reply (at least 1; 8 at start).
  void SetRecordsPerReply(size_t n);
  // Confirmations acted on (repeats not counted).
  int Confirmations() const;

  // The PLU report's records (64 bytes each), after its head record.
  void SetPluReport(const std::vector<Bytes>& records);
  size_t PluReportCount() const;
  // Slots 1..99 of the group and department reports (32 bytes each; the
  // missing ones are zero).
  void SetGroupReport(const std::vector<Bytes>& slots);
  void SetDepartmentReport(const std::vector<Bytes>& slots);
  // True while a report holds a non-zero byte.
  bool GroupReportHeld() const;
  bool DepartmentReportHeld() const;

  void SetFaults(const HecrSalesFaults& faults);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vemkasim
