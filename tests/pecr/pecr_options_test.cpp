// The option block of a Pecr scale: written whole with one frame (14 / 20),
// read with one frame (108), one line per option; a written DotCount is
// what later PLU transfers scale their prices by.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/hecr_scale.h"
#include "support/pecr_scale.h"
#include "support/sim_support.h"

namespace {

using namespace vemkasim;
using vktest::PecrScale;

constexpr int32_t kOptions = 16, kPlu = 0;

TEST(PecrOptions, DownloadReplacesTheBlockAndLaterPluPricesFollowDotCount) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  PecrScale scale;
  scale.Tables().SetParameters(Bytes(256, 0x11));
  vktest::Recorder r;
  ASSERT_EQ(scale.Exec(0, kOptions, vktest::WriteFile("options.txt", "Name\tValue\r\nDotCount\t3\r\nUseUnit1\t258\r\n"),
                       &r),
            0u);
  EXPECT_EQ(r.Calls(), (std::vector<vktest::Call>{{1, 0, 1}, {1, 1, 1}, {0, 1, 1}}));
  EXPECT_EQ(scale.Requests(), (std::vector<std::pair<int, int>>{{14, 20}, {14, 2}}));

  // Every option the file does not name is reset to 0.
  Bytes expected(256, 0);
  expected[15] = 0x02, expected[16] = 0x01;  // UseUnit1, two bytes little-endian
  expected[17] = 3;
  EXPECT_EQ(Hex(scale.Tables().Parameters()), Hex(expected));

  // Three decimals: 1.5 travels as 1500.
  ASSERT_EQ(scale.Exec(0, kPlu, vktest::WriteFile("plu.txt", "ID\tPrice\r\n7\t1.5\r\n")), 0u);
  const auto rec = scale.Tables().PluRecord(7);
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ(Hex(Bytes(rec->begin() + 43, rec->begin() + 47)), Hex(Bytes{0x00, 0x00, 0x15, 0x00}));
}

TEST(PecrOptions, UploadWritesEveryOptionOfTheFamilysTable) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  PecrScale scale;
  Bytes block(256, 0);
  block[7] = 1;                    // PrintBackGround
  block[15] = 0x2C, block[16] = 0x01;  // UseUnit1 300
  block[17] = 1;                   // DotCount
  block[18] = 9;                   // no option here
  block[50] = 2;                   // SYS_LABEL_ROTATE
  block[99] = 4;                   // SYS_KM40SCALEPLUALPCSSALE
  block[110] = 7;                  // no option here
  block[240] = 'S', block[241] = 'K';
  block[250] = 12;                 // DepartmentID
  scale.Tables().SetParameters(block);
  auto back = vktest::TempDir() / "options_back.txt";
  vktest::Recorder r;
  ASSERT_EQ(scale.Exec(1, kOptions, back, &r), 0u);
  EXPECT_EQ(r.Last(), (vktest::Call{0, 1, 1}));
  EXPECT_EQ(scale.Requests(), (std::vector<std::pair<int, int>>{{108, 0}, {14, 2}}));
  ASSERT_EQ(scale.Frames(108).size(), 1u);
  EXPECT_EQ(scale.Frames(108)[0].size(), 259u);

  const auto lines = vktest::Lines(back);
  ASSERT_EQ(lines.size(), 109u);
  EXPECT_EQ(lines[0], "Name\tValue");
  EXPECT_EQ(lines[1], "PrintBackGround\t1");
  EXPECT_EQ(lines[108], "DepartmentID\t12");
  for (const char* line : {"UseUnit1\t300", "DotCount\t1", "SYS_LABEL_ROTATE\t2", "SYS_KM40SCALEPLUALPCSSALE\t4",
                           "SYS_STOCKID\tSK"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  for (const char* name : {"UseUnit2", "SYS_QRCODE_ETX_CHAR", "SYS_ForceBarcodeFlag", "LabelRotate"})
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(name, 0) == 0; }),
              0)
        << name;

  // The uploaded file downloads back to the same block, minus the bytes
  // that carry no option.
  ASSERT_EQ(scale.Exec(0, kOptions, back), 0u);
  block[18] = 0, block[110] = 0;
  EXPECT_EQ(Hex(scale.Tables().Parameters()), Hex(block));
}

// A file that gives no block, or a value too large for its option, writes
// nothing (the closing frame still goes); a block the scale does not
// acknowledge with the one byte 02 is 266.
TEST(PecrOptions, DownloadFailures) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  struct Case {
    const char* name;
    std::string text;
    bool nak;
    uint32_t code;
  };
  const Case cases[] = {
      {"no header", "DotCount\t3\r\n", false, 265},
      {"empty file", "", false, 265},
      {"UseUnit1 too large", "Name\tValue\r\nUseUnit1\t65536\r\n", false, 267},
      {"not acknowledged", "Name\tValue\r\nDotCount\t3\r\n", true, 266},
  };
  int host = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PecrScale scale({}, host++);
    if (c.nak) {
      PecrRequestFaults f;
      f.nak = -1;
      scale.Tables().SetFaults(14, f);
    }
    EXPECT_EQ(scale.Exec(0, kOptions, vktest::WriteFile("options.txt", c.text)), c.code);
    const auto requests = scale.Requests();
    EXPECT_EQ(requests.back(), (std::pair<int, int>{14, 2}));
    if (c.nak) continue;
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(scale.Tables().Parameters()[17], 2);
  }
}

}  // namespace
