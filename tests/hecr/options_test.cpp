// The option block of a Hecr scale: a name/value file becomes one 256-byte
// block with every option at its offset (and every option the file does not
// name at zero), an upload writes one line per option, and a conversion of
// a block gives the same lines as an upload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hecr_scale.h"
#include "support/sim_support.h"

namespace {

using namespace vemkasim;
using vktest::HecrScale;
namespace fs = std::filesystem;

constexpr int32_t kOptions = 16;
constexpr uint16_t kWrite = 0x9850, kRead = 0x6028;

// A block with a few options set, as a scale would hold it.
Bytes SampleBlock() {
  Bytes b(256, 0);
  b[7] = 1;                    // PrintBackGround
  b[17] = 3;                   // DotCount
  b[27] = 0x12, b[28] = 0x34;  // OptionsPassword 1234
  b[42] = 0x00, b[43] = 0x42;  // EditPricePassword 42
  b[55] = 0x99, b[56] = 0x99;  // TarePassword 9999
  b[240] = 'S', b[241] = 'T', b[242] = '0', b[243] = '1';  // SYS_STOCKID
  b[244] = 'D', b[245] = '7';                              // SYS_DEVICEID
  b[250] = 255;                // DepartmentID
  return b;
}

TEST(HecrOptions, DownloadPlacesEachOptionAtItsOffsetAndZeroesTheRest) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  // Whatever the scale held before is replaced by the whole block.
  scale.Tables().SetArea(kOptions, Bytes(256, 0x5A));
  // Names are matched ignoring case; a name given twice takes its later
  // value (also a shorter text, which leaves nothing of the longer one);
  // unknown names and lines without exactly two cells are ignored; the last
  // line has no line end.
  const std::string text =
      "Name\tValue\r\n"
      "DotCount\t2\r\n"
      "optionslock\t1\r\n"
      "OptionsPassword\t1234\r\n"
      "EditPricePassword\t42\r\n"
      "SYS_STOCKID\tABCDEF\r\n"
      "SYS_DEVICEID\tD7\r\n"
      "NoSuchOption\t9\r\n"
      "PaperType\t4\textra\r\n"
      "PrintDelay\t3\r\n"
      "PrintDelay\t5\r\n"
      "SYS_STOCKID\tXY\r\n"
      "LabelAlign\tabc\r\n"
      "DepartmentID\t9";
  vktest::Recorder r;
  ASSERT_EQ(scale.Exec(sdk, 0, kOptions, vktest::WriteFile("options.txt", text), &r), 0u);
  EXPECT_EQ(r.Calls(), (std::vector<vktest::Call>{{1, 0, 1}, {1, 1, 1}, {0, 1, 1}}));

  Bytes expected(256, 0);
  expected[17] = 2;
  expected[21] = 1;
  expected[27] = 0x12, expected[28] = 0x34;
  expected[42] = 0x00, expected[43] = 0x42;
  expected[38] = 5;
  expected[240] = 'X', expected[241] = 'Y';
  expected[244] = 'D', expected[245] = '7';
  expected[250] = 9;
  const auto frames = scale.Frames(kWrite);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].param, 0);
  EXPECT_EQ(Hex(frames[0].data), Hex(expected));
  EXPECT_EQ(Hex(scale.Tables().Area(kOptions)), Hex(expected));
}

// Files that give no block, or a value its option cannot hold, send
// nothing; the others show the header forms that are accepted.
TEST(HecrOptions, DownloadFileCases) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  struct Case {
    const char* name;
    std::string text;
    uint32_t code;
    size_t at;      // a byte to check when the block is sent
    uint8_t value;
  };
  const Case cases[] = {
      {"value first", "Value\tName\r\n3\tPaperType\r\n", 0, 11, 3},
      {"upper case header", "NAME\tVALUE\r\nPaperType\t4\r\n", 0, 11, 4},
      {"header only, no line end", "Name\tValue", 0, 17, 0},
      {"no header", "DotCount\t2\r\nOptionsLock\t1\r\n", 265, 0, 0},
      {"empty file", "", 265, 0, 0},
      {"three header cells", "Name\tValue\tMore\r\nDotCount\t2\r\n", 265, 0, 0},
      {"other header", "Option\tSetting\r\nDotCount\t2\r\n", 265, 0, 0},
      {"byte too large", "Name\tValue\r\nDotCount\t2\r\nOptionsLock\t256\r\n", 267, 0, 0},
      {"password of five digits", "Name\tValue\r\nTarePassword\t12345\r\n", 267, 0, 0},
  };
  int host = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HecrScale scale({}, host++);
    vktest::Recorder r;
    EXPECT_EQ(scale.Exec(sdk, 0, kOptions, vktest::WriteFile("options.txt", c.text), &r), c.code);
    const auto frames = scale.Frames(kWrite);
    if (c.code != 0) {
      EXPECT_TRUE(frames.empty());
      EXPECT_EQ(r.Calls().size(), 2u);  // the start, then the failure
      continue;
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data.size(), 256u);
    EXPECT_EQ(frames[0].data[c.at], c.value);
  }
}

