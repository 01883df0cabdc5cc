// TSecr tasks through the exported functions: a simulated scale answers the
// discovery (its block says TCP or HTTP and where its service listens), and
// a test server in its place takes the requests, keeps them and answers
// success, or failure for a chosen request.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_device.h"
#include "support/hecr_scale.h"
#include "support/link_server.h"
#include "support/loopback.h"
#include "support/progress.h"
#include "support/sdk_loader.h"
#include "support/sim_support.h"

namespace {

namespace fs = std::filesystem;
using namespace vemkasim;
using vk::test::LoopbackAddr;
using vktest::Call;
using vktest::Recorder;

std::string LE32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

uint32_t ReadLE32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}

// One request as the scale received it.
struct Request {
  std::string head;  // HTTP head, or the 8-byte TCP frame head
  std::string body;
};

// A TSecr scale on its own loopback address: discovery from the simulated
// device, the service from a link server on the port the block names.
class TSecrScale {
 public:
  TSecrScale(bool tcp, int host, std::string reply = "")
      : tcp_(tcp), addr_(LoopbackAddr(host)), reply_(std::move(reply)) {
    server_ = std::make_unique<vktest::LinkServer>([this](vktest::LinkConnection& c, int) { Serve(c); }, addr_);
    TSecrInfo info;
    info.linkType = tcp ? 1 : 0;
    info.versionText = "3.0.2.16";
    dev_ = SimDevice::TSecr(addr_, info);
    dev_->SetServicePort(server_->Port());
    dev_->Start();
  }
  ~TSecrScale() {
    dev_->Stop();
    server_.reset();
  }

  // The request with this number (from 1) is answered with failure.
  void FailRequest(int n) { failAt_ = n; }
  // Replies chosen by the request's number (from 1) and body; set before
  // the task starts.
  using Answer = std::function<std::string(int n, const std::string& body)>;
  void SetAnswer(Answer answer) { answer_ = std::move(answer); }

  std::vector<Request> Requests() const {
    std::vector<Request> out;
    const std::vector<std::string> kept = server_->Kept();
    for (size_t i = 0; i + 1 < kept.size(); i += 2) out.push_back({kept[i], kept[i + 1]});
    return out;
  }
  const std::string& Addr() const { return addr_; }

 private:
  void Serve(vktest::LinkConnection& conn) {
    for (;;) {
      std::string head, body;
      if (tcp_) {
        head = conn.Read(8);
        if (head.size() != 8) return;
        body = conn.Read(ReadLE32(head, 0));
      } else if (!vktest::ReadHttpRequest(conn, head, body)) {
        return;
      }
      conn.Keep(head);
      conn.Keep(body);
      const int n = ++served_;
      const bool ok = n != failAt_;
      const std::string reply = answer_ ? answer_(n, body) : reply_;
      if (tcp_)
        conn.Write(LE32(static_cast<uint32_t>(reply.size())) + LE32(ok ? 0 : 1) + reply);
      else
        conn.Write(std::string("HTTP/1.1 200 OK\r\nWD_RETURN: ") + (ok ? "SUCCESS" : "FAILED") +
                   "\r\nContent-Length: " + std::to_string(reply.size()) + "\r\n\r\n" + reply);
    }
  }

  bool tcp_;
  std::string addr_;
  std::string reply_;
  Answer answer_;
  std::atomic<int> served_{0};
  std::atomic<int> failAt_{0};
  std::unique_ptr<vktest::LinkServer> server_;
  std::unique_ptr<SimDevice> dev_;
};

using vktest::ReadFile;
using vktest::WriteFile;

uint32_t Exec(const TSecrScale& scale, uint32_t procType, int32_t dataType, const std::string& file,
              Recorder& r, uint32_t dataId = 0) {
  auto& sdk = vktest::LoadSdkDefault();
  return sdk.Sync_ExecTask(vktest::U16(scale.Addr()).c_str(), 5002, 3, procType | dataId << 8, dataType,
                           vktest::U16(file).c_str(), &Recorder::Cb, &r);
}

// The value of one header line of an HTTP head, empty when absent.
std::string Header(const std::string& head, const std::string& name) {
  const size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 4;
  return head.substr(from, head.find("\r\n", from) - from);
}

