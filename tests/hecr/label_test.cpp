// Label files: packages of 256 bytes addressed to a label by PackageNO, the
// design compressed on the way out and unpacked on the way back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/hecr_scale.h"
#include "support/sim_support.h"

namespace {

using namespace vemkasim;
using vktest::HecrScale;

constexpr int32_t kLabel = 32, kLabel33 = 33, kDesign = 34, kFormat = 35;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string Gzip(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Gunzip(const std::string& gz) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 31), Z_OK);
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

std::string Utf16Le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0'};
  return out;
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 256);
  return s;
}

// A label file goes out in 256-byte packages (Params 0, 1, 2, every one
// addressed to the label by PackageNO) and comes back byte for byte, with
// no byte-order mark before it.
TEST(HecrLabel, LabelFilesTravelInPackagesAddressedToTheirLabel) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  const std::string content = Pattern(600);
  auto file = vktest::WriteFile("label.lab", content);
  struct Case {
    int32_t type;
    uint16_t down, up;
  };
  for (const Case c : {Case{kLabel, 0x981E, 0x601E}, Case{kLabel33, 0x981F, 0x601F}}) {
    SCOPED_TRACE(c.type);
    vktest::Recorder r;
    ASSERT_EQ(scale.Exec(sdk, 0, c.type, file, &r, 7), 0u);
    EXPECT_EQ(r.Last(), (vktest::Call{0, 3, 3}));
    const auto frames = scale.Frames(c.down);
    ASSERT_EQ(frames.size(), 3u);
    const size_t sizes[] = {256, 256, 88};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(frames[i].param, i);
      EXPECT_EQ(frames[i].packageNo, 7);
      EXPECT_EQ(frames[i].data.size(), sizes[i]);
    }
    EXPECT_EQ(ToString(scale.Tables().Label(static_cast<uint8_t>(c.type), 7)), content);

    const auto dir = vktest::TempDir();
    ASSERT_EQ(scale.Exec(sdk, 1, c.type, dir / "back.lab?65001", nullptr, 7), 0u);
    EXPECT_EQ(vktest::ReadFile(dir / "back.lab"), content);
    for (const auto& f : scale.Frames(c.up)) EXPECT_EQ(f.packageNo, 7);
  }
  // Another label number is another label: the scale has none there.
  auto other = vktest::TempDir() / "other.lab";
  ASSERT_EQ(scale.Exec(sdk, 1, kLabel, other, nullptr, 8), 0u);
  EXPECT_EQ(vktest::ReadFile(other), "");
}

TEST(HecrLabel, AnEmptyLabelFileSendsNothing) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  vktest::Recorder r;
  ASSERT_EQ(scale.Exec(sdk, 0, kLabel, vktest::WriteFile("empty.lab", ""), &r, 1), 0u);
  EXPECT_EQ(r.Last(), (vktest::Call{0, 0, 0}));
  EXPECT_TRUE(scale.Frames(0x981E).empty());
}

