// The C# declarations against the library and a simulated scale:
// BindingTest.exe SCALE-ADDRESS PLU-FILE UPLOAD-FILE
// downloads the PLU table (asynchronous task), uploads it (synchronous
// form), reads the scale's record directly and from a segment scan.
// tests/bindings/run_binding.sh then compares the two files.
using System;
using System.Runtime.InteropServices;
using System.Threading;
using Vemka.Sdk;

static class BindingTest
{
    static int progressCalls;
    static uint finalCode = 0xFFFFFFFF;
    static long wrongUserData;
    static readonly IntPtr Cookie = new IntPtr(0x5EED);

    // Held in a static field: the library calls it from the task's thread.
    static readonly TVKSDKOnProgressEvent OnProgress = (code, index, total, user) =>
    {
        if (user != Cookie) Interlocked.Increment(ref wrongUserData);
        if (code == VemkaResult.Progress) Interlocked.Increment(ref progressCalls);
        else finalCode = code;
    };

    static void Check(bool ok, string what)
    {
        if (!ok) throw new Exception("failed: " + what);
    }

    static int Main(string[] args)
    {
        try
        {
            Run(args[0], args[1], args[2]);
            Console.WriteLine("csharp binding: checks passed");
            return 0;
        }
        catch (Exception e)
        {
            Console.Error.WriteLine(e);
            return 1;
        }
    }

    static void Run(string scale, string plu, string back)
    {
        string expectedName = Environment.GetEnvironmentVariable("VEMKA_TEST_SCALE_NAME");
        uint addr = VemkaSdk.IPToInt(scale);
        Check(Marshal.SizeOf(typeof(TVKSDKDeviceInfo)) == 256, "record size");
        Check(Marshal.OffsetOf(typeof(TVKSDKDeviceInfo), "TouchFlag").ToInt32() == 154 &&
              Marshal.OffsetOf(typeof(TVKSDKDeviceInfo), "Adjunct").ToInt32() == 165, "record layout");
        Check(VemkaSdk.VemkaSDK_Initialize(IntPtr.Zero), "Initialize");

        UIntPtr task = VemkaSdk.VemkaSDK_ExecTaskExW(addr, 5002, (uint)TVKSDKProtocolType.ptNone,
            VemkaProc.Download, 0, 0, plu + "?65001", OnProgress, Cookie);
        Check(task != VemkaSdk.InvalidTask, "download started");
        VemkaSdk.VemkaSDK_WaitForTask(task);
        Check(finalCode == VemkaResult.Ok, "download final code " + finalCode + " " + VemkaResult.Text(finalCode));
        Check(progressCalls > 0, "download progress reported");

        uint code = VemkaSdk.VemkaSDK_Sync_ExecTaskW(scale, 5002, 0, VemkaProc.Upload, 0, back + "?65001",
            OnProgress, Cookie);
        Check(code == VemkaResult.Ok, "upload code " + code + " " + VemkaResult.Text(code));
        Check(Interlocked.Read(ref wrongUserData) == 0, "UserData reaches the callback");

        // A file that cannot be opened is reported as such.
        code = VemkaSdk.VemkaSDK_Sync_ExecTaskW(scale, 5002, 0, VemkaProc.Download, 0, plu + ".missing",
            OnProgress, Cookie);
        Check(code == VemkaResult.ErrOpenFile, "missing file code " + code);

        var info = new TVKSDKDeviceInfo();
        Check(VemkaSdk.VemkaSDK_GetDeviceInfo(ref info, addr, 5002, 0) != IntPtr.Zero, "GetDeviceInfo result");
        Check(info.ProtocolType == (uint)TVKSDKProtocolType.ptHecr, "ProtocolType " + info.ProtocolType);
        Check(info.AddrText == scale, "Addr " + info.AddrText);
        Check(info.NameText == expectedName, "Name " + info.NameText);
        Check(info.HotKeyCount.ToString() == Environment.GetEnvironmentVariable("VEMKA_TEST_HOTKEYS"),
            "HotKeyCount " + info.HotKeyCount);
        Check(info.TouchFlag.ToString() == Environment.GetEnvironmentVariable("VEMKA_TEST_TOUCH"),
            "TouchFlag " + info.TouchFlag);
        Check(VemkaSdk.VemkaSDK_GetDeviceType(addr, 5002, 0) == (uint)TVKSDKProtocolType.ptHecr, "GetDeviceType");

        var found = new TVKSDKDeviceInfo[8];
        int n = VemkaSdk.VemkaSDK_GetNetworkSectionDevicesInfo((addr & 0xFFFFFF00) | 0xFF, 0, 0, found, found.Length);
        int matches = 0;
        for (int i = 0; i < n && i < found.Length; i++)
            if (found[i].AddrText == scale && found[i].NameText == expectedName) matches++;
        Check(matches == 1, "scan finds the scale once (" + n + " records)");

        try
        {
            Check(VemkaSdk.VemkaSDK_GetVersion() != 0, "GetVersion");
        }
        catch (EntryPointNotFoundException)
        {
            // This build of the library has no version export.
        }

        VemkaSdk.VemkaSDK_Finalize();
        GC.KeepAlive(OnProgress);
    }
}