TEST(HecrOptions, UploadWritesEveryOptionInTableOrderAndDownloadsBackUnchanged) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  scale.Tables().SetArea(kOptions, SampleBlock());
  auto back = vktest::TempDir() / "options_back.txt";
  vktest::Recorder r;
  ASSERT_EQ(scale.Exec(sdk, 1, kOptions, back, &r), 0u);
  EXPECT_EQ(r.Calls(), (std::vector<vktest::Call>{{1, 0, 1}, {1, 1, 1}, {0, 1, 1}}));
  ASSERT_EQ(scale.Frames(kRead).size(), 1u);
  EXPECT_TRUE(scale.Frames(kRead)[0].data.empty());

  const auto lines = vktest::Lines(back);
  ASSERT_EQ(lines.size(), 127u);
  EXPECT_EQ(lines[0], "Name\tValue");
  EXPECT_EQ(lines[1], "PrintBackGround\t1");
  EXPECT_EQ(lines[12], "SYS_QRCODE_ETX_CHAR\t0");
  EXPECT_EQ(lines[126], "DepartmentID\t255");
  for (const char* line : {"DotCount\t3", "OptionsPassword\t1234", "EditPricePassword\t42", "TarePassword\t9999",
                           "SYS_STOCKID\tST01", "SYS_DEVICEID\tD7"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

  // The uploaded file downloads back to the same block.
  scale.Tables().SetArea(kOptions, Bytes(256, 0));
  ASSERT_EQ(scale.Exec(sdk, 0, kOptions, back), 0u);
  EXPECT_EQ(Hex(scale.Tables().Area(kOptions)), Hex(SampleBlock()));
}

TEST(HecrOptions, UploadReplyWithoutTheBlockEndsWith266) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrCommandFaults wrongCmd, noData;
  wrongCmd.wrongCmd = -1;
  noData.emptyData = -1;
  int host = 20;
  for (const HecrCommandFaults& f : {wrongCmd, noData}) {
    HecrScale scale({}, host++);
    scale.Tables().SetFaults(kRead, f);
    auto back = vktest::TempDir() / "options_bad.txt";
    vktest::Recorder r;
    EXPECT_EQ(scale.Exec(sdk, 1, kOptions, back, &r), 266u);
    EXPECT_EQ(vktest::Lines(back), std::vector<std::string>{"Name\tValue"});
  }
}

// Offline, a 256-byte block converts to the lines an upload of the same
// block writes; a file shorter than a block is not one.
TEST(HecrOptions, Bin2TxtOfABlockGivesTheUploadLines) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  scale.Tables().SetArea(kOptions, SampleBlock());
  auto uploaded = vktest::TempDir() / "options_up.txt";
  ASSERT_EQ(scale.Exec(sdk, 1, kOptions, uploaded), 0u);

  const Bytes block = SampleBlock();
  auto bin = vktest::WriteFile("options.bin", std::string(block.begin(), block.end()));
  auto txt = vktest::TempDir() / "options_conv.txt";
  ASSERT_EQ(sdk.Bin2TxtA("CodePage=1252", 2, kOptions, bin.string().c_str(), txt.string().c_str(), 0), 0u);
  EXPECT_EQ(vktest::Lines(txt), vktest::Lines(uploaded));

  auto shortBin = vktest::WriteFile("options_short.bin", std::string(100, '\0'));
  EXPECT_EQ(sdk.Bin2TxtA("CodePage=1252", 2, kOptions, shortBin.string().c_str(), txt.string().c_str(), 0), 265u);
}

}  // namespace