const std::string kUnits = "ID\tName\tDescription\r\n1\tkg\tkilogram\r\n";
const std::string kUnitSQL =
    "DELETE FROM UnitTb WHERE UnitId=1\r\nINSERT INTO UnitTb(UnitId,CUnit,Description) VALUES(1,'kg','kilogram')\r\n";

TEST(TSecrTask, UnitsDownloadOverHttpSendsOnePostWithTheStatements) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  TSecrScale scale(false, 2);
  Recorder r;
  EXPECT_EQ(Exec(scale, 0, 1, WriteFile("units.txt", kUnits).string(), r), 0u);
  const auto reqs = scale.Requests();
  ASSERT_EQ(reqs.size(), 1u);  // units have no clearing statement
  EXPECT_EQ(reqs[0].body, kUnitSQL);
  const std::string& head = reqs[0].head;
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST / HTTP/1.1");
  EXPECT_EQ(Header(head, "WD_CLASSNAME"), "SQLiteProc");
  EXPECT_EQ(Header(head, "WD_PROCTYPE"), "99");
  EXPECT_EQ(Header(head, "WD_TASKTYPE"), "1");
  EXPECT_EQ(Header(head, "Content-Length"), std::to_string(kUnitSQL.size()));
  EXPECT_EQ(r.Calls(), (std::vector<Call>{{1, 1, 1}, {0, 1, 1}}));
}

TEST(TSecrTask, UnitsDownloadOverTcpSendsOneFrame) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  TSecrScale scale(true, 3);
  Recorder r;
  EXPECT_EQ(Exec(scale, 0, 1, WriteFile("units.txt", kUnits).string(), r), 0u);
  const auto reqs = scale.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  // Length, ProcType 0 and data type 1 as little-endian 32-, 16- and 16-bit values.
  EXPECT_EQ(reqs[0].head, LE32(static_cast<uint32_t>(kUnitSQL.size())) + std::string("\0\0\1\0", 4));
  EXPECT_EQ(reqs[0].body, kUnitSQL);
  EXPECT_EQ(r.Last(), (Call{0, 1, 1}));
}

std::string UnitRows(int n) {
  std::string text = "ID\tName\r\n";
  for (int i = 1; i <= n; ++i) text += std::to_string(i) + "\tu" + std::to_string(i) + "\r\n";
  return text;
}

// Departments are cleared first (kind 16), then 250 rows go as 100, 100
// and 50; a failing batch reports how far the task got.
TEST(TSecrTask, RowsGoInBatchesOfAHundredAndAFailedBatchStopsTheTask) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  const fs::path file = WriteFile("departments.txt", UnitRows(250));
  struct Case {
    int failAt;  // request number answered with failure, 0 none
    size_t requests;
    std::vector<Call> calls;
  } cases[] = {
      {0, 4, {{1, 100, 250}, {1, 200, 250}, {1, 250, 250}, {0, 250, 250}}},
      {3, 3, {{1, 100, 250}, {266, 200, 250}}},
      {1, 1, {{266, 0, 1}}},  // the clearing statement
  };
  int host = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    TSecrScale scale(false, host++);
    scale.FailRequest(c.failAt);
    Recorder r;
    EXPECT_EQ(Exec(scale, 0, 2, file.string(), r), c.calls.back().code);
    EXPECT_EQ(r.Calls(), c.calls);
    const auto reqs = scale.Requests();
    ASSERT_EQ(reqs.size(), c.requests);
    EXPECT_EQ(reqs[0].body, "delete from TypeGroupTb ");
    EXPECT_EQ(Header(reqs[0].head, "WD_PROCTYPE"), "98");
    EXPECT_EQ(Header(reqs[0].head, "WD_TASKTYPE"), "2");
    const size_t rows[] = {100, 100, 50};
    for (size_t i = 1; i < reqs.size(); ++i) {
      const std::string& body = reqs[i].body;
      size_t inserts = 0;
      for (size_t at = body.find("INSERT INTO"); at != std::string::npos; at = body.find("INSERT INTO", at + 1))
        ++inserts;
      EXPECT_EQ(inserts, rows[i - 1]) << i;
      EXPECT_EQ(Header(reqs[i].head, "WD_PROCTYPE"), "99");
    }
  }
}

