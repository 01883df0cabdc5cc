// TSecr tasks end to end against the simulated scale's service, on both
// links: the statements the SDK sends run on the scale's SQLite database
// and the files land in its folders, so the tests check what the scale
// holds afterwards, not what was sent. The wire forms of the service's
// answers are checked through the SDK's own links as bare clients.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/tsecr/tsecr_service.h"
#include "support/hecr_scale.h"
#include "support/loopback.h"
#include "support/progress.h"
#include "support/sdk_loader.h"
#include "support/sim_support.h"
#include "runtime/codepage.h"
#include "transport/http_client.h"
#include "transport/tcp_client.h"
#include "tsecr/tsecr_tables.h"

namespace {

namespace fs = std::filesystem;
using namespace vemkasim;
using vk::test::LoopbackAddr;
using vktest::Call;
using vktest::ReadFile;
using vktest::Recorder;
using vktest::WriteFile;

struct LinkCase {
  const char* name;
  bool tcp;
};
constexpr LinkCase kLinks[] = {{"http", false}, {"tcp", true}};

// A simulated TSecr scale (discovery and service) on 127.0.K.host.
class Scale {
 public:
  Scale(bool tcp, int host) : addr_(LoopbackAddr(host)), scale_(addr_, Info(tcp)) { scale_.Start(); }

  SimTSecrService& Svc() { return scale_.Service(); }
  const std::string& Addr() const { return addr_; }

  uint32_t Exec(uint32_t procType, int32_t dataType, const std::string& file, Recorder& r, uint32_t dataId = 0) {
    auto& sdk = vktest::LoadSdkDefault();
    return sdk.Sync_ExecTask(vktest::U16(addr_).c_str(), 5002, 3, procType | dataId << 8, dataType,
                             vktest::U16(file).c_str(), &Recorder::Cb, &r);
  }

  // Rows of a query, one line each, cells joined by '|' (null as <null>).
  std::string Rows(const std::string& sql) {
    std::string out;
    for (const SqlRow& row : Svc().Sql(sql)) {
      for (size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + row[i].value_or("<null>");
      out += "\n";
    }
    return out;
  }

 private:
  static TSecrInfo Info(bool tcp) {
    TSecrInfo info;
    info.linkType = tcp ? 1 : 0;
    info.versionText = "3.0.2.16";
    return info;
  }
  std::string addr_;
  SimTSecrScale scale_;
};

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Units go in, change, and go out again; a text with a quote is stored
// with its quote.
TEST(TSecrSim, UnitsDownloadUpdateAndDeleteReachTheTable) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  const char* const kRows = "select UnitId, CUnit, Description from UnitTb order by UnitId";
  int host = 2;
  for (const LinkCase& link : kLinks) {
    SCOPED_TRACE(link.name);
    Scale scale(link.tcp, host++);
    struct Step {
      uint32_t procType;
      std::string file;  // content, or "*" for every row
      std::string rows;  // what the table holds afterwards
    } steps[] = {
        {0, "ID\tName\tDescription\r\n1\tkg\tkilogram\r\n2\tO'Brien\tsaid \"hi\"\r\n3\tlb\tpound\r\n",
         "1|kg|kilogram\n2|O'Brien|said \"hi\"\n3|lb|pound\n"},
        {2, "ID\tName\tDescription\r\n1\tkg\tkilo\r\n2\tO'Neill\tsaid 'so'\r\n",
         "1|kg|kilo\n2|O'Neill|said 'so'\n3|lb|pound\n"},
        {3, "ID\r\n3\r\n", "1|kg|kilo\n2|O'Neill|said 'so'\n"},
        {3, "*", ""},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.procType);
      Recorder r;
      const std::string file = s.file == "*" ? "*" : WriteFile("units.txt", s.file).string();
      EXPECT_EQ(scale.Exec(s.procType, 1, file, r), 0u);
      EXPECT_EQ(r.Last().code, 0u);
      EXPECT_EQ(scale.Rows(kRows), s.rows);
    }
  }
}

