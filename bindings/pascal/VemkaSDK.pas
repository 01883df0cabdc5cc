{ Declarations of every function the Vemka SDK library exports
  (include/vemkasdk.h), for Delphi and Free Pascal hosts.

  The library is VemkaSDK.dll on Windows and libvemkasdk.so elsewhere (Free
  Pascal links it with -Fl<folder>; at run time the system's library search
  finds it, e.g. through LD_LIBRARY_PATH).

  Conventions
  - stdcall throughout (it matters on 32-bit Windows only).
  - The unsuffixed and W forms take UTF-16 text: PWideChar (WideChar is 16
    bits in Delphi and in Free Pascal on every system). The A forms take
    8-bit text in the library's ANSI code page (UTF-8 on Linux): PAnsiChar.
  - Booleans are one byte, 0 or 1: Boolean.
  - Task handles are pointer-sized: TVKSDKTask (NativeUInt).

  Callbacks run on the library's threads (a task's own thread, a service's
  worker). Keep them short, let no exception leave them, and on Unix put
  cthreads first in the program's uses clause. With Free Pascal, a thread
  the RTL did not create has no thread-local RTL state: such a callback
  should only touch plain global variables (no Write, no string
  allocation). The procedure itself must stay valid while the library may
  call it (a global procedure always is).

  VemkaSDK_GetVersion is linked only by a program that calls it: leave it
  out (or define VEMKA_NO_GETVERSION) for a library built before it existed. }
unit VemkaSDK;

