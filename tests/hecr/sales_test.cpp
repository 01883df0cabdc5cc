// Sale records and the PLU, group and department reports of a Hecr scale:
// what each record's bytes become in the upload file, the confirmation that
// lets the scale drop the records the PC has taken, and clearing reports.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "sim/hecr_sales.h"
#include "support/hecr_scale.h"
#include "support/sim_support.h"

namespace {

using namespace vemkasim;
using vktest::HecrScale;

constexpr int32_t kSaleRecords = 114, kSaleRecords2 = 263, kPluReport = 264, kGroupReport = 265,
                  kDepartmentReport = 266;
constexpr uint32_t kUpload = 1, kDelete = 3;

void PutBcd(Bytes& b, size_t at, uint64_t v, size_t len) {
  for (size_t i = len; i-- > 0; v /= 100) b[at + i] = static_cast<uint8_t>((v % 100 / 10) << 4 | v % 10);
}

// A sale record with the fields the tests look at.
struct Sale {
  uint8_t type = 'D';
  uint32_t receipt = 7;
  uint64_t plu = 123;
  uint64_t unitPrice = 1234, totalPrice = 1234, discount = 0;
  uint8_t unit = 1;
  int32_t weight = 0;
  std::array<uint8_t, 5> time{};
  uint8_t decimals = 2;
};

Bytes Record(const Sale& s) {
  Bytes r(kHecrSaleRecordSize, 0);
  r[0] = s.type;
  r[1] = 192, r[2] = 168, r[3] = 1, r[4] = 100;
  PutBE(r, 5, s.receipt, 4);
  PutBcd(r, 9, s.plu, 3);
  PutBcd(r, 12, s.unitPrice, 4);
  PutBcd(r, 16, s.totalPrice, 5);
  PutBcd(r, 21, s.discount, 4);
  r[25] = s.unit;
  PutBE(r, 26, static_cast<uint32_t>(s.weight), 4);
  std::copy(s.time.begin(), s.time.end(), r.begin() + 30);
  std::copy_n("Ann", 3, r.begin() + 40);
  r[48] = s.decimals;
  std::copy_n("TR-1", 4, r.begin() + 49);
  r[82] = 3;
  PutBcd(r, 99, 1234567890123456ull, 8);
  PutBE(r, 107, 42, 4);
  return r;
}

uint8_t Bcd2(int v) { return static_cast<uint8_t>((v / 10) << 4 | v % 10); }

int ThisYear() {
  const std::time_t now = std::time(nullptr);
  return std::localtime(&now)->tm_year + 1900;
}

std::vector<std::vector<std::string>> Upload(HecrScale& scale, vktest::Sdk& sdk, int32_t dataType,
                                             vktest::Recorder* r = nullptr, uint32_t dataId = 0,
                                             uint32_t* code = nullptr) {
  const auto out = vktest::TempDir() / ("sales_" + std::to_string(dataType) + ".txt");
  const uint32_t c = scale.Exec(sdk, kUpload, dataType, out, r, dataId);
  if (code) *code = c;
  return vktest::ReadTable(out);
}

TEST(HecrSales, SaleRecordColumns) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  SimHecrSales sales(scale.Device());
  const int yy = ThisYear() % 100;
  // Each case: the record, then its columns UnitPrice, TotalPrice, Weight, SaleTime.
  struct Case {
    Sale sale;
    std::array<std::string, 4> cells;
  };
  std::vector<Case> cases;
  Sale s;
  s.unit = 4, s.weight = 1234, s.time = {0x03, 0x15, 0x14, 0x30, Bcd2(yy)};
  s.totalPrice = 9876543210;  // past 2^31 hundredths
  cases.push_back({s, {"12.34", "98765432.1", "1.234", std::to_string(2000 + yy) + "-3-15 14:30:00"}});
  s = Sale{}, s.type = 'R', s.decimals = 0, s.unit = 5, s.weight = 1234, s.time = {0x03, 0x15, 0x14, 0x30, 0x99};
  cases.push_back({s, {"1234", "1234", "123.4", "1399-03-15 14:30:00"}});
  // Fifty years off: the digits are kept, after the century the scale means.
  const int far = (yy + 50) % 100;
  s = Sale{}, s.unit = 9, s.weight = -1500, s.time = {0x12, 0x31, 0x23, 0x59, Bcd2(far)};
  char farText[32];
  std::snprintf(farText, sizeof farText, "%s%02d-12-31 23:59:00", far >= 50 ? "13" : "14", far);
  cases.push_back({s, {"12.34", "12.34", "-1.5", farText}});
  // Bytes that form no date leave the cell empty; a decimals byte past 9 counts as 9.
  s = Sale{}, s.decimals = 0xFF, s.time = {0x13, 0x01, 0x00, 0x00, Bcd2(yy)};
  cases.push_back({s, {"0.000001234", "0.000001234", "0", ""}});
  s = Sale{}, s.time = {0x1A, 0x01, 0x00, 0x00, Bcd2(yy)};
  cases.push_back({s, {"12.34", "12.34", "0", ""}});
  s = Sale{};
  cases.push_back({s, {"12.34", "12.34", "0", ""}});
  std::vector<Bytes> records;
  for (const auto& c : cases) {
    records.push_back(Record(c.sale));
    // A record that is neither 'D' nor 'R' is no sale.
    Bytes other = Record(c.sale);
    other[0] = 0;
    records.push_back(other);
  }
  sales.AddSaleRecords(records);
  sales.SetRecordsPerReply(3);