// 250 PLUs go as 100, 100 and 50 rows and every one reaches the PLU
// tables.
TEST(TSecrSim, PluDownloadOf250RowsGoesInBatches) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  std::string text = "ID\tName1\tPrice\r\n";
  for (int i = 1; i <= 250; ++i) text += std::to_string(i) + "\tplu " + std::to_string(i) + "\t" + std::to_string(i) + ".5\r\n";
  const fs::path file = WriteFile("plu.txt", text);
  int host = 4;
  for (const LinkCase& link : kLinks) {
    SCOPED_TRACE(link.name);
    Scale scale(link.tcp, host++);
    Recorder r;
    EXPECT_EQ(scale.Exec(0, 0, file.string(), r), 0u);
    EXPECT_EQ(r.Calls(), (std::vector<Call>{{1, 100, 250}, {1, 200, 250}, {1, 250, 250}, {0, 250, 250}}));
    const auto reqs = scale.Svc().Requests();
    ASSERT_EQ(reqs.size(), 3u);
    const size_t rows[] = {100, 100, 50};
    for (size_t i = 0; i < reqs.size(); ++i) EXPECT_EQ(Occurrences(reqs[i].body, "INSERT INTO CurCommTb("), rows[i]) << i;
    // The storage rack table is keyed by the sales category, which these rows leave at 0.
    EXPECT_EQ(scale.Svc().Cell("select count(*) from PluStorageRackTb"), "1");
    for (const char* table : {"CurCommTb", "CurCommTb_SC", "CurCommTb_Rizadoz"})
      EXPECT_EQ(scale.Svc().Cell(std::string("select count(*) from ") + table), "250") << table;
    EXPECT_EQ(scale.Rows("select BCode, CommName1, Sale1 from CurCommTb where BCode in ('1', '250') order by Sale1"),
              "1|plu 1|1.5\n250|plu 250|250.5\n");
  }
}

// A file is stored, fetched, listed and deleted; a clear empties the
// folder. The bytes are checked on the scale's disk and back.
TEST(TSecrSim, FilesStoreFetchListDeleteAndClear) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  const std::string bytes("BM\0\x01\xff\r\nend", 10);
  const fs::path local = WriteFile("logo.bmp", bytes);
  const fs::path other = WriteFile("other.bmp", "second");
  // A fetch names the remote file after the local one.
  fs::create_directories(vktest::TempDir() / "fetched");
  const fs::path out = vktest::TempDir() / "fetched" / "other.bmp";
  int host = 6;
  for (const LinkCase& link : kLinks) {
    SCOPED_TRACE(link.name);
    Scale scale(link.tcp, host++);
    const fs::path image = scale.Svc().Folder("Image");
    Recorder r;
    ASSERT_EQ(scale.Exec(0, 4096, local.string(), r), 0u);
    EXPECT_EQ(ReadFile(image / "logo.bmp"), bytes);
    ASSERT_EQ(scale.Exec(0, 4096, other.string(), r), 0u);

    fs::remove(out);
    ASSERT_EQ(scale.Exec(1, 4096, out.string(), r), 0u);
    EXPECT_EQ(ReadFile(out), "second");
    fs::remove(out);
    ASSERT_EQ(scale.Exec(4, 4096, out.string(), r), 0u);
    EXPECT_EQ(ReadFile(out), "logo.bmp\r\nother.bmp\r\n");

    ASSERT_EQ(scale.Exec(3, 4096, "D:\\img\\logo.bmp", r), 0u);
    EXPECT_FALSE(fs::exists(image / "logo.bmp"));
    EXPECT_TRUE(fs::exists(image / "other.bmp"));
    // Deleting a file the scale does not have fails.
    EXPECT_EQ(scale.Exec(3, 4096, "logo.bmp", r), 266u);

    ASSERT_EQ(scale.Exec(0, 4096, local.string(), r), 0u);
    ASSERT_EQ(scale.Exec(6, 4096, "logo.bmp", r), 0u);
    EXPECT_TRUE(fs::is_empty(image));
    EXPECT_EQ(r.Last(), (Call{0, 1, 1}));
  }
}