// The design goes out as gzip and comes back with the label number as the
// sixth field of its first line and CR LF after every line. A first line
// that already ends in a comma keeps exactly that one, so the design stays
// the same however often it travels.
TEST(HecrLabel, DesignRoundTripSetsTheLabelNumberOnce) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  std::filesystem::path debugDir;
  auto& sdk = vktest::LoadSdkDefault(&debugDir);
  HecrScale scale;
  struct Case {
    std::string sent, back;
  };
  const Case cases[] = {
      {"a,b,c,d,e,f,g\r\nline2\nline3", "a,b,c,d,e,3,g,\r\nline2\r\nline3\r\n"},
      {"a,b,c,d,e,f,g,\r\n\r\nx\r", "a,b,c,d,e,3,g,\r\n\r\nx\r\n"},
      {"a,b,c,d,e,f\nx,y,z,1,2,3,4\n", "a,b,c,d,e,f\r\nx,y,z,1,2,3,4\r\n"},
      {"\xEF\xBB\xBF" "1,2,3,4,5,6,7,8", "\xEF\xBB\xBF" "1,2,3,4,5,3,7,8,\r\n"},
      {"\xFF\xFE" + Utf16Le("a,b,c,d,e,f,g\nz"), "\xFF\xFE" + Utf16Le("a,b,c,d,e,3,g,\r\nz\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    auto design = vktest::WriteFile("design.txt", c.sent);
    ASSERT_EQ(scale.Exec(sdk, 0, kDesign, design, nullptr, 3), 0u);
    const std::string stored = ToString(scale.Tables().Label(kDesign, 3));
    ASSERT_GE(stored.size(), 2u);
    EXPECT_EQ(stored.substr(0, 2), "\x1F\x8B");
    EXPECT_EQ(Gunzip(stored), c.sent);
    for (const auto& f : scale.Frames(0x9820)) EXPECT_EQ(f.packageNo, 3);
    // With debug output on, the compressed design is kept beside the task's
    // debug file.
    bool kept = false;
    for (const auto& e : std::filesystem::directory_iterator(debugDir))
      kept = kept || (e.path().filename().string().ends_with("_design.gz") && vktest::ReadFile(e.path()) == stored);
    EXPECT_TRUE(kept);

    auto back = vktest::TempDir() / "design_back.txt";
    ASSERT_EQ(scale.Exec(sdk, 1, kDesign, back, nullptr, 3), 0u);
    EXPECT_EQ(vktest::ReadFile(back), c.back);
    // Once more: nothing changes.
    ASSERT_EQ(scale.Exec(sdk, 0, kDesign, back, nullptr, 3), 0u);
    ASSERT_EQ(scale.Exec(sdk, 1, kDesign, back, nullptr, 3), 0u);
    EXPECT_EQ(vktest::ReadFile(back), c.back);
  }
}

// A framed design (AA BB, a 32-bit little-endian length, the bytes) is
// written as it is, never past the bytes that came.
TEST(HecrLabel, FramedDesignIsWrittenUpToItsLength) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  struct Case {
    std::string stored, written;
  };
  const Case cases[] = {
      {std::string("\xAA\xBB\x05\x00\x00\x00", 6) + "12345678", "12345"},
      {std::string("\xAA\xBB\xFF\xFF\xFF\x7F", 6) + "1234", "1234"},
  };
  for (const Case& c : cases) {
    scale.Tables().SetLabel(kDesign, 1, ToBytes(c.stored));
    auto back = vktest::TempDir() / "framed.txt";
    ASSERT_EQ(scale.Exec(sdk, 1, kDesign, back, nullptr, 1), 0u);
    EXPECT_EQ(vktest::ReadFile(back), c.written);
  }
}

// A design that is neither framed nor a whole gzip stream, or one that
// inflates past any label design's size, is 276, and the host's file stays
// as it was.
TEST(HecrLabel, DesignThatCannotBeUnpackedIs276AndLeavesTheFileAlone) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  const std::string whole = Gzip("a,b,c,d,e,f,g\r\n" + std::string(5000, 'x'));
  const std::string cases[] = {
      "not a design",
      whole.substr(0, whole.size() / 2),
      Gzip(std::string(9u << 20, '\0')),
  };
  for (const std::string& stored : cases) {
    SCOPED_TRACE(stored.size());
    scale.Tables().SetLabel(kDesign, 2, ToBytes(stored));
    auto back = vktest::WriteFile("kept.txt", "the host's design");
    vktest::Recorder r;
    EXPECT_EQ(scale.Exec(sdk, 1, kDesign, back, &r, 2), 276u);
    EXPECT_EQ(vktest::ReadFile(back), "the host's design");
  }
}

