// The settings a host makes before it starts tasks: the debug folder, and
// which code pages the library converts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/loopback.h"
#include "support/sdk_loader.h"

namespace {

namespace fs = std::filesystem;

TEST(SettingsExports, KnownCodePages) {
  vktest::Sdk& sdk = vktest::LoadSdkDefault();
  for (uint32_t cp : {0u, 936u, 950u, 1252u, 65001u, 1200u, 12541254u}) EXPECT_EQ(sdk.IsKnownCodePage(cp), 1) << cp;
  for (uint32_t cp : {12345u, 1u, 0xFFFFFFFFu}) EXPECT_EQ(sdk.IsKnownCodePage(cp), 0) << cp;
}

// The INI's folder stays unless the host insists; the folder it sets is
// created, reported back and used by the next task.
TEST(SettingsExports, TheHostChoosesTheDebugFolder) {
  fs::path iniDir;
  vktest::Sdk& sdk = vktest::LoadSdkDefault(&iniDir);
  auto current = [&] {
    std::u16string buf(512, u'\0');
    const int32_t n = sdk.GetDebugDirW(buf.data(), static_cast<int32_t>(buf.size()));
    buf.resize(static_cast<size_t>(n));
    return fs::path(buf);
  };
  const fs::path chosen = vktest::TempDir() / "chosen" / "debug";
  EXPECT_EQ(sdk.SetDebugDirW(chosen.u16string().c_str(), 0), 0);
  EXPECT_EQ(current(), iniDir);
  EXPECT_EQ(sdk.SetDebugDirW(nullptr, 1), 0);
  EXPECT_EQ(sdk.SetDebugDirW(u"", 1), 0);

  ASSERT_EQ(sdk.SetDebugDirW(chosen.u16string().c_str(), 1), 1);
  EXPECT_EQ(current(), chosen);
  EXPECT_TRUE(fs::is_directory(chosen));
  // A short buffer gets the start of the folder, NUL-terminated, and the
  // whole length.
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(sdk.GetDebugDirW(small, 4), static_cast<int32_t>(chosen.u16string().size()));
  EXPECT_EQ(std::u16string(small), chosen.u16string().substr(0, 3));

  // A task that finds no scale leaves its failure file in the new folder.
  const std::u16string file = u"*";
  EXPECT_EQ(sdk.Sync_ExecTask_PB(vktest::U16(vk::test::LoopbackAddr(97)).c_str(), 5002, 2, 0, 0, file.c_str()),
            static_cast<uint32_t>(VKSDK_ERR_NO_REPLY));
  EXPECT_FALSE(fs::is_empty(chosen));
}

}  // namespace