  const auto rows = Upload(scale, sdk, kSaleRecords);
  ASSERT_EQ(rows.size(), cases.size() + 1);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"TypeID", "IP", "ReceiptNO", "PLUID", "UnitPrice", "TotalPrice",
                                               "DiscountAmt", "UnitID", "Weight", "SaleTime", "Clerk", "Tracecode",
                                               "LinkF", "Pcode", "EcrId"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"68", "192.168.1.100", "7", "123", "12.34", "98765432.1", "0", "4",
                                               "1.234", cases[0].cells[3], "Ann", "TR-1", "3", "1234567890123456",
                                               "42"}));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& row = rows[i + 1];
    ASSERT_EQ(row.size(), 15u);
    EXPECT_EQ(row[0], std::to_string(cases[i].sale.type));
    EXPECT_EQ((std::array<std::string, 4>{row[4], row[5], row[8], row[9]}), cases[i].cells);
  }
}

TEST(HecrSales, GramsWhenSaleRecordUsegIsSet) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdk(vktest::DefaultIni(vktest::TempDir() / "debug", "", "[Function]\nSaleRecordUseg=1\n"));
  HecrScale scale;
  SimHecrSales sales(scale.Device());
  Sale s;
  s.unit = 4, s.weight = 1234;
  sales.AddSaleRecords({Record(s)});
  const auto rows = Upload(scale, sdk, kSaleRecords);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][8], "1234");
}

TEST(HecrSales, EightDigitPluNumbersComeFromTheirOwnPlace) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrInfo info;
  info.lfCodeLen = 8;
  HecrScale scale(info);
  SimHecrSales sales(scale.Device());
  Bytes r = Record(Sale{});
  PutBcd(r, 87, 12345678, 4);
  sales.AddSaleRecords({r});
  const auto rows = Upload(scale, sdk, kSaleRecords);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][3], "12345678");
}

// 263 confirms what it took: the confirmation names the exchange that found
// no records left, and the task succeeds once the scale acknowledges it.
TEST(HecrSales, ConfirmedRecordsLeaveTheScale) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  SimHecrSales sales(scale.Device());
  std::vector<Bytes> records;
  for (uint32_t i = 1; i <= 20; ++i) {
    Sale s;
    s.receipt = i;
    records.push_back(Record(s));
  }
  sales.AddSaleRecords(records);
  vktest::Recorder r;
  const auto rows = Upload(scale, sdk, kSaleRecords2, &r, 2);
  ASSERT_EQ(rows.size(), 21u);
  EXPECT_EQ(rows[20][2], "20");
  EXPECT_EQ(r.Last(), (vktest::Call{0, 20, 20}));
  EXPECT_EQ(sales.SaleRecordCount(), 0u);

  // 8 records per reply: 3 replies with records, the fourth with none.
  const auto requests = scale.Frames(kHecrSaleRecords2);
  ASSERT_EQ(requests.size(), 4u);
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].param, i);
    EXPECT_EQ(requests[i].packageNo, 2);
    ASSERT_EQ(requests[i].data.size(), 6u);
    EXPECT_EQ(Bytes(requests[i].data.begin() + 2, requests[i].data.end()),
              Bytes(requests[0].data.begin() + 2, requests[0].data.end()));
  }
  const auto confirm = scale.Frames(kHecrSaleConfirm);
  ASSERT_EQ(confirm.size(), 1u);
  EXPECT_EQ(confirm[0].param, 3);
  EXPECT_EQ(confirm[0].data, requests[3].data);
  EXPECT_EQ(sales.Confirmations(), 1);

  // Nothing is left for the next upload.
  EXPECT_EQ(Upload(scale, sdk, kSaleRecords2).size(), 1u);
}