// The scale ends a label with a reply without data. A label still going
// when the upload has asked for its 256 packages did not arrive whole: 266,
// and the host's file stays as it was. One package less arrives whole.
TEST(HecrLabel, UploadThatReachesThePackageCapIs266) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  const std::string full = Pattern(256 * 256), fits = Pattern(255 * 256);
  for (const int32_t type : {kLabel, kDesign}) {
    SCOPED_TRACE(type);
    scale.Tables().SetLabel(static_cast<uint8_t>(type), 4, ToBytes(full));
    auto back = vktest::WriteFile("capped.lab", "old");
    vktest::Recorder r;
    EXPECT_EQ(scale.Exec(sdk, 1, type, back, &r, 4), 266u);
    EXPECT_EQ(r.Last(), (vktest::Call{266, 256, 256}));
    EXPECT_EQ(vktest::ReadFile(back), "old");
  }
  scale.Tables().SetLabel(kLabel, 4, ToBytes(fits));
  auto back = vktest::TempDir() / "fits.lab";
  vktest::Recorder r;
  ASSERT_EQ(scale.Exec(sdk, 1, kLabel, back, &r, 4), 0u);
  EXPECT_EQ(r.Last(), (vktest::Call{0, 255, 256}));
  EXPECT_EQ(vktest::ReadFile(back), fits);
}

// PackageNO has one byte: a larger label number would reach another label.
TEST(HecrLabel, LabelNumberAbove255IsRefused) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  scale.Tables().SetLabel(kLabel, 0, ToBytes("label zero"));
  auto file = vktest::WriteFile("l256.lab", "new label");
  EXPECT_EQ(scale.Exec(sdk, 0, kLabel, file, nullptr, 256), 261u);
  EXPECT_EQ(scale.Exec(sdk, 1, kLabel, vktest::TempDir() / "l300.lab", nullptr, 300), 261u);
  EXPECT_TRUE(scale.Frames(0x981E).empty());
  EXPECT_TRUE(scale.Frames(0x601E).empty());
  EXPECT_EQ(ToString(scale.Tables().Label(kLabel, 0)), "label zero");
  EXPECT_EQ(scale.Exec(sdk, 0, kLabel, file, nullptr, 255), 0u);
}

// The label format (35) is read back in one package; the scale takes none.
TEST(HecrLabel, LabelFormatIsReadInOnePackage) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  const std::string format = Pattern(100);
  scale.Tables().SetLabel(kFormat, 2, ToBytes(format));
  auto back = vktest::TempDir() / "format.bin";
  vktest::Recorder r;
  ASSERT_EQ(scale.Exec(sdk, 1, kFormat, back, &r, 2), 0u);
  EXPECT_EQ(r.Last(), (vktest::Call{0, 1, 1}));
  EXPECT_EQ(vktest::ReadFile(back), format);
  EXPECT_EQ(scale.Frames(0x6031).size(), 1u);
  EXPECT_EQ(scale.Exec(sdk, 0, kFormat, vktest::WriteFile("f.bin", "x"), nullptr, 2), 261u);
}

// A reply that answers another request (an earlier Param, another command)
// is waited past; the transfer still completes intact.
TEST(HecrLabel, StrayRepliesAreWaitedPast) {
  VKTEST_REQUIRE_IN_PROCESS_SCALES();
  auto& sdk = vktest::LoadSdkDefault();
  HecrScale scale;
  const std::string content = Pattern(700);
  HecrCommandFaults wrongParam;
  wrongParam.after = 1;
  wrongParam.wrongParam = 1;
  scale.Tables().SetFaults(0x981E, wrongParam);
  ASSERT_EQ(scale.Exec(sdk, 0, kLabel, vktest::WriteFile("stray.lab", content), nullptr, 5), 0u);
  EXPECT_EQ(ToString(scale.Tables().Label(kLabel, 5)), content);

  HecrCommandFaults wrongCmd;
  wrongCmd.after = 1;
  wrongCmd.wrongCmd = 1;
  scale.Tables().SetFaults(0x601E, wrongCmd);
  auto back = vktest::TempDir() / "stray_back.lab";
  ASSERT_EQ(scale.Exec(sdk, 1, kLabel, back, nullptr, 5), 0u);
  EXPECT_EQ(vktest::ReadFile(back), content);
}

}  // namespace