// Deleting with "*" clears every table of the data type in one request; a
// clear (ProcType 6) sends one empty request. Hotkeys (105) go as 3.
TEST(TSecrTask, DeleteAllAndTheHotkeyDataType) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  struct Case {
    uint32_t procType;
    int32_t dataType;
    std::string taskType, body;
  } cases[] = {
      {3, 5, "196613", "Delete From DiscountGroupTb\r\nDelete From DiscountScheduleTb\r\n"},
      {3, 105, "196611", "Delete From CurCommTb_Relation\r\n"},
      {6, 1, "393217", ""},
  };
  int host = 8;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataType);
    TSecrScale scale(false, host++);
    Recorder r;
    EXPECT_EQ(Exec(scale, c.procType, c.dataType, "*", r), 0u);
    EXPECT_EQ(r.Calls(), (std::vector<Call>{{1, 1, 1}, {0, 1, 1}}));
    const auto reqs = scale.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(Header(reqs[0].head, "WD_TASKTYPE"), c.taskType);
    EXPECT_EQ(reqs[0].body, c.body);
  }
}

TEST(TSecrTask, HotkeyDownloadGoesOnTheWireAsDataType3) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  TSecrScale scale(true, 11);
  Recorder r;
  const fs::path file = WriteFile("hotkeys.txt", "PLUID\tHotKey\r\n7\t1\r\n");
  EXPECT_EQ(Exec(scale, 0, 105, file.string(), r), 0u);
  const auto reqs = scale.Requests();
  ASSERT_FALSE(reqs.empty());
  for (const Request& q : reqs) EXPECT_EQ(q.head.substr(4), std::string("\0\0\3\0", 4));
}

// Refusals happen before anything is sent.
TEST(TSecrTask, RefusedTasksSendNothing) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  const fs::path units = WriteFile("units.txt", kUnits);
  struct Case {
    const char* what;
    uint32_t procType;
    int32_t dataType;
    std::string file;
    uint32_t code;
  } cases[] = {
      {"no slot for ProcType 5", 5, 1, units.string(), 260},
      {"not a TSecr data type", 0, 50, units.string(), 261},
      {"a clear with a file of rows", 6, 1, units.string(), 260},
      {"an update of a file", 2, 4096, units.string(), 260},
      {"nutrition information has no table", 0, 27, units.string(), 261},
      // Departments are cleared before their rows: a file that is no table
      // of them leaves the scale's departments as they were.
      {"a header naming no department column", 0, 2, WriteFile("other.txt", "Foo\tBar\r\n1\t2\r\n").string(), 265},
      {"an empty file", 0, 2, WriteFile("empty.txt", "").string(), 265},
      {"a missing file", 0, 2, (vktest::TempDir() / "missing.txt").string(), 264},
  };
  int host = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSecrScale scale(false, host++);
    Recorder r;
    EXPECT_EQ(Exec(scale, c.procType, c.dataType, c.file, r), c.code);
    EXPECT_EQ(r.Last().code, c.code);
    EXPECT_TRUE(scale.Requests().empty());
  }
}

// A label table is stored under its number with its sixth field set to it.
TEST(TSecrTask, FileStoreSendsTheFileIntoItsFolder) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  struct Case {
    int32_t dataType;
    uint32_t dataId;
    std::string local, content, name, folder, sent;
  } cases[] = {
      {32, 4, "price.lf", "label bytes", "5.lf", "Label", "label bytes"},
      {34, 2, "price.tbl", "a,b,c,d,e,f,\r\nx,y\r\n", "3.tbl", "Label", "a,b,c,d,e,2,\r\nx,y\r\n"},
      {34, 2, "short.tbl", "a,b,c;\r\n", "3.tbl", "Label", "a,b,c,\r\n"},
      {152, 0, "anything.bin", "sms", "sms.bin", "File", "sms"},
      {4096, 0, "logo.bmp", "BM", "logo.bmp", "Image", "BM"},
  };
  int host = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    TSecrScale scale(false, host++);
    Recorder r;
    EXPECT_EQ(Exec(scale, 0, c.dataType, WriteFile(c.local, c.content).string(), r, c.dataId), 0u);
    const auto reqs = scale.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(Header(reqs[0].head, "WD_CLASSNAME"), "FileProc");
    EXPECT_EQ(Header(reqs[0].head, "WD_PROCTYPE"), "COVER");
    EXPECT_EQ(Header(reqs[0].head, "WD_DIRNAME"), c.folder);
    EXPECT_EQ(Header(reqs[0].head, "WD_FILENAME"), c.name);
    EXPECT_EQ(reqs[0].body, c.sent);
    EXPECT_EQ(r.Calls().front(), (Call{1, 0, static_cast<uint32_t>(c.sent.size())}));
    EXPECT_EQ(r.Last(), (Call{0, static_cast<uint32_t>(c.sent.size()), static_cast<uint32_t>(c.sent.size())}));
  }
}