// A request the scale fails, answers with garbage, drops or never answers
// ends the task with 266 (a stalled reply within the link's read time-out,
// not a hang), and nothing is stored.
TEST(TSecrSim, FailedRequestsEndTheTaskWith266) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  const fs::path units = WriteFile("units.txt", "ID\tName\r\n1\tkg\r\n");
  struct Case {
    bool tcp;
    TSecrFault fault;
    const char* what;
  } cases[] = {
      {false, TSecrFault::Fail, "http WD_RETURN FAIL"},
      {false, TSecrFault::Http500, "http status 500"},
      {false, TSecrFault::Close, "http connection closed"},
      {false, TSecrFault::Malformed, "http reply not HTTP"},
      {false, TSecrFault::Stall, "http stalled reply"},
      {true, TSecrFault::Fail, "tcp result code 1"},
      {true, TSecrFault::Close, "tcp connection closed"},
      {true, TSecrFault::Malformed, "tcp reply head cut short"},
      {true, TSecrFault::LengthMinusOne, "tcp reply length -1"},
      {true, TSecrFault::LengthHuge, "tcp reply length 2^31-1"},
      {true, TSecrFault::Stall, "tcp stalled reply"},
  };
  int host = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scale scale(c.tcp, host++);
    scale.Svc().SetFault(c.fault);
    Recorder r;
    auto task = std::async(std::launch::async, [&] { return scale.Exec(0, 1, units.string(), r); });
    ASSERT_EQ(task.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_EQ(task.get(), 266u);
    EXPECT_EQ(r.Last().code, 266u);
    EXPECT_EQ(scale.Svc().Cell("select count(*) from UnitTb"), "0");
  }
}

// ---- The service's answers, read through the SDK's links as bare clients

std::unique_ptr<vk::TVKSDKLinkBase> LinkTo(Scale& scale, bool tcp) {
  std::unique_ptr<vk::TVKSDKLinkBase> link;
  if (tcp) link = std::make_unique<vk::TVKSDKTCPClient>();
  else link = std::make_unique<vk::TVKSDKHTTPClient>();
  link->SetHost(vktest::U16(scale.Addr()));
  link->SetPort(scale.Svc().Port());
  return link;
}

vk::TVKBytes Bytes(const std::string& s) { return vk::TVKBytes(s.begin(), s.end()); }
std::string Text(const vk::TVKBytes& b) { return std::string(b.begin(), b.end()); }

