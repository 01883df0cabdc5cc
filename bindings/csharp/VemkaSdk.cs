// P/Invoke declarations of every function the Vemka SDK library exports
// (include/vemkasdk.h), for .NET and Mono hosts.
//
// The library is found by the name "vemkasdk": VemkaSDK.dll on Windows
// (names there ignore case), libvemkasdk.so on Linux (LD_LIBRARY_PATH, or
// a <dllmap> in the host's .config file).
//
// Conventions
//  - stdcall on 32-bit Windows; on 64-bit systems there is one convention and
//    the attribute changes nothing.
//  - The unsuffixed and W forms take UTF-16 strings (CharSet.Unicode); the A
//    forms take 8-bit text in the library's ANSI code page.
//  - Booleans are one byte (MarshalAs UnmanagedType.U1).
//  - Task handles are pointer-sized (UIntPtr); InvalidTask means no task.
//
// Keeping callbacks alive: the library keeps only the function pointer the
// marshaller made from a delegate. Hold a reference to the delegate (a field,
// or GC.KeepAlive after the wait) for as long as the library may call it:
// until VemkaSDK_WaitForTask has returned for a task, and until the service
// has been stopped (Enable false) for an online service. A delegate that the
// garbage collector took crashes the host when the library calls it.
//
// Callbacks run on the library's threads (a task's thread, a service's
// worker); exceptions must not leave them.

