/*
 * Checks the process-wide system parameters that SysParams() loads on first use, or that
 * LoadSysParams loads on request. Each test points the loader at an INI file, either through the
 * VEMKASDK_INI environment variable or through test::LoadIni, and then reads fields of the
 * returned record. The tests cover the defaults used when the file is absent, and the INI path
 * derived from the library path with any shared-library version dropped. They also cover parsing
 * of every key, case-insensitive section and key names, and creation of the debug directory only
 * when logging output is enabled.
 */
#include "runtime/sysparams.h"

#include <gtest/gtest.h>

#include "runtime/library_name.h"
#include "runtime/platform.h"
#include "runtime_test_support.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

TEST(SysParams, MissingFileGivesDefaultsAndCreatesTheLibraryLogDirectory) {
  test::TempDir dir;
  // The named file does not exist. Loading still succeeds with defaults, and ParamFile keeps the
  // path while ParamFileExists is false.
  test::SetEnv("VEMKASDK_INI", (dir / "absent.ini").string());
  const auto& p = SysParams();  // loads lazily
  EXPECT_EQ(p.ParamFile, dir / "absent.ini");
  EXPECT_FALSE(p.ParamFileExists);
  EXPECT_EQ(p.SyncTimeOut, 3000);
  EXPECT_EQ(p.SyncTryCount, 5);
  EXPECT_EQ(p.GetDeviceTimeOut, 3000);
  EXPECT_EQ(p.GetDeviceTryCount, 3);
  EXPECT_EQ(p.ClearDataTimeOut, 20000);
  EXPECT_EQ(p.ClearDataTryCount, 3);
  EXPECT_EQ(p.UpdateFirmwareTimeOut, 10000);
  EXPECT_EQ(p.UpdateFirmwareTryCount, 10);
  EXPECT_TRUE(p.OutputDebug);
  EXPECT_EQ(p.OutputLog, 2);
  EXPECT_EQ(p.DebugDays, 7);
  EXPECT_TRUE(p.ClearHotkey4TS && p.ClearGroup4TS && p.TrimPLUID4TS && p.TrimPLUCode4TS && p.AutoSyncTime);
  EXPECT_FALSE(p.ExpandName1 || p.Minus2Delete || p.WeightUseg || p.SaleRecordUseg || p.DetectProtocol);
  EXPECT_TRUE(p.Customer.empty() && p.OldM3Mode.empty() && p.ForceBarcode1.empty());
#ifdef _WIN32
  EXPECT_EQ(p.AnsiCodePage, syscp::DefaultAnsiCodePage());  // the system's ANSI code page
#else
  // Off Windows the default code page is 65001, which is UTF-8.
  EXPECT_EQ(p.AnsiCodePage, 65001u);
#endif
  EXPECT_EQ(p.KM40ACP, 0);
  // The default log folder sits beside the library. It exists after loading because the default
  // OutputLog is 2, which is nonzero.
  const fs::path logDir = platform::LibraryPath().parent_path() / "vemkasdk_log";
  EXPECT_EQ(fs::path(p.DebugDir), logDir);
  EXPECT_TRUE(fs::is_directory(logDir));
}

TEST(SysParams, WithoutOverrideTheIniSitsBesideTheLibrary) {
  // An empty override counts as none. For example, /usr/lib/libvemkasdk.so gives
  // /usr/lib/libvemkasdk.ini, and LoadSysParams returns 0.
  test::SetEnv("VEMKASDK_INI", "");
  ASSERT_EQ(LoadSysParams(), 0);
  fs::path want = platform::LibraryPath();
  want.replace_extension(".ini");
  EXPECT_EQ(SysParams().ParamFile, want);
}