// Queries come back in the two wire forms the SDK reads: the dataset
// packet over HTTP and text lines over TCP.
TEST(TSecrSim, QueriesAreAnsweredInTheLinksWireForms) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  const std::string kSelect = "select UnitId, CUnit, Rate, Made from (select UnitId, CUnit, 1.5 as Rate, "
                              "DModify as Made from UnitTb) order by UnitId";
  struct Case {
    bool tcp;
    std::string sql, reply;
  } cases[] = {
      {false, kSelect,
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
       "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"UnitId\" fieldtype=\"i4\"/>"
       "<FIELD attrname=\"CUnit\" fieldtype=\"string\" WIDTH=\"255\"/><FIELD attrname=\"Rate\" fieldtype=\"r8\"/>"
       "<FIELD attrname=\"Made\" fieldtype=\"string\" WIDTH=\"255\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
       "<ROW UnitId=\"1\" CUnit=\"a&amp;b &lt;&quot;c&quot;&gt;&#13;&#10;&#9;\" Rate=\"1.5\" Made=\"2024-03-05 14:07:09\"/>"
       "<ROW UnitId=\"2\" Rate=\"1.5\"/></ROWDATA></DATAPACKET>"},
      {false, "Select Count(*) as TotalLine from (select * from UnitTb)",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
       "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"TotalLine\" fieldtype=\"i4\"/>"
       "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW TotalLine=\"2\"/></ROWDATA></DATAPACKET>"},
      {false, "select ProducedDate from CurCommTb_SC",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
       "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"ProducedDate\" fieldtype=\"dateTime\"/>"
       "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW ProducedDate=\"20240305T14:07:09000\"/></ROWDATA></DATAPACKET>"},
      // A name given twice is written once more with a suffix, since an
      // element holds each attribute name once.
      {false, "select UnitId as ID, UnitId + 1 as ID from UnitTb where UnitId = 2",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
       "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
       "<FIELD attrname=\"ID_1\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW ID=\"2\" ID_1=\"3\"/>"
       "</ROWDATA></DATAPACKET>"},
      {true, kSelect, "UnitId\tCUnit\tRate\tMade\r\n1\ta&b <\"c\">{$0D}{$0A}{$09}\t1.5\t2024-03-05 14:07:09\r\n2\t\t1.5\t"},
      {true, "Select Count(*) as TotalLine from (select * from UnitTb)", "TotalLine\r\n2"},
      {true, "select UnitId from UnitTb where UnitId > 5", "UnitId"},
  };
  int host = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Scale scale(c.tcp, host++);
    scale.Svc().Sql(
        "insert into UnitTb(UnitId, CUnit, DModify) values(1, 'a&b <\"c\">' || char(13, 10, 9), '2024-03-05 14:07:09');"
        "insert into UnitTb(UnitId) values(2);"
        "insert into CurCommTb_SC(BCode, ProducedDate) values('1', '2024-03-05 14:07:09')");
    auto link = LinkTo(scale, c.tcp);
    link->SetSQLProcHeader(1);
    vk::TVKBytes reply;
    ASSERT_TRUE(link->GetData(1, 1, 3000, reply, Bytes(c.sql)));
    EXPECT_EQ(Text(reply), c.reply);
  }
}

// The statements of one request are one transaction: a failing line fails
// the request and undoes the lines before it.
TEST(TSecrSim, AFailingStatementRollsBackItsRequest) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  int host = 40;
  for (const LinkCase& lc : kLinks) {
    SCOPED_TRACE(lc.name);
    Scale scale(lc.tcp, host++);
    auto link = LinkTo(scale, lc.tcp);
    link->SetSQLProcHeader(0);
    EXPECT_TRUE(link->ExecData(0, 1, 3000, 1, 0, {Bytes("INSERT INTO UnitTb(UnitId) VALUES(1)\r\n")}));
    EXPECT_FALSE(link->ExecData(0, 1, 3000, 1, 0,
                                {Bytes("INSERT INTO UnitTb(UnitId) VALUES(2)\r\nINSERT INTO NoSuchTb VALUES(3)\r\n")}));
    EXPECT_FALSE(link->ExecData(0, 1, 3000, 1, 0,
                                {Bytes("INSERT INTO UnitTb(UnitId) VALUES(3)\r\nINSERT INTO UnitTb(UnitId) VALUES(1)\r\n")}));
    EXPECT_EQ(scale.Rows("select UnitId from UnitTb"), "1\n");
    // Double-quoted text is a string literal, as on the scale.
    EXPECT_TRUE(link->ExecData(0, 1, 3000, 1, 0, {Bytes("INSERT INTO UnitTb(UnitId, CUnit) VALUES(4, \"g\")\r\n")}));
    EXPECT_EQ(scale.Svc().Cell("select CUnit from UnitTb where UnitId = 4"), "g");
  }
}