// Without the acknowledgement the scale keeps its records; the file has
// them too, and the task says it failed.
TEST(HecrSales, AnUnacknowledgedConfirmationIs266AndTheScaleKeepsItsRecords) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  SimHecrSales sales(scale.Device());
  sales.AddSaleRecords({Record(Sale{}), Record(Sale{})});
  HecrSalesFaults f;
  f.ignoreConfirmations = true;
  sales.SetFaults(f);
  vktest::Recorder r;
  uint32_t code = 0;
  const auto rows = Upload(scale, sdk, kSaleRecords2, &r, 0, &code);
  EXPECT_EQ(code, 266u);
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(sales.SaleRecordCount(), 2u);
  for (const auto& c : r.Calls()) EXPECT_NE(c.code, 0u);
}

// 114, and 263 with DataID 1, take the records without confirming them.
TEST(HecrSales, UnconfirmedUploadsLeaveTheRecords) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  SimHecrSales sales(scale.Device());
  sales.AddSaleRecords({Record(Sale{})});
  for (auto [type, id] : {std::pair{kSaleRecords, 0u}, std::pair{kSaleRecords2, 1u}}) {
    SCOPED_TRACE(type);
    vktest::Recorder r;
    EXPECT_EQ(Upload(scale, sdk, type, &r, id).size(), 2u);
    EXPECT_EQ(r.Last(), (vktest::Call{0, 1, 1}));
  }
  EXPECT_TRUE(scale.Frames(kHecrSaleConfirm).empty());
  EXPECT_EQ(sales.SaleRecordCount(), 1u);
}

// A reply too short to be one, silence, and a record cut off at the end of
// a reply all end the upload with 266, and nothing is confirmed.
TEST(HecrSales, BrokenSaleRecordRepliesAre266) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  SimHecrSales sales(scale.Device());
  sales.AddSaleRecords({Record(Sale{})});
  HecrSalesFaults shortReply, silent, cut;
  shortReply.shortSaleReplies = 3;
  silent.silentSaleRecords = true;
  cut.shortSaleReplies = 6 + 100;
  for (const auto& f : {shortReply, silent, cut}) {
    sales.SetFaults(f);
    uint32_t code = 0;
    const auto rows = Upload(scale, sdk, kSaleRecords2, nullptr, 0, &code);
    EXPECT_EQ(code, 266u);
    EXPECT_EQ(rows.size(), 1u);
  }
  EXPECT_TRUE(scale.Frames(kHecrSaleConfirm).empty());
  EXPECT_EQ(sales.SaleRecordCount(), 1u);
}

Bytes PluReportRecord(uint32_t plu, uint64_t weight, uint64_t amount, uint16_t sales, uint32_t count) {
  Bytes r(kHecrPluReportRecordSize, 0);
  PutBcd(r, 0, plu, 3);
  r[3] = 2, r[4] = 5;
  PutBcd(r, 5, 6900000000001ull, 8);
  PutBE(r, 13, weight, 8);
  PutBE(r, 21, amount, 8);
  PutBE(r, 29, sales, 2);
  PutBE(r, 31, count, 4);
  return r;
}

// Totals are 64-bit; amounts are divided by the multiple byte 31 of the
// scale's information gives; the report's head record and records without
// a PLU number are left out, and the short reply at the end is success.
TEST(HecrSales, PluReportReadsWholeTotals) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  for (auto [code, amount] : {std::pair{uint8_t{1}, "50000000.07"}, std::pair{uint8_t{3}, "500000000.7"},
                              std::pair{uint8_t{0}, "5000000007"}}) {
    SCOPED_TRACE(int(code));
    HecrInfo info;
    info.amountMultiple = code;
    HecrScale scale(info);
    SimHecrSales sales(scale.Device());
    std::vector<Bytes> records;
    for (uint32_t i = 1; i <= 12; ++i) records.push_back(PluReportRecord(i, 1234567, 5000000007ull, 65535, 2500));
    records[5] = Bytes(kHecrPluReportRecordSize, 0);  // no PLU number: unused
    sales.SetPluReport(records);
    vktest::Recorder r;
    const auto rows = Upload(scale, sdk, kPluReport, &r);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"PLUID", "DepartmentID", "GroupID", "ItemCode", "TotalWeight",
                                                 "TotalAmount", "Sales", "SaleCount"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "2", "5", "6900000000001", "1234.567", amount, "65535", "2.5"}));
    EXPECT_EQ(rows[11][0], "12");
    EXPECT_EQ(r.Last(), (vktest::Call{0, 11, 11}));
  }
}