// The INI file and log directory are named after libvemkasdk.so, also when
// the library was loaded as libvemkasdk.so.0 and that resolves to
// libvemkasdk.so.0.1.0.
TEST(SysParams, LibraryNameDropsTheSharedLibraryVersion) {
  // Only whole dot-separated runs of digits after the final ".so" are dropped. An empty part ("0."
  // or "0..1"), a non-numeric suffix ("old") or ".so.1" inside a directory name leaves the path as
  // it is.
  const struct {
    const char *in, *out;
  } cases[] = {
      {"/usr/lib/libvemkasdk.so.0.1.0", "/usr/lib/libvemkasdk.so"},
      {"/usr/lib/libvemkasdk.so.0", "/usr/lib/libvemkasdk.so"},
      {"/usr/lib/libvemkasdk.so.12.345", "/usr/lib/libvemkasdk.so"},
      {"/usr/lib/libvemkasdk.so", "/usr/lib/libvemkasdk.so"},
      {"/opt/x/VemkaSDK.dll", "/opt/x/VemkaSDK.dll"},
      {"/usr/lib/libvemkasdk.so.0.", "/usr/lib/libvemkasdk.so.0."},
      {"/usr/lib/libvemkasdk.so.0..1", "/usr/lib/libvemkasdk.so.0..1"},
      {"/usr/lib/libvemkasdk.so.old", "/usr/lib/libvemkasdk.so.old"},
      {"/usr/lib/libvemkasdk.so.", "/usr/lib/libvemkasdk.so."},
      {"/srv/a.so.1/test_runtime", "/srv/a.so.1/test_runtime"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::WithoutSoVersion(c.in), fs::path(c.out)) << c.in;
  // After stripping, replace_extension swaps ".so" for ".ini": libvemkasdk.so.0.1.0 becomes
  // libvemkasdk.so, which becomes libvemkasdk.ini.
  fs::path ini = platform::WithoutSoVersion("/usr/lib/libvemkasdk.so.0.1.0");
  EXPECT_EQ(ini.replace_extension(".ini"), fs::path("/usr/lib/libvemkasdk.ini"));
}

TEST(SysParams, ReadsEveryKey) {
  test::TempDir dir;
  const std::string debugDir = (dir / "deep" / "logs").string();
  // LoadIni writes this text as params.ini in dir and loads it, as the ParamFile check below
  // expects. Keys absent from the file, such as KM40ACP, keep their defaults.
  test::LoadIni(dir,
                "[System]\n"
                "SyncTimeOut=1001\nSyncTryCount=2\nGetDeviceTimeOut=fast\nGetDeviceTryCount=4\n"
                "ClearDataTimeOut=1003\nClearDataTryCount=5\nUpdateFirmwareTimeOut=1004\n"
                "UpdateFirmwareTryCount=6\nOutputDebug=0\nOutputLog=1\nDebugDays=30\n"
                "DebugDir=" + debugDir + "\nOldM3Mode=2\nAnsiCodePage=936\n"
                "[Function]\n"
                "ExpandName1=1\nForceBarcode1=b1\nMinus2Delete=5\nForceFlag1=f1\nForceFlag2=f2\nForceFlag3=f3\n"
                "ForceProducedDateRule=r\nForceFreshnessDateFrom=fr\nForceValidDateFrom=va\n"
                "ForcePackageDateFrom=pa\nClearHotkey4TS=0\nClearGroup4TS=0\nTrimPLUID4TS=0\n"
                "TrimPLUCode4TS=0\nAutoSyncTime=0\nCustomer=abc\nWeightUseg=1\nSaleRecordUseg=1\n"
                "DetectProtocol=1\n");
  const auto& p = SysParams();
  EXPECT_TRUE(p.ParamFileExists);
  EXPECT_EQ(p.ParamFile, dir / "params.ini");
  EXPECT_EQ(p.SyncTimeOut, 1001);
  EXPECT_EQ(p.SyncTryCount, 2);
  EXPECT_EQ(p.GetDeviceTimeOut, 3000);  // "fast" is no number
  EXPECT_EQ(p.GetDeviceTryCount, 4);
  EXPECT_EQ(p.ClearDataTimeOut, 1003);
  EXPECT_EQ(p.ClearDataTryCount, 5);
  EXPECT_EQ(p.UpdateFirmwareTimeOut, 1004);
  EXPECT_EQ(p.UpdateFirmwareTryCount, 6);
  EXPECT_FALSE(p.OutputDebug);
  EXPECT_EQ(p.OutputLog, 1);
  EXPECT_EQ(p.DebugDays, 30);
  EXPECT_EQ(fs::path(p.DebugDir), fs::path(debugDir));
  EXPECT_TRUE(fs::is_directory(debugDir));  // created with its parents because OutputLog > 0
  EXPECT_EQ(p.OldM3Mode, u"2");
  EXPECT_EQ(p.AnsiCodePage, 936u);
  // Minus2Delete=5 still reads as true, so a flag is not limited to the values 0 and 1.
  EXPECT_TRUE(p.ExpandName1 && p.Minus2Delete && p.WeightUseg && p.SaleRecordUseg && p.DetectProtocol);
  EXPECT_FALSE(p.ClearHotkey4TS || p.ClearGroup4TS || p.TrimPLUID4TS || p.TrimPLUCode4TS || p.AutoSyncTime);
  EXPECT_EQ(p.ForceBarcode1, u"b1");
  EXPECT_EQ(p.ForceFlag1, u"f1");
  EXPECT_EQ(p.ForceFlag2, u"f2");
  EXPECT_EQ(p.ForceFlag3, u"f3");
  EXPECT_EQ(p.ForceProducedDateRule, u"r");
  EXPECT_EQ(p.ForceFreshnessDateFrom, u"fr");
  EXPECT_EQ(p.ForceValidDateFrom, u"va");
  EXPECT_EQ(p.ForcePackageDateFrom, u"pa");
  // Customer is upper-cased on load: "abc" becomes "ABC".
  EXPECT_EQ(p.Customer, u"ABC");
  EXPECT_EQ(p.KM40ACP, 0);
}

TEST(SysParams, DebugDirIsNotCreatedWhenBothOutputsAreOff) {
  test::TempDir dir;
  const fs::path debugDir = dir / "never";
  // With both OutputDebug and OutputLog at 0, DebugDir is recorded but never created.
  test::LoadIni(dir, "[System]\nOutputDebug=0\nOutputLog=0\nDebugDir=" + debugDir.string() + "\n");
  EXPECT_FALSE(fs::exists(debugDir));
}

TEST(SysParams, ExplicitMissingFileChangesNothing) {
  test::TempDir dir;
  test::LoadIni(dir, "[System]\nSyncTimeOut=1234\n");
  // An explicit path that does not exist returns -1 and leaves every earlier value in place,
  // ParamFile included.
  EXPECT_EQ(LoadSysParams(dir / "nope.ini"), -1);
  EXPECT_EQ(SysParams().SyncTimeOut, 1234);
  EXPECT_EQ(SysParams().ParamFile, dir / "params.ini");
}

TEST(SysParams, EnvironmentOverrideIsReadOnFirstUse) {
  test::TempDir dir;
  // The lowercase "[system]" and "synctrycount" still match, and Customer is trimmed and
  // upper-cased: "  mixed Case  " becomes "MIXED CASE".
  test::WriteFile(dir / "env.ini", "[system]\nsynctrycount=9\n[Function]\nCustomer=  mixed Case  \n");
  test::SetEnv("VEMKASDK_INI", (dir / "env.ini").string());
  // No explicit load call is made here; SysParams() picks up the override itself.
  EXPECT_EQ(SysParams().SyncTryCount, 9);
  EXPECT_EQ(SysParams().Customer, u"MIXED CASE");
  EXPECT_TRUE(SysParams().ParamFileExists);
}

}  // namespace
}  // namespace vk