// File names and folders that could leave the scale's folder are refused.
TEST(TSecrSim, FileNamesOutsideTheFoldersAreRefused) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  Scale scale(false, 50);
  struct Case {
    std::u16string folder, name;
    bool ok;
  } cases[] = {
      {u"Image", u"fine.bmp", true}, {u"Image", u"..", false},          {u"Image", u"../x.bmp", false},
      {u"Image", u"a\\b.bmp", false}, {u"Image", u"a\x01.bmp", false},  {u"Image", u"", false},
      {u"../Image", u"x.bmp", false}, {u"NoSuchFolder", u"x.bmp", false}, {u".", u"x.bmp", false},
  };
  auto link = LinkTo(scale, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(vk::Utf16ToUtf8(c.folder + u"/" + c.name));
    link->SetFileProcHeader(0, c.folder, c.name);
    EXPECT_EQ(link->ExecFile(0, 4096, 3000, Bytes("data")), c.ok);
  }
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(scale.Svc().Root()))
    if (e.is_regular_file()) ++files;
  EXPECT_EQ(files, 1u);
  EXPECT_TRUE(fs::exists(scale.Svc().Folder("Image") / "fine.bmp"));
}


// A service port another server holds is not shared: the second service
// fails to start, whatever the link.
TEST(TSecrSim, ATakenServicePortFailsToStart) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  SimTSecrService first(LoopbackAddr(55), 0, TSecrLink::Http);
  first.Start();
  for (TSecrLink link : {TSecrLink::Http, TSecrLink::Tcp}) {
    SimTSecrService second(LoopbackAddr(55), first.Port(), link);
    EXPECT_THROW(second.Start(), std::runtime_error);
  }
}

// ---- Uploads

// The cells of a tab-separated text file, by header name: one map per
// data row.
std::vector<std::map<std::string, std::string>> TextRows(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    std::vector<std::string> cells;
    for (size_t from = 0;;) {
      const size_t tab = line.find('\t', from);
      cells.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    lines.push_back(std::move(cells));
  }
  std::vector<std::map<std::string, std::string>> rows;
  for (size_t i = 1; i < lines.size(); ++i) {
    auto& row = rows.emplace_back();
    // A name the header has twice keeps its first cell.
    for (size_t c = 0; c < lines[0].size() && c < lines[i].size(); ++c) row.emplace(lines[0][c], lines[i][c]);
  }
  return rows;
}

// One sample row for a data type: a value for every text column its
// definitions name, shaped by the column's literal format (digits for text,
// so that key and number checks of any data type accept them).
// A joined table's row comes back only when its first key equals the main
// table's, so that column takes the main key's value. Custom barcode
// formats (17) are those from number 150 on.
std::vector<std::pair<std::string, std::string>> SampleRow(int32_t dataType) {
  std::vector<std::pair<std::string, std::string>> row;
  std::string mainKey;
  const vk::TVKSDKSQLDefines defines = vk::GetSQLDefines(dataType);
  std::vector<std::u16string_view> joinKeys;
  for (size_t i = 1; i < defines.size(); ++i)
    for (const vk::TVKSDKSQLFieldInfo& f : defines[i].Fields())
      if (f.IsPrimary) {
        joinKeys.push_back(f.ImportName);
        break;
      }
  for (const vk::TVKSDKSQLDefineInfo& t : defines) {
    for (const vk::TVKSDKSQLFieldInfo& f : t.Fields()) {
      const bool joinKey = !mainKey.empty() && std::find(joinKeys.begin(), joinKeys.end(), f.ImportName) != joinKeys.end();
      if (f.ImportName.empty() || !f.ConstVal.empty()) continue;
      const std::string name = vk::Utf16ToUtf8(f.ImportName);
      if (std::any_of(row.begin(), row.end(), [&](const auto& c) { return c.first == name; })) continue;
      const std::string k = std::to_string(row.size() + 1);
      if (f.IsPrimary && mainKey.empty()) {
        mainKey = dataType == 17 ? "150" : f.FieldFmt == vk::SQLFmtText ? "1" + k : k;
        row.emplace_back(name, mainKey);
        continue;
      }
      if (joinKey) {
        row.emplace_back(name, mainKey);
        continue;
      }
      switch (f.FieldFmt) {
        case vk::SQLFmtDateTime: row.emplace_back(name, "2024-03-05 14:07:09"); break;
        case vk::SQLFmtDecimal: row.emplace_back(name, k + ".5"); break;
        case vk::SQLFmtText: row.emplace_back(name, "1" + k); break;
        default: row.emplace_back(name, k);
      }
    }
  }
  return row;
}