// A listing and a delete name the folder; the listing is written to the
// output file as the scale sent it.
TEST(TSecrTask, FileListAndDelete) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  {
    TSecrScale scale(false, 30, "a.bmp\r\nb.bmp\r\n");
    Recorder r;
    const fs::path out = vktest::TempDir() / "list.txt";
    EXPECT_EQ(Exec(scale, 4, 4096, out.string(), r), 0u);
    const auto reqs = scale.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(Header(reqs[0].head, "WD_PROCTYPE"), "LIST");
    EXPECT_EQ(Header(reqs[0].head, "WD_DIRNAME"), "Image");
    EXPECT_EQ(Header(reqs[0].head, "WD_TASKTYPE"), std::to_string(4 * 65536 + 4096));
    EXPECT_EQ(ReadFile(out), "a.bmp\r\nb.bmp\r\n");
    EXPECT_EQ(r.Last(), (Call{0, 1, 1}));
  }
  {
    TSecrScale scale(false, 31);
    Recorder r;
    // The local file need not exist: it only names the file on the scale.
    EXPECT_EQ(Exec(scale, 3, 4096, "D:\\img\\logo.bmp", r), 0u);
    const auto reqs = scale.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(Header(reqs[0].head, "WD_PROCTYPE"), "DELETE");
    EXPECT_EQ(Header(reqs[0].head, "WD_DIRNAME"), "Image");
    EXPECT_EQ(Header(reqs[0].head, "WD_FILENAME"), "logo.bmp");
    EXPECT_EQ(r.Calls(), (std::vector<Call>{{1, 0, 1}, {1, 1, 1}, {0, 1, 1}}));
  }
}


// A file name the scale cannot take as it stands is refused with 260 and
// nothing is sent: over TCP a name of more than 32 UTF-8 bytes (it would
// arrive cut), on either link a name with a line end.
TEST(TSecrTask, FileNamesTheScaleCannotTakeAreRefused) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  const std::string n32(28, 'x');  // 32 bytes with ".bmp"
  std::string umlauts;  // 15 letters of 2 bytes: 34 bytes with ".bmp"
  for (int i = 0; i < 15; ++i) umlauts += "\xC3\x84";
  const struct {
    const char* what;
    bool tcp;
    uint32_t procType;
    std::string file;
    uint32_t code;
  } cases[] = {
      {"32 bytes over TCP", true, 3, "D:\\img\\" + n32 + ".bmp", 0},
      {"33 bytes over TCP", true, 3, "D:\\img\\" + n32 + "y.bmp", 260},
      {"34 bytes of 19 characters over TCP", true, 3, "D:\\img\\" + umlauts + ".bmp", 260},
      {"a long name stored over TCP", true, 0, WriteFile(n32 + "yy.bmp", "BM").string(), 260},
      {"a long name over HTTP", false, 3, "D:\\img\\" + n32 + "y.bmp", 0},
      {"a line feed over HTTP", false, 3, "D:\\img\\a\nb.bmp", 260},
      {"a carriage return over TCP", true, 3, "D:\\img\\a\rb.bmp", 260},
  };
  int host = 70;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSecrScale scale(c.tcp, host++);
    Recorder r;
    EXPECT_EQ(Exec(scale, c.procType, 4096, c.file, r), c.code);
    const auto reqs = scale.Requests();
    ASSERT_EQ(reqs.size(), c.code == 0 ? 1u : 0u);
    if (c.tcp && c.code == 0) {
      EXPECT_EQ(reqs[0].body, n32 + ".bmp");
    }
  }
}