using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Vemka.Sdk
{
    public static class VemkaResult
    {
        public const uint Ok = 0;
        public const uint Progress = 1;
        public const uint Terminated = 2;
        public const uint ErrTSecrUnsupported = 260;
        public const uint ErrUnsupported = 261;
        public const uint ErrOpenFile = 264;
        public const uint ErrFileFormat = 265;
        public const uint ErrNoReply = 266;
        public const uint ErrEncode = 267;
        public const uint ErrCreateFile = 269;
        public const uint ErrNoDeviceType = 270;
        public const uint ErrGzip = 276;

        public static string Text(uint code)
        {
            switch (code)
            {
                case 0: return "Task finished successfully";
                case 1: return "Progress";
                case 2: return "Task stopped because it was terminated";
                case 260: return "Operation not supported by the device, or the task failed";
                case 261: return "Data type or operation not supported, or the task failed";
                case 264: return "A file the task must read cannot be opened";
                case 265: return "The data file does not fit the table";
                case 266: return "No valid reply from the device, or no device found";
                case 267: return "A field value cannot be encoded, or an input file is malformed";
                case 269: return "An output file cannot be created";
                case 270: return "No device found for an unknown protocol type";
                case 276: return "Extract gz file error, Invalid label design file.";
                default: return "Unknown result code";
            }
        }
    }

    public enum TVKSDKProtocolType : uint { ptNone = 0, ptPecr = 1, ptHecr = 2, ptTSecr = 3 }

    public static class VemkaProc
    {
        public const uint Download = 0;
        public const uint Upload = 1;
        public const uint DownloadTSecr = 2;
        public const uint Delete = 3;
        public const uint List = 4;
        public const uint ClearImages = 6;
    }

    public enum TVKSDKOnlineSellType : uint { ostSinglePLU = 0, ostDepartmentPLU = 1 }

    // The 256-byte device information record, packed, integers little-endian.
    [StructLayout(LayoutKind.Sequential, Pack = 1, Size = 256)]
    public struct TVKSDKDeviceInfo
    {
        public uint ProtocolType;
        public uint Addr;
        public uint Port;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] Name;
        public uint ID;
        public uint Version;
        public byte Country;
        public byte DepartmentID;
        public byte KeyType;
        public ulong PrinterDot;
        public double PrnStartDate; // days since 1899-12-30, fraction = time of day
        public uint LabelPage;
        public uint PrinterNo;
        public ushort PLUStorage;
        public ushort HotKeyCount;
        public ushort NutritionStorage;
        public ushort DiscountStorage;
        public ushort Note1Storage;
        public ushort Note2Storage;
        public ushort Note3Storage;
        public ushort Note4Storage;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 12)] public byte[] FirmwareVersion;
        public byte DefaultProtocol;
        public byte LFCodeLen;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)] public byte[] DeviceId;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)] public byte[] StockId;
        public byte FontAreaBad;
        public byte DataAreaBad;
        public uint BuildDate;
        public byte DisplayType;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 8)] public byte[] NickId;
        public byte IsBusy;
        public byte IsHangScale;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 2)] public byte[] Reserved1;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 6)] public byte[] MacAddr;
        public byte SDCardErrFlag;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 2)] public byte[] Reserved2;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)] public byte[] CPUType;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)] public byte[] Reserved3;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] CPUID;
        public byte CPUIDLen;
        public byte TouchFlag;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 5)] public byte[] AIName;
        public uint AIID;
        public byte SmallM3CPU;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 91)] public byte[] Adjunct;

        // Name as text: its bytes up to the first NUL.
        public string NameText
        {
            get
            {
                if (Name == null) return "";
                int n = Array.IndexOf(Name, (byte)0);
                return Encoding.ASCII.GetString(Name, 0, n < 0 ? Name.Length : n);
            }
        }

        // Addr as dotted text (its most significant byte is the first octet).
        public string AddrText
        {
            get { return VemkaSdk.IntToIP(Addr); }
        }
    }

    // Task progress: ErrorCode 1 = progress, 0 = finished, other = final code.
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    public delegate void TVKSDKOnProgressEvent(uint ErrorCode, uint Index, uint Total, IntPtr UserData);

    // Online sell request: answer with VemkaSDK_PostOnlineSellData before returning.
    [UnmanagedFunctionPointer(CallingConvention.StdCall)]
    [return: MarshalAs(UnmanagedType.U1)]
    public delegate bool TVKSDKOnOnlineSellEvent(IntPtr lpUserData, UIntPtr PeerHandle, uint TaskType, int ID);

    // Online message over UDP: answer with VemkaSDK_PostOnlineMessageResponse.
    [UnmanagedFunctionPointer(CallingConvention.StdCall, CharSet = CharSet.Unicode)]
    [return: MarshalAs(UnmanagedType.U1)]
    public delegate bool TVKSDKOnOnlineMessageEvent(IntPtr lpUserData, UIntPtr PeerHandle,
                                                    [MarshalAs(UnmanagedType.LPWStr)] string RequestStr);

    [UnmanagedFunctionPointer(CallingConvention.StdCall, CharSet = CharSet.Ansi)]
    [return: MarshalAs(UnmanagedType.U1)]
    public delegate bool TVKSDKOnOnlineMessageEventA(IntPtr lpUserData, UIntPtr PeerHandle,
                                                     [MarshalAs(UnmanagedType.LPStr)] string RequestStr);

    // Online message over HTTP or TCP: write the answer into the zero-filled
    // ResponseStr buffer of BufSize bytes (the size given when the service
    // was started) during the callback, e.g. with Marshal.Copy.
    [UnmanagedFunctionPointer(CallingConvention.StdCall, CharSet = CharSet.Unicode)]
    [return: MarshalAs(UnmanagedType.U1)]
    public delegate bool TVKSDKOnOnlineHttpMessageEvent(IntPtr lpUserData,
                                                        [MarshalAs(UnmanagedType.LPWStr)] string RequestStr,
                                                        IntPtr ResponseStr);

    [UnmanagedFunctionPointer(CallingConvention.StdCall, CharSet = CharSet.Ansi)]
    [return: MarshalAs(UnmanagedType.U1)]
    public delegate bool TVKSDKOnOnlineHttpMessageEventA(IntPtr lpUserData,
                                                         [MarshalAs(UnmanagedType.LPStr)] string RequestStr,
                                                         IntPtr ResponseStr);

    [UnmanagedFunctionPointer(CallingConvention.StdCall, CharSet = CharSet.Unicode)]
    [return: MarshalAs(UnmanagedType.U1)]
    public delegate bool TVKSDKOnOnlineTcpMessageEvent(IntPtr lpUserData,
                                                       [MarshalAs(UnmanagedType.LPWStr)] string RequestStr,
                                                       IntPtr ResponseStr);

    [UnmanagedFunctionPointer(CallingConvention.StdCall, CharSet = CharSet.Ansi)]
    [return: MarshalAs(UnmanagedType.U1)]
    public delegate bool TVKSDKOnOnlineTcpMessageEventA(IntPtr lpUserData,
                                                        [MarshalAs(UnmanagedType.LPStr)] string RequestStr,
                                                        IntPtr ResponseStr);

    public static class VemkaSdk
    {
        public const string Library = "vemkasdk";
        public static readonly UIntPtr InvalidTask = new UIntPtr(0xFFFFFFFFu);

        // "192.168.1.10" -> 0xC0A8010A, the form the exports take.
        public static uint IPToInt(string addr)
        {
            string[] p = addr.Split('.');
            if (p.Length != 4) throw new FormatException("not a dotted IPv4 address: " + addr);
            uint v = 0;
            foreach (string octet in p) v = (v << 8) | byte.Parse(octet);
            return v;
        }

        public static string IntToIP(uint v)
        {
            return (v >> 24) + "." + ((v >> 16) & 0xFF) + "." + ((v >> 8) & 0xFF) + "." + (v & 0xFF);
        }

        // ---- Lifecycle ----
        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_Initialize(IntPtr Reserved);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern void VemkaSDK_Finalize();

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern int VemkaSDK_GetLastTaskError();

        // Newer builds only: a library without it throws EntryPointNotFoundException.
        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern uint VemkaSDK_GetVersion();

        // ---- Tasks: Packed = ProcType | DataID << 8 ----
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern UIntPtr VemkaSDK_ExecTask(uint Addr, uint Port, uint ProtocolType, uint Packed,
            int DataType, string FileName, TVKSDKOnProgressEvent OnProgress, IntPtr UserData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
        public static extern UIntPtr VemkaSDK_ExecTaskA(uint Addr, uint Port, uint ProtocolType, uint Packed,
            int DataType, string FileName, TVKSDKOnProgressEvent OnProgress, IntPtr UserData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern UIntPtr VemkaSDK_ExecTaskW(uint Addr, uint Port, uint ProtocolType, uint Packed,
            int DataType, string FileName, TVKSDKOnProgressEvent OnProgress, IntPtr UserData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern UIntPtr VemkaSDK_ExecTaskEx(uint Addr, uint Port, uint ProtocolType, uint ProcType,
            int DataType, int DataID, string FileName, TVKSDKOnProgressEvent OnProgress, IntPtr UserData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
        public static extern UIntPtr VemkaSDK_ExecTaskExA(uint Addr, uint Port, uint ProtocolType, uint ProcType,
            int DataType, int DataID, string FileName, TVKSDKOnProgressEvent OnProgress, IntPtr UserData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern UIntPtr VemkaSDK_ExecTaskExW(uint Addr, uint Port, uint ProtocolType, uint ProcType,
            int DataType, int DataID, string FileName, TVKSDKOnProgressEvent OnProgress, IntPtr UserData);

        // Synchronous forms: the last code the task reported, 0xFFFFFFFF when none.
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern uint VemkaSDK_Sync_ExecTask(string Addr, uint Port, uint ProtocolType, uint Packed,
            int DataType, string FileName, TVKSDKOnProgressEvent OnProgress, IntPtr UserData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
        public static extern uint VemkaSDK_Sync_ExecTaskA(string Addr, uint Port, uint ProtocolType, uint Packed,
            int DataType, string FileName, TVKSDKOnProgressEvent OnProgress, IntPtr UserData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern uint VemkaSDK_Sync_ExecTaskW(string Addr, uint Port, uint ProtocolType, uint Packed,
            int DataType, string FileName, TVKSDKOnProgressEvent OnProgress, IntPtr UserData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern uint VemkaSDK_Sync_ExecTask_PB(string Addr, uint Port, uint ProtocolType, uint Packed,
            int DataType, string FileName);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
        public static extern uint VemkaSDK_Sync_ExecTaskA_PB(string Addr, uint Port, uint ProtocolType, uint Packed,
            int DataType, string FileName);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern uint VemkaSDK_Sync_ExecTaskW_PB(string Addr, uint Port, uint ProtocolType, uint Packed,
            int DataType, string FileName);

        // Task 0 stops every task. Both return once the selected tasks are gone.
        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern void VemkaSDK_StopTask(UIntPtr Task);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern void VemkaSDK_WaitForTask(UIntPtr Task);

        // ---- Settings (newer builds only), made before any task starts ----
        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_IsKnownCodePage(uint CodePage);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_SetDebugDirW(string Dir, [MarshalAs(UnmanagedType.U1)] bool Always);

        // Buffer: Size UTF-16 units; returns the folder's whole length.
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern int VemkaSDK_GetDebugDirW([Out] char[] Buffer, int Size);

        // ---- Offline conversion ----
        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern UIntPtr VemkaSDK_ExecConvertTask(string DeviceInfo, uint ProtocolType, uint Packed,
            int DataType, string FileName, string AuxFileName, uint AuxCodePage, uint OutputFileType,
            TVKSDKOnProgressEvent OnProgress, IntPtr UserData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
        public static extern UIntPtr VemkaSDK_ExecConvertTaskA(string DeviceInfo, uint ProtocolType, uint Packed,
            int DataType, string FileName, string AuxFileName, uint AuxCodePage, uint OutputFileType,
            TVKSDKOnProgressEvent OnProgress, IntPtr UserData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern UIntPtr VemkaSDK_ExecConvertTaskW(string DeviceInfo, uint ProtocolType, uint Packed,
            int DataType, string FileName, string AuxFileName, uint AuxCodePage, uint OutputFileType,
            TVKSDKOnProgressEvent OnProgress, IntPtr UserData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
        public static extern uint VemkaSDK_Bin2TxtA(string DeviceInfo, uint ProtocolType, int DataType,
            string BinFileName, string TxtFileName, uint OutputFileType);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
        public static extern uint VemkaSDK_Txt2BinA(string DeviceInfo, uint ProtocolType, int DataType,
            string TxtFileName, string BinFileName, uint OutputFileType);

        // ---- Discovery ----
        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern uint VemkaSDK_GetDeviceType(uint Addr, uint Port, uint Unused);

        // Returns the address of DeviceInfo (the record is filled in place).
        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern IntPtr VemkaSDK_GetDeviceInfo(ref TVKSDKDeviceInfo DeviceInfo, uint Addr, uint Port,
            uint ProtocolType);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern IntPtr VemkaSDK_GetDeviceInfoEx(ref TVKSDKDeviceInfo DeviceInfo, uint Addr, uint Port,
            uint ProtocolType, int TimeOut, int TryCount);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_GetDevicesInfo(uint Addr, uint Port, uint ProtocolType,
            ref TVKSDKDeviceInfo DeviceInfo);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern int VemkaSDK_GetNetworkSectionDevicesInfo(uint Addr, uint Port, uint ProtocolType,
            [In, Out] TVKSDKDeviceInfo[] DeviceInfos, int Count);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern int VemkaSDK_GetNetworkSectionDevicesInfoEx(uint Addr, uint Port, uint ProtocolType,
            [In, Out] TVKSDKDeviceInfo[] DeviceInfos, int Count, int TimeOut);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern int VemkaSDK_GetNetworkSectionDeviceList(uint Addr, uint Port, uint ProtocolType,
            int TimeOut, string FileName);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
        public static extern int VemkaSDK_GetNetworkSectionDeviceListA(uint Addr, uint Port, uint ProtocolType,
            int TimeOut, string FileName);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        public static extern int VemkaSDK_GetNetworkSectionDeviceListW(uint Addr, uint Port, uint ProtocolType,
            int TimeOut, string FileName);

        // ---- Online services ----
        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_OnlineSell(IntPtr lpUserData, [MarshalAs(UnmanagedType.U1)] bool Enable,
            TVKSDKOnOnlineSellEvent OnOnlineSellEvent, uint ListenPort);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_PostOnlineSellData(UIntPtr PeerHandle, string lpData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_PostOnlineSellDataW(UIntPtr PeerHandle, string lpData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_PostOnlineSellDataA(UIntPtr PeerHandle, string lpData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_OnlineMessage(IntPtr lpUserData, [MarshalAs(UnmanagedType.U1)] bool Enable,
            TVKSDKOnOnlineMessageEvent OnOnlineMessageEvent, uint ListenPort);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_OnlineMessageA(IntPtr lpUserData, [MarshalAs(UnmanagedType.U1)] bool Enable,
            TVKSDKOnOnlineMessageEventA OnOnlineMessageEvent, uint ListenPort);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Unicode)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_PostOnlineMessageResponse(UIntPtr PeerHandle, string lpData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall, CharSet = CharSet.Ansi)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_PostOnlineMessageResponseA(UIntPtr PeerHandle, string lpData);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_OnlineHttpMessage(IntPtr lpUserData, [MarshalAs(UnmanagedType.U1)] bool Enable,
            TVKSDKOnOnlineHttpMessageEvent OnEvent, uint ListenPort, int BufSize);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_OnlineHttpMessageA(IntPtr lpUserData, [MarshalAs(UnmanagedType.U1)] bool Enable,
            TVKSDKOnOnlineHttpMessageEventA OnEvent, uint ListenPort, int BufSize);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_OnlineTcpMessage(IntPtr lpUserData, [MarshalAs(UnmanagedType.U1)] bool Enable,
            TVKSDKOnOnlineTcpMessageEvent OnEvent, uint ListenPort, int BufSize);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        [return: MarshalAs(UnmanagedType.U1)]
        public static extern bool VemkaSDK_OnlineTcpMessageA(IntPtr lpUserData, [MarshalAs(UnmanagedType.U1)] bool Enable,
            TVKSDKOnOnlineTcpMessageEventA OnEvent, uint ListenPort, int BufSize);
    }
}