{$IFDEF FPC}
{$MODE DELPHI}
{$PACKRECORDS 1}
{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  VemkaSDKLib = 'VemkaSDK.dll';
{$ELSE}
  VemkaSDKLib = 'vemkasdk';
{$ENDIF}

  { Result codes }
  VKSDK_OK = 0;
  VKSDK_PROGRESS = 1;
  VKSDK_TERMINATED = 2;
  VKSDK_ERR_TSECR_UNSUPPORTED = 260;
  VKSDK_ERR_UNSUPPORTED = 261;
  VKSDK_ERR_OPEN_FILE = 264;
  VKSDK_ERR_FILE_FORMAT = 265;
  VKSDK_ERR_NO_REPLY = 266;
  VKSDK_ERR_ENCODE = 267;
  VKSDK_ERR_CREATE_FILE = 269;
  VKSDK_ERR_NO_DEVICE_TYPE = 270;
  VKSDK_ERR_GZIP = 276;

  { Operation codes (ProcType) }
  VKSDK_PROC_DOWNLOAD = 0;
  VKSDK_PROC_UPLOAD = 1;
  VKSDK_PROC_DOWNLOAD_TSECR = 2;
  VKSDK_PROC_DELETE = 3;
  VKSDK_PROC_LIST = 4;
  VKSDK_PROC_CLEAR_IMAGES = 6;

  VKSDK_INVALID_TASK = $FFFFFFFF;

type
  TVKSDKBool = Boolean;
  TVKSDKTask = NativeUInt;
  TVKSDKPeerHandle = NativeUInt;

  TVKSDKProtocolType = (ptNone = 0, ptPecr = 1, ptHecr = 2, ptTSecr = 3);
  TVKSDKOnlineSellType = (ostSinglePLU = 0, ostDepartmentPLU = 1);

  { The 256-byte device information record, packed, integers little-endian. }
  PVKSDKDeviceInfo = ^TVKSDKDeviceInfo;
  TVKSDKDeviceInfo = packed record
    ProtocolType: Cardinal;
    Addr: Cardinal;
    Port: Cardinal;
    Name: array[0..15] of AnsiChar;
    ID: Cardinal;
    Version: Cardinal;
    Country: Byte;
    DepartmentID: Byte;
    KeyType: Byte;
    PrinterDot: UInt64;
    PrnStartDate: Double; { days since 1899-12-30: a TDateTime }
    LabelPage: Cardinal;
    PrinterNo: Cardinal;
    PLUStorage: Word;
    HotKeyCount: Word;
    NutritionStorage: Word;
    DiscountStorage: Word;
    Note1Storage: Word;
    Note2Storage: Word;
    Note3Storage: Word;
    Note4Storage: Word;
    FirmwareVersion: array[0..11] of Byte;
    DefaultProtocol: Byte;
    LFCodeLen: Byte;
    DeviceId: array[0..3] of Byte;
    StockId: array[0..3] of Byte;
    FontAreaBad: Byte;
    DataAreaBad: Byte;
    BuildDate: Cardinal;
    DisplayType: Byte;
    NickId: array[0..7] of Byte;
    IsBusy: Byte;
    IsHangScale: Byte;
    Reserved1: array[0..1] of Byte;
    MacAddr: array[0..5] of Byte;
    SDCardErrFlag: Byte;
    Reserved2: array[0..1] of Byte;
    CPUType: array[0..3] of AnsiChar;
    Reserved3: array[0..3] of Byte;
    CPUID: array[0..15] of Byte;
    CPUIDLen: Byte;
    TouchFlag: Byte;
    AIName: array[0..4] of AnsiChar;
    AIID: Cardinal;
    SmallM3CPU: Byte;
    Adjunct: array[0..90] of Byte;
  end;

  { Task progress: ErrorCode 1 = progress, 0 = finished, other = final code. }
  TVKSDKOnProgressEvent = procedure(ErrorCode, Index, Total: Cardinal; UserData: Pointer); stdcall;
  { Online sell request: answer with VemkaSDK_PostOnlineSellData before returning. }
  TVKSDKOnOnlineSellEvent = function(lpUserData: Pointer; PeerHandle: TVKSDKPeerHandle; TaskType: Cardinal;
    ID: Integer): TVKSDKBool; stdcall;
  { Online message over UDP: answer with VemkaSDK_PostOnlineMessageResponse. }
  TVKSDKOnOnlineMessageEvent = function(lpUserData: Pointer; PeerHandle: TVKSDKPeerHandle;
    RequestStr: PWideChar): TVKSDKBool; stdcall;
  TVKSDKOnOnlineMessageEventA = function(lpUserData: Pointer; PeerHandle: TVKSDKPeerHandle;
    RequestStr: PAnsiChar): TVKSDKBool; stdcall;
  { Online message over HTTP or TCP: write the answer into the zero-filled
    ResponseStr buffer of BufSize bytes during the callback. }
  TVKSDKOnOnlineHttpMessageEvent = function(lpUserData: Pointer; RequestStr: PWideChar;
    ResponseStr: PWideChar): TVKSDKBool; stdcall;
  TVKSDKOnOnlineHttpMessageEventA = function(lpUserData: Pointer; RequestStr: PAnsiChar;
    ResponseStr: PAnsiChar): TVKSDKBool; stdcall;
  TVKSDKOnOnlineTcpMessageEvent = function(lpUserData: Pointer; RequestStr: PWideChar;
    ResponseStr: PWideChar): TVKSDKBool; stdcall;
  TVKSDKOnOnlineTcpMessageEventA = function(lpUserData: Pointer; RequestStr: PAnsiChar;
    ResponseStr: PAnsiChar): TVKSDKBool; stdcall;

{ ---- Lifecycle ---- }
function VemkaSDK_Initialize(Reserved: Pointer): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_Initialize';
procedure VemkaSDK_Finalize; stdcall;
  external VemkaSDKLib name 'VemkaSDK_Finalize';
function VemkaSDK_GetLastTaskError: Integer; stdcall;
  external VemkaSDKLib name 'VemkaSDK_GetLastTaskError';
{$IFNDEF VEMKA_NO_GETVERSION}
function VemkaSDK_GetVersion: Cardinal; stdcall;
  external VemkaSDKLib name 'VemkaSDK_GetVersion';
{$ENDIF}

{ ---- Tasks: Packed = ProcType or DataID shl 8 ---- }
function VemkaSDK_ExecTask(Addr, Port, ProtocolType, &Packed: Cardinal; DataType: Integer; FileName: PWideChar;
  OnProgress: TVKSDKOnProgressEvent; UserData: Pointer): TVKSDKTask; stdcall;
  external VemkaSDKLib name 'VemkaSDK_ExecTask';
function VemkaSDK_ExecTaskA(Addr, Port, ProtocolType, &Packed: Cardinal; DataType: Integer; FileName: PAnsiChar;
  OnProgress: TVKSDKOnProgressEvent; UserData: Pointer): TVKSDKTask; stdcall;
  external VemkaSDKLib name 'VemkaSDK_ExecTaskA';
function VemkaSDK_ExecTaskW(Addr, Port, ProtocolType, &Packed: Cardinal; DataType: Integer; FileName: PWideChar;
  OnProgress: TVKSDKOnProgressEvent; UserData: Pointer): TVKSDKTask; stdcall;
  external VemkaSDKLib name 'VemkaSDK_ExecTaskW';
function VemkaSDK_ExecTaskEx(Addr, Port, ProtocolType, ProcType: Cardinal; DataType, DataID: Integer;
  FileName: PWideChar; OnProgress: TVKSDKOnProgressEvent; UserData: Pointer): TVKSDKTask; stdcall;
  external VemkaSDKLib name 'VemkaSDK_ExecTaskEx';
function VemkaSDK_ExecTaskExA(Addr, Port, ProtocolType, ProcType: Cardinal; DataType, DataID: Integer;
  FileName: PAnsiChar; OnProgress: TVKSDKOnProgressEvent; UserData: Pointer): TVKSDKTask; stdcall;
  external VemkaSDKLib name 'VemkaSDK_ExecTaskExA';
function VemkaSDK_ExecTaskExW(Addr, Port, ProtocolType, ProcType: Cardinal; DataType, DataID: Integer;
  FileName: PWideChar; OnProgress: TVKSDKOnProgressEvent; UserData: Pointer): TVKSDKTask; stdcall;
  external VemkaSDKLib name 'VemkaSDK_ExecTaskExW';

{ Synchronous forms: the last code the task reported, $FFFFFFFF when none. }
function VemkaSDK_Sync_ExecTask(Addr: PWideChar; Port, ProtocolType, &Packed: Cardinal; DataType: Integer;
  FileName: PWideChar; OnProgress: TVKSDKOnProgressEvent; UserData: Pointer): Cardinal; stdcall;
  external VemkaSDKLib name 'VemkaSDK_Sync_ExecTask';
function VemkaSDK_Sync_ExecTaskA(Addr: PAnsiChar; Port, ProtocolType, &Packed: Cardinal; DataType: Integer;
  FileName: PAnsiChar; OnProgress: TVKSDKOnProgressEvent; UserData: Pointer): Cardinal; stdcall;
  external VemkaSDKLib name 'VemkaSDK_Sync_ExecTaskA';
function VemkaSDK_Sync_ExecTaskW(Addr: PWideChar; Port, ProtocolType, &Packed: Cardinal; DataType: Integer;
  FileName: PWideChar; OnProgress: TVKSDKOnProgressEvent; UserData: Pointer): Cardinal; stdcall;
  external VemkaSDKLib name 'VemkaSDK_Sync_ExecTaskW';
function VemkaSDK_Sync_ExecTask_PB(Addr: PWideChar; Port, ProtocolType, &Packed: Cardinal; DataType: Integer;
  FileName: PWideChar): Cardinal; stdcall;
  external VemkaSDKLib name 'VemkaSDK_Sync_ExecTask_PB';
function VemkaSDK_Sync_ExecTaskA_PB(Addr: PAnsiChar; Port, ProtocolType, &Packed: Cardinal; DataType: Integer;
  FileName: PAnsiChar): Cardinal; stdcall;
  external VemkaSDKLib name 'VemkaSDK_Sync_ExecTaskA_PB';
function VemkaSDK_Sync_ExecTaskW_PB(Addr: PWideChar; Port, ProtocolType, &Packed: Cardinal; DataType: Integer;
  FileName: PWideChar): Cardinal; stdcall;
  external VemkaSDKLib name 'VemkaSDK_Sync_ExecTaskW_PB';

{ Task 0 stops every task. Both return once the selected tasks are gone. }
procedure VemkaSDK_StopTask(Task: TVKSDKTask); stdcall;
  external VemkaSDKLib name 'VemkaSDK_StopTask';
procedure VemkaSDK_WaitForTask(Task: TVKSDKTask); stdcall;
  external VemkaSDKLib name 'VemkaSDK_WaitForTask';

{ ---- Settings (newer builds only), made before any task starts ---- }
function VemkaSDK_IsKnownCodePage(CodePage: Cardinal): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_IsKnownCodePage';
function VemkaSDK_SetDebugDirW(Dir: PWideChar; Always: TVKSDKBool): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_SetDebugDirW';
{ Buffer: Size UTF-16 units; returns the folder's whole length. }
function VemkaSDK_GetDebugDirW(Buffer: PWideChar; Size: Integer): Integer; stdcall;
  external VemkaSDKLib name 'VemkaSDK_GetDebugDirW';

{ ---- Offline conversion ---- }
function VemkaSDK_ExecConvertTask(DeviceInfo: PWideChar; ProtocolType, &Packed: Cardinal; DataType: Integer;
  FileName, AuxFileName: PWideChar; AuxCodePage, OutputFileType: Cardinal; OnProgress: TVKSDKOnProgressEvent;
  UserData: Pointer): TVKSDKTask; stdcall;
  external VemkaSDKLib name 'VemkaSDK_ExecConvertTask';
function VemkaSDK_ExecConvertTaskA(DeviceInfo: PAnsiChar; ProtocolType, &Packed: Cardinal; DataType: Integer;
  FileName, AuxFileName: PAnsiChar; AuxCodePage, OutputFileType: Cardinal; OnProgress: TVKSDKOnProgressEvent;
  UserData: Pointer): TVKSDKTask; stdcall;
  external VemkaSDKLib name 'VemkaSDK_ExecConvertTaskA';
function VemkaSDK_ExecConvertTaskW(DeviceInfo: PWideChar; ProtocolType, &Packed: Cardinal; DataType: Integer;
  FileName, AuxFileName: PWideChar; AuxCodePage, OutputFileType: Cardinal; OnProgress: TVKSDKOnProgressEvent;
  UserData: Pointer): TVKSDKTask; stdcall;
  external VemkaSDKLib name 'VemkaSDK_ExecConvertTaskW';
function VemkaSDK_Bin2TxtA(DeviceInfo: PAnsiChar; ProtocolType: Cardinal; DataType: Integer;
  BinFileName, TxtFileName: PAnsiChar; OutputFileType: Cardinal): Cardinal; stdcall;
  external VemkaSDKLib name 'VemkaSDK_Bin2TxtA';
function VemkaSDK_Txt2BinA(DeviceInfo: PAnsiChar; ProtocolType: Cardinal; DataType: Integer;
  TxtFileName, BinFileName: PAnsiChar; OutputFileType: Cardinal): Cardinal; stdcall;
  external VemkaSDKLib name 'VemkaSDK_Txt2BinA';

{ ---- Discovery ---- }
function VemkaSDK_GetDeviceType(Addr, Port, Unused: Cardinal): Cardinal; stdcall;
  external VemkaSDKLib name 'VemkaSDK_GetDeviceType';
function VemkaSDK_GetDeviceInfo(DeviceInfo: PVKSDKDeviceInfo; Addr, Port, ProtocolType: Cardinal): PVKSDKDeviceInfo;
  stdcall; external VemkaSDKLib name 'VemkaSDK_GetDeviceInfo';
function VemkaSDK_GetDeviceInfoEx(DeviceInfo: PVKSDKDeviceInfo; Addr, Port, ProtocolType: Cardinal;
  TimeOut, TryCount: Integer): PVKSDKDeviceInfo; stdcall;
  external VemkaSDKLib name 'VemkaSDK_GetDeviceInfoEx';
function VemkaSDK_GetDevicesInfo(Addr, Port, ProtocolType: Cardinal; DeviceInfo: PVKSDKDeviceInfo): TVKSDKBool;
  stdcall; external VemkaSDKLib name 'VemkaSDK_GetDevicesInfo';
function VemkaSDK_GetNetworkSectionDevicesInfo(Addr, Port, ProtocolType: Cardinal; DeviceInfos: PVKSDKDeviceInfo;
  Count: Integer): Integer; stdcall;
  external VemkaSDKLib name 'VemkaSDK_GetNetworkSectionDevicesInfo';
function VemkaSDK_GetNetworkSectionDevicesInfoEx(Addr, Port, ProtocolType: Cardinal; DeviceInfos: PVKSDKDeviceInfo;
  Count, TimeOut: Integer): Integer; stdcall;
  external VemkaSDKLib name 'VemkaSDK_GetNetworkSectionDevicesInfoEx';
function VemkaSDK_GetNetworkSectionDeviceList(Addr, Port, ProtocolType: Cardinal; TimeOut: Integer;
  FileName: PWideChar): Integer; stdcall;
  external VemkaSDKLib name 'VemkaSDK_GetNetworkSectionDeviceList';
function VemkaSDK_GetNetworkSectionDeviceListA(Addr, Port, ProtocolType: Cardinal; TimeOut: Integer;
  FileName: PAnsiChar): Integer; stdcall;
  external VemkaSDKLib name 'VemkaSDK_GetNetworkSectionDeviceListA';
function VemkaSDK_GetNetworkSectionDeviceListW(Addr, Port, ProtocolType: Cardinal; TimeOut: Integer;
  FileName: PWideChar): Integer; stdcall;
  external VemkaSDKLib name 'VemkaSDK_GetNetworkSectionDeviceListW';

{ ---- Online services ---- }
function VemkaSDK_OnlineSell(lpUserData: Pointer; Enable: TVKSDKBool; OnOnlineSellEvent: TVKSDKOnOnlineSellEvent;
  ListenPort: Cardinal): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_OnlineSell';
function VemkaSDK_PostOnlineSellData(PeerHandle: TVKSDKPeerHandle; lpData: PWideChar): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_PostOnlineSellData';
function VemkaSDK_PostOnlineSellDataW(PeerHandle: TVKSDKPeerHandle; lpData: PWideChar): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_PostOnlineSellDataW';
function VemkaSDK_PostOnlineSellDataA(PeerHandle: TVKSDKPeerHandle; lpData: PAnsiChar): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_PostOnlineSellDataA';
function VemkaSDK_OnlineMessage(lpUserData: Pointer; Enable: TVKSDKBool;
  OnOnlineMessageEvent: TVKSDKOnOnlineMessageEvent; ListenPort: Cardinal): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_OnlineMessage';
function VemkaSDK_OnlineMessageA(lpUserData: Pointer; Enable: TVKSDKBool;
  OnOnlineMessageEvent: TVKSDKOnOnlineMessageEventA; ListenPort: Cardinal): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_OnlineMessageA';
function VemkaSDK_PostOnlineMessageResponse(PeerHandle: TVKSDKPeerHandle; lpData: PWideChar): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_PostOnlineMessageResponse';
function VemkaSDK_PostOnlineMessageResponseA(PeerHandle: TVKSDKPeerHandle; lpData: PAnsiChar): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_PostOnlineMessageResponseA';
function VemkaSDK_OnlineHttpMessage(lpUserData: Pointer; Enable: TVKSDKBool; OnEvent: TVKSDKOnOnlineHttpMessageEvent;
  ListenPort: Cardinal; BufSize: Integer): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_OnlineHttpMessage';
function VemkaSDK_OnlineHttpMessageA(lpUserData: Pointer; Enable: TVKSDKBool;
  OnEvent: TVKSDKOnOnlineHttpMessageEventA; ListenPort: Cardinal; BufSize: Integer): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_OnlineHttpMessageA';
function VemkaSDK_OnlineTcpMessage(lpUserData: Pointer; Enable: TVKSDKBool; OnEvent: TVKSDKOnOnlineTcpMessageEvent;
  ListenPort: Cardinal; BufSize: Integer): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_OnlineTcpMessage';
function VemkaSDK_OnlineTcpMessageA(lpUserData: Pointer; Enable: TVKSDKBool;
  OnEvent: TVKSDKOnOnlineTcpMessageEventA; ListenPort: Cardinal; BufSize: Integer): TVKSDKBool; stdcall;
  external VemkaSDKLib name 'VemkaSDK_OnlineTcpMessageA';

{ "192.168.1.10" -> $C0A8010A, the form the exports take; 0 for malformed text. }
function VemkaIPToInt(const Addr: AnsiString): Cardinal;
{ $C0A8010A -> "192.168.1.10" }
function VemkaIntToIP(Addr: Cardinal): AnsiString;

implementation

function VemkaIPToInt(const Addr: AnsiString): Cardinal;
var
  i, parts, octet: Integer;
begin
  Result := 0;
  parts := 0;
  octet := -1;
  for i := 1 to Length(Addr) + 1 do
  begin
    if (i > Length(Addr)) or (Addr[i] = '.') then
    begin
      if (octet < 0) or (octet > 255) then Exit(0);
      Result := (Result shl 8) or Cardinal(octet);
      Inc(parts);
      octet := -1;
    end
    else if Addr[i] in ['0'..'9'] then
    begin
      if octet < 0 then octet := 0;
      octet := octet * 10 + Ord(Addr[i]) - Ord('0');
      if octet > 255 then Exit(0);
    end
    else
      Exit(0);
  end;
  if parts <> 4 then Result := 0;
end;

function VemkaIntToIP(Addr: Cardinal): AnsiString;
var
  a, b, c, d: AnsiString;
begin
  Str(Addr shr 24, a);
  Str((Addr shr 16) and $FF, b);
  Str((Addr shr 8) and $FF, c);
  Str(Addr and $FF, d);
  Result := a + '.' + b + '.' + c + '.' + d;
end;

end.