// ---- Uploads ----

const std::string kXmlHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// A dataset packet as the HTTP link brings query results.
std::string Packet(const std::string& fields, const std::string& rows) {
  return kXmlHead + R"(<DATAPACKET Version="2.0"><METADATA><FIELDS>)" + fields +
         "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

std::string CountReply(bool tcp, int total) {
  if (tcp) return "TotalLine\r\n" + std::to_string(total) + "\r\n";
  return Packet(R"(<FIELD attrname="TotalLine" fieldtype="i4"/>)",
                "<ROW TotalLine=\"" + std::to_string(total) + "\"/>");
}

// Row k (from 0) of the simulated sale records: over TCP as the scale's
// text line, over HTTP as a packet record; and the line the output file
// gets for it. Row 0's name holds a tab, which both links carry escaped.
std::string SaleRow(bool tcp, int k) {
  const std::string id = std::to_string(k + 1);
  if (tcp) return id + "\t" + (k == 0 ? "a{$09}b" : "n" + id) + "\t1.5\t2024-03-05 14:07:09";
  return "<ROW ID=\"" + id + "\" Name=\"" + (k == 0 ? "a&#9;b" : "n" + id) +
         R"(" Price="1.50" Made="20240305T14:07:09000"/>)";
}
std::string SaleLine(bool tcp, int k) {
  const std::string id = std::to_string(k + 1);
  return id + "\t" + (k == 0 ? "a{$09}b" : "n" + id) + "\t1.5\t2024-03-05 14:07:09" + (tcp ? "" : "\t") + "\r\n";
}
const std::string kSaleHeader = "ID\tName\tPrice\tMade\r\n";

// A page of the simulated table of `rows` records, for a query that ends
// in " Limit a,b".
std::string PageReply(bool tcp, int rows, const std::string& query) {
  const size_t at = query.rfind(" Limit ");
  const int from = std::stoi(query.substr(at + 7));
  const int count = std::stoi(query.substr(query.find(',', at) + 1));
  std::string out = tcp ? "ID\tName\tPrice\tMade\r\n" : "";
  for (int k = from; k < std::min(rows, from + count); ++k) out += SaleRow(tcp, k) + (tcp ? "\r\n" : "");
  if (tcp) return out;
  return Packet(R"(<FIELD attrname="ID" fieldtype="i4"/><FIELD attrname="Name" fieldtype="string" WIDTH="40"/>)"
                R"(<FIELD attrname="Price" fieldtype="r8"/><FIELD attrname="Made" fieldtype="dateTime"/>)",
                out);
}

const std::string kMarkSales =
    "update LabelPrintRecordTb set uploadstatus=1 where uploadstatus=0 or uploadstatus is null ";
const std::string kSalesUploaded = "update LabelPrintRecordTb set uploadstatus=2 where uploadstatus=1";
const std::string kUtf8Bom = "\xEF\xBB\xBF";