// Downloads the sample row of a data type to a fresh scale, uploads it
// again and compares the cells.
void RoundTrip(bool tcp, int host, int32_t dataType) {
  const auto sample = SampleRow(dataType);
  std::string header, values;
  for (const auto& [name, value] : sample) {
    header += (header.empty() ? "" : "\t") + name;
    values += (values.empty() ? "" : "\t") + value;
  }
  Scale scale(tcp, host);
  Recorder r;
  EXPECT_EQ(scale.Exec(0, dataType, WriteFile("sample.txt", header + "\r\n" + values + "\r\n").string(), r), 0u);
  const fs::path out = vktest::TempDir() / "uploaded.txt";
  fs::remove(out);
  EXPECT_EQ(scale.Exec(1, dataType, out.string(), r), 0u);
  const auto rows = TextRows(ReadFile(out));
  if (rows.size() != 1u) {
    ADD_FAILURE() << "rows: " << rows.size() << "\n" << ReadFile(out);
    return;
  }
  for (const auto& [name, value] : sample) {
    const auto it = rows[0].find(name);
    if (it == rows[0].end()) ADD_FAILURE() << name << " missing";
    else EXPECT_EQ(it->second, value) << name;
  }
}

// Every data type with a table comes back from the scale as it went in:
// a sample row downloaded, then uploaded, gives the same cells.
TEST(TSecrSim, DownloadThenUploadGivesTheSameCells) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  int host = 60;
  for (const LinkCase& link : kLinks) {
    for (int32_t dataType : vk::TSecrTableDataTypes()) {
      // 105 is 3; a picking finish builds its row from the task, not a file.
      if (dataType == 105 || dataType == 56 || vk::GetSQLDefines(dataType).empty()) continue;
      // Untied shelf labels (38) always go to a Hecr shelf system, without
      // detection.
      if (dataType == 38) continue;
      // Label definitions come back over HTTP as a 32-byte map, not as rows.
      if (dataType == 35 && !link.tcp) continue;
      SCOPED_TRACE(std::string(link.name) + " data type " + std::to_string(dataType));
      RoundTrip(link.tcp, host++, dataType);
    }
  }
}

// Sale records are marked as they are uploaded: the first upload gets the
// new ones and marks them 2, the next gets none; an upload whose page fails
// leaves its rows at 1, and the next upload gets them.
TEST(TSecrSim, SaleRecordUploadMarksWhatItGot) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto addRecords = [](Scale& scale, int from, int to) {
    for (int i = from; i <= to; ++i)
      scale.Svc().Sql("insert into LabelPrintRecordTb(IP, ReceiptNo, Lfcode, TotalPrice, SaleTime) values('10.0.0.1', 'R" +
                      std::to_string(i) + "', '7', " + std::to_string(i) + ".5, '2024-03-05 14:07:09')");
  };
  auto receipts = [](const fs::path& file) {
    std::string out;
    for (const auto& row : TextRows(ReadFile(file))) out += row.at("ReceiptNo") + " ";
    return out;
  };
  int host = 150;
  for (const LinkCase& link : kLinks) {
    SCOPED_TRACE(link.name);
    Scale scale(link.tcp, host++);
    const fs::path out = vktest::TempDir() / "sales.txt";
    const std::string status = "select group_concat(ReceiptNo || '=' || ifnull(uploadstatus, 'null'), ' ') from "
                               "(select * from LabelPrintRecordTb order by ReceiptNo)";
    addRecords(scale, 1, 3);
    Recorder r;
    fs::remove(out);
    ASSERT_EQ(scale.Exec(1, 263, out.string(), r), 0u);
    EXPECT_EQ(receipts(out), "R1 R2 R3 ");
    EXPECT_EQ(scale.Svc().Cell(status), "R1=2 R2=2 R3=2");

    fs::remove(out);
    ASSERT_EQ(scale.Exec(1, 263, out.string(), r), 0u);
    EXPECT_EQ(receipts(out), "");

    addRecords(scale, 4, 5);
    scale.Svc().SetFault(TSecrFault::Fail, 1, 2);  // the marking and the count pass, the page fails
    fs::remove(out);
    EXPECT_EQ(scale.Exec(1, 263, out.string(), r), 266u);
    EXPECT_EQ(scale.Svc().Cell(status), "R1=2 R2=2 R3=2 R4=1 R5=1");

    fs::remove(out);
    ASSERT_EQ(scale.Exec(1, 263, out.string(), r), 0u);
    EXPECT_EQ(receipts(out), "R4 R5 ");
    EXPECT_EQ(scale.Svc().Cell(status), "R1=2 R2=2 R3=2 R4=2 R5=2");
  }
}