TEST(HecrSales, AnEmptyPluReportEndsWithSuccess) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  SimHecrSales sales(scale.Device());
  vktest::Recorder r;
  EXPECT_EQ(Upload(scale, sdk, kPluReport, &r).size(), 1u);
  EXPECT_EQ(r.Last(), (vktest::Call{0, 0, 0}));
}

Bytes Slot(uint64_t weightBcd, uint64_t amount, uint16_t sales, uint32_t count) {
  Bytes s(kHecrReportSlotSize, 0);
  PutBcd(s, 0, weightBcd, 8);
  PutBE(s, 8, amount, 8);
  PutBE(s, 16, sales, 2);
  PutBE(s, 18, count, 4);
  return s;
}

// The slots after the head are departments (groups) 1..99 by position; the
// department report comes in one reply, the group report in pages.
TEST(HecrSales, DepartmentAndGroupReportsNumberTheirSlots) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrInfo info;
  info.amountMultiple = 2;
  HecrScale scale(info);
  SimHecrSales sales(scale.Device());
  std::vector<Bytes> slots(99, Slot(0, 0, 0, 0));
  slots[0] = Slot(1500, 4294967296ull * 3, 4, 1000);
  slots[98] = Slot(1, 1, 1, 1);
  sales.SetDepartmentReport(slots);
  sales.SetGroupReport(slots);
  for (auto [type, cmd, name, requests] : {std::tuple{kDepartmentReport, kHecrDepartmentReport, "DepartmentID", 1u},
                                           std::tuple{kGroupReport, kHecrGroupReport, "GroupID", 4u}}) {
    SCOPED_TRACE(name);
    vktest::Recorder r;
    const auto rows = Upload(scale, sdk, type, &r);
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{name, "TotalWeight", "TotalAmount", "Sales", "SaleCount"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"1", "1.5", "128849018.88", "4", "1"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"2", "0", "0", "0", "0"}));
    EXPECT_EQ(rows[99], (std::vector<std::string>{"99", "0.001", "0.01", "1", "0.001"}));
    EXPECT_EQ(r.Last(), (vktest::Call{0, 99, 99}));
    const auto frames = scale.Frames(cmd);
    ASSERT_EQ(frames.size(), requests);
    EXPECT_EQ(frames.back().param, type == kDepartmentReport ? 0x8000u : requests - 1);
  }
}

// A clear is acknowledged with the request's Param (0x8000 for the PLU and
// group reports); the index in its place is taken too, anything else is 266.
TEST(HecrSales, ReportClears) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  SimHecrSales sales(scale.Device());
  const std::filesystem::path star = "*";  // the whole report
  struct Case {
    int32_t type;
    uint16_t cmd, param;
  };
  for (const Case c : {Case{kPluReport, kHecrPluReportClear, 0x8000}, Case{kGroupReport, kHecrGroupReportClear, 0x8000},
                       Case{kDepartmentReport, kHecrDepartmentReportClear, 0}}) {
    SCOPED_TRACE(c.type);
    for (auto [ack, expected] : {std::pair{std::optional<uint16_t>{}, 0u}, std::pair{std::optional<uint16_t>{0}, 0u},
                                 std::pair{std::optional<uint16_t>{0x1234}, 266u}}) {
      sales.SetPluReport({PluReportRecord(1, 1, 1, 1, 1)});
      sales.SetGroupReport({Slot(1, 1, 1, 1)});
      sales.SetDepartmentReport({Slot(1, 1, 1, 1)});
      HecrSalesFaults f;
      f.clearAckParam = ack;
      sales.SetFaults(f);
      vktest::Recorder r;
      EXPECT_EQ(scale.Exec(sdk, kDelete, c.type, star, &r), expected);
      if (expected == 0) {
        EXPECT_EQ(r.Last(), (vktest::Call{0, 1, 1}));
      }
    }
    EXPECT_EQ(scale.Frames(c.cmd).back().param, c.param);
  }
  EXPECT_EQ(sales.PluReportCount(), 0u);
  EXPECT_FALSE(sales.GroupReportHeld());
  EXPECT_FALSE(sales.DepartmentReportHeld());
}

}  // namespace