// Sale records are marked, counted, fetched in pages of at most 100 and
// marked uploaded only when every page reached the file. A count or page
// the SDK cannot read, or a failed page, ends the task with 266 before the
// post-statement, so the marked rows are selected again next time.
TEST(TSecrTask, SaleRecordUploadMarksCountsPagesAndMarksUploaded) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  struct Case {
    const char* what;
    int rows;         // records the table holds
    int countAs;      // the count the scale answers; -1: an unreadable reply
    int failAt;       // request answered with failure, 0 none
    int badPageAt;    // request answered with an unreadable page, 0 none
    std::vector<std::pair<int, int>> pages;  // Limit of each page query
    bool post;        // the post-statement is sent
    std::vector<Call> calls;
    int linesWritten;
  } cases[] = {
      {"250 rows", 250, 250, 0, 0, {{0, 100}, {100, 100}, {200, 50}}, true,
       {{1, 0, 250}, {1, 100, 250}, {1, 200, 250}, {1, 250, 250}, {0, 250, 250}}, 250},
      {"no rows", 0, 0, 0, 0, {}, true, {{1, 0, 0}, {0, 0, 0}}, -1},
      {"fewer rows than counted", 3, 5, 0, 0, {{0, 5}, {3, 2}}, false, {{1, 0, 5}, {1, 3, 5}, {0, 3, 3}}, 3},
      {"unreadable count", 3, -1, 0, 0, {}, false, {{266, 0, 0}}, -1},
      {"failed second page", 250, 250, 4, 0, {{0, 100}, {100, 100}}, false, {{1, 0, 250}, {1, 100, 250}, {266, 100, 250}}, 100},
      {"unreadable second page", 250, 250, 0, 4, {{0, 100}, {100, 100}}, false,
       {{1, 0, 250}, {1, 100, 250}, {266, 100, 250}}, 100},
  };
  int host = 40;
  for (const bool tcp : {false, true}) {
    for (const Case& c : cases) {
      if (tcp && c.badPageAt != 0) continue;  // text lines are always readable
      SCOPED_TRACE(std::string(c.what) + (tcp ? " over TCP" : " over HTTP"));
      TSecrScale scale(tcp, host++);
      scale.FailRequest(c.failAt);
      scale.SetAnswer([&c, tcp](int n, const std::string& body) -> std::string {
        if (n == 2) return c.countAs < 0 ? (tcp ? "TotalLine\r\n" : "TotalLine\r\n3\r\n") : CountReply(tcp, c.countAs);
        if (n == c.badPageAt) return PageReply(tcp, c.rows, body).substr(0, 120);
        if (body.find(" Limit ") != std::string::npos) return PageReply(tcp, c.rows, body);
        return "";
      });
      const fs::path out = vktest::TempDir() / ("sales" + std::to_string(host) + ".txt");
      Recorder r;
      EXPECT_EQ(Exec(scale, 1, 263, out.string() + "?65001", r), c.calls.back().code);
      EXPECT_EQ(r.Calls(), c.calls);

      const auto reqs = scale.Requests();
      ASSERT_EQ(reqs.size(), 2 + c.pages.size() + (c.post ? 1 : 0));
      EXPECT_EQ(reqs[0].body, kMarkSales);
      const std::string& count = reqs[1].body;
      const std::string countHead = "Select Count(*) as TotalLine from (select ";
      ASSERT_EQ(count.substr(0, countHead.size()), countHead);
      ASSERT_EQ(count.back(), ')');
      const std::string select = count.substr(countHead.size() - 7, count.size() - countHead.size() + 6);
      EXPECT_EQ(select.substr(select.size() - 21), " Where uploadstatus=1");
      for (size_t i = 0; i < c.pages.size(); ++i)
        EXPECT_EQ(reqs[2 + i].body, select + " Limit " + std::to_string(c.pages[i].first) + "," +
                                        std::to_string(c.pages[i].second));
      if (c.post) {
        EXPECT_EQ(reqs.back().body, kSalesUploaded);
      }
      if (!tcp) {  // kind 16 (98) around the queries of kind 1 (258)
        const char* kinds[] = {"98", "258", "258", "258", "258", "98"};
        for (size_t i = 0; i < reqs.size(); ++i) {
          const bool last = c.post && i + 1 == reqs.size();
          EXPECT_EQ(Header(reqs[i].head, "WD_PROCTYPE"), last ? "98" : kinds[std::min<size_t>(i, 4)]) << i;
          EXPECT_EQ(Header(reqs[i].head, "WD_TASKTYPE"), std::to_string(65536 + 263)) << i;
        }
      }
      if (tcp) {
        for (const Request& q : reqs) EXPECT_EQ(q.head.substr(4), std::string("\1\0\7\1", 4));
      }

      std::string expected = kUtf8Bom;
      if (c.linesWritten >= 0) expected += kSaleHeader;
      for (int k = 0; k < c.linesWritten; ++k) expected += SaleLine(tcp, k);
      EXPECT_EQ(ReadFile(out), expected);
    }
  }
}

// Rows that do not reach the output file are not marked uploaded: the task
// ends with 269 before the post-statement, counting none of them as written.
TEST(TSecrTask, UploadIntoAFullDiskSendsNoPostStatement) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no device that is always full";
  TSecrScale scale(true, 64);
  scale.SetAnswer([](int n, const std::string& body) {
    if (n == 2) return CountReply(true, 3);
    return body.find(" Limit ") != std::string::npos ? PageReply(true, 3, body) : std::string();
  });
  Recorder r;
  EXPECT_EQ(Exec(scale, 1, 263, "/dev/full", r), 269u);
  EXPECT_EQ(r.Last(), (Call{269, 0, 3}));
  const auto reqs = scale.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].body, kMarkSales);
}