// A query reply that is no dataset (HTTP) or whose count is no number
// (TCP) fails the upload instead of passing for "no rows".
TEST(TSecrSim, AnUnreadableQueryReplyEndsTheUploadWith266) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  int host = 160;
  for (const LinkCase& link : kLinks) {
    SCOPED_TRACE(link.name);
    Scale scale(link.tcp, host++);
    scale.Svc().Sql("insert into UnitTb(UnitId, CUnit) values(1, 'kg')");
    scale.Svc().SetFault(TSecrFault::BadPacket);
    Recorder r;
    EXPECT_EQ(scale.Exec(1, 1, (vktest::TempDir() / "units-up.txt").string(), r), 266u);
    EXPECT_EQ(r.Last().code, 266u);
  }
}

// vemka-sim serves TSecr scales on both links: a file stored through the
// SDK lands in the folder tree the command prints.
TEST(TSecrSim, VemkaSimServesTSecrScales) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  const std::string http = LoopbackAddr(170), tcp = LoopbackAddr(171);
  // The shell prints its process id and becomes vemka-sim, so the test can
  // end it.
  const std::string cmd = "echo $$; exec '" VEMKA_BINARY_DIR "/tools/vemka-sim' --no-scan --tsecr " + http +
                          " --tsecr-tcp " + tcp + " --duration 120";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[1024];
  ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
  const pid_t pid = static_cast<pid_t>(std::atoi(line));
  std::map<std::string, fs::path> roots;  // address -> folder tree
  while (roots.size() < 2 && std::fgets(line, sizeof line, p)) {
    const std::string l = line;
    const size_t on = l.find("TSecr service on "), files = l.find("files in ");
    if (on == std::string::npos || files == std::string::npos) continue;
    const std::string addr = l.substr(on + 17, l.find(':', on) - on - 17);
    roots[addr] = l.substr(files + 9, l.find_last_not_of("\r\n") - files - 8);
  }
  ASSERT_EQ(roots.size(), 2u);
  const fs::path local = WriteFile("cli.bmp", "picture");
  for (const std::string& addr : {http, tcp}) {
    SCOPED_TRACE(addr);
    Recorder r;
    EXPECT_EQ(vktest::LoadSdkDefault().Sync_ExecTask(vktest::U16(addr).c_str(), 5002, 3, 0, 4096,
                                                     vktest::U16(local.string()).c_str(), &Recorder::Cb, &r),
              0u);
    EXPECT_EQ(ReadFile(roots[addr] / "Image" / "cli.bmp"), "picture");
  }
  ::kill(pid, SIGTERM);
  while (std::fgets(line, sizeof line, p)) {
  }
  const int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