// PLUs by list (DataID 1): the numbers come from the ".lst" file beside
// the output file (any byte-order mark, first field trimmed, empty ones
// skipped) and go into the page queries; no count is asked. Without the
// list the task ends with 264 and sends nothing.
TEST(TSecrTask, PluUploadByList) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  for (const bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "TCP" : "HTTP");
    TSecrScale scale(tcp, tcp ? 60 : 61);
    scale.SetAnswer([tcp](int, const std::string&) {
      if (tcp) return std::string("ID\tName\r\n12\tapple\r\n7\tpear\r\n");
      return Packet(R"(<FIELD attrname="ID" fieldtype="i4"/><FIELD attrname="Name" fieldtype="string"/>)",
                    R"(<ROW ID="12" Name="apple"/><ROW ID="7" Name="pear"/>)");
    });
    const fs::path dir = vktest::TempDir();
    // UTF-16 LE with its mark: " 12 \tx", an empty line, "\t", "7".
    std::string list = "\xFF\xFE";
    for (char ch : std::string(" 12 \tx\r\n\r\n\t\r\n7\r\n")) list += std::string(1, ch) + '\0';
    std::ofstream(dir / "plus.lst", std::ios::binary) << list;
    const fs::path out = dir / "plus.txt";
    Recorder r;
    EXPECT_EQ(Exec(scale, 1, 0, out.string(), r, 1), 0u);
    EXPECT_EQ(r.Calls(), (std::vector<Call>{{1, 0, 2}, {1, 2, 2}, {0, 2, 2}}));
    const auto reqs = scale.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    const std::string& q = reqs[0].body;
    EXPECT_EQ(q.substr(0, 7), "select ");
    const std::string tail = " where Table0.BCode in (\"12\",\"7\")";
    ASSERT_GE(q.size(), tail.size());
    EXPECT_EQ(q.substr(q.size() - tail.size()), tail);
    EXPECT_EQ(q.find(" Limit "), std::string::npos);
    EXPECT_EQ(ReadFile(out), tcp ? "ID\tName\r\n12\tapple\r\n7\tpear\r\n" : "ID\tName\r\n12\tapple\t\r\n7\tpear\t\r\n");
  }
  TSecrScale scale(false, 62);
  Recorder r;
  EXPECT_EQ(Exec(scale, 1, 0, (vktest::TempDir() / "plus.txt").string(), r, 1), 264u);
  EXPECT_EQ(r.Calls(), (std::vector<Call>{{264, 0, 0}}));
  EXPECT_TRUE(scale.Requests().empty());
}

// Label definitions over HTTP become the 32-byte map of the label numbers
// in use, written raw: no byte-order mark, whatever the code page.
TEST(TSecrTask, LabelDefinitionUploadOverHttpWritesTheRawMap) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  TSecrScale scale(false, 63);
  scale.SetAnswer([](int n, const std::string&) {
    if (n == 1) return CountReply(false, 5);
    return Packet(R"(<FIELD attrname="ID" fieldtype="i4"/><FIELD attrname="LabelID" fieldtype="i4"/>)",
                  R"(<ROW ID="1" LabelID="1"/><ROW ID="2" LabelID="5"/><ROW ID="3" LabelID="32"/>)"
                  R"(<ROW ID="4" LabelID="33"/><ROW ID="5"/>)");
  });
  const fs::path out = vktest::TempDir() / "labels.bin";
  Recorder r;
  EXPECT_EQ(Exec(scale, 1, 35, out.string() + "?65001", r), 0u);
  EXPECT_EQ(r.Calls(), (std::vector<Call>{{1, 0, 5}, {1, 5, 5}, {0, 5, 5}}));
  std::string map(32, '\0');
  map[0] = map[4] = map[31] = '\1';
  EXPECT_EQ(ReadFile(out), map);
  const auto reqs = scale.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].body.substr(reqs[1].body.size() - 11), "  Limit 0,5");
}

}  // namespace
