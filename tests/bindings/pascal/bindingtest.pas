{ The Pascal declarations against the library and a simulated scale:
  bindingtest SCALE-ADDRESS PLU-FILE UPLOAD-FILE
  downloads the PLU table (asynchronous task, UTF-16 names), uploads it
  (synchronous ANSI form) and reads the scale's record.
  tests/bindings/run_binding.sh then compares the two files. }
program bindingtest;

{$MODE DELPHI}

uses
{$IFDEF UNIX}
  cthreads,
{$ENDIF}
  SysUtils, VemkaSDK;

const
  Cookie = Pointer($5EED);

var
  ProgressCalls: Integer = 0;
  FinalCode: Cardinal = $FFFFFFFF;
  WrongUserData: Integer = 0;
  Failures: Integer = 0;

{ Runs on the task's thread: plain global variables only. }
procedure OnProgress(ErrorCode, Index, Total: Cardinal; UserData: Pointer); stdcall;
begin
  if UserData <> Cookie then InterlockedIncrement(WrongUserData);
  if ErrorCode = VKSDK_PROGRESS then
    InterlockedIncrement(ProgressCalls)
  else
    FinalCode := ErrorCode;
end;

procedure Check(Ok: Boolean; const What: string);
begin
  if not Ok then
  begin
    WriteLn(StdErr, 'failed: ', What);
    Inc(Failures);
  end;
end;

var
  Scale, Plu, Back: UnicodeString;
  Addr, Code: Cardinal;
  Task: TVKSDKTask;
  Info: TVKSDKDeviceInfo;
  Found: array[0..7] of TVKSDKDeviceInfo;
  N, I, Matches: Integer;
  ExpectedName: AnsiString;
begin
  Check(SizeOf(TVKSDKDeviceInfo) = 256, 'record size');
  Scale := UnicodeString(ParamStr(1));
  Plu := UTF8Decode(ParamStr(2));
  Back := UTF8Decode(ParamStr(3));
  ExpectedName := GetEnvironmentVariable('VEMKA_TEST_SCALE_NAME');
  Addr := VemkaIPToInt(AnsiString(ParamStr(1)));
  Check(VemkaIntToIP(Addr) = AnsiString(ParamStr(1)), 'address conversion');
  Check(VemkaSDK_Initialize(nil), 'Initialize');

  Task := VemkaSDK_ExecTaskExW(Addr, 5002, Ord(ptNone), VKSDK_PROC_DOWNLOAD, 0, 0, PWideChar(Plu), OnProgress, Cookie);
  Check(Task <> VKSDK_INVALID_TASK, 'download started');
  VemkaSDK_WaitForTask(Task);
  Check(FinalCode = VKSDK_OK, 'download final code ' + IntToStr(FinalCode));
  Check(ProgressCalls > 0, 'download progress reported');

  { The A form: UTF-8 text on Linux. }
  Code := VemkaSDK_Sync_ExecTaskA(PAnsiChar(AnsiString(ParamStr(1))), 5002, 0, VKSDK_PROC_UPLOAD, 0,
    PAnsiChar(AnsiString(ParamStr(3))), OnProgress, Cookie);
  Check(Code = VKSDK_OK, 'upload code ' + IntToStr(Code));
  Check(WrongUserData = 0, 'UserData reaches the callback');

  Code := VemkaSDK_Sync_ExecTaskW(PWideChar(Scale), 5002, 0, VKSDK_PROC_DOWNLOAD, 0, PWideChar(Plu + '.missing'),
    OnProgress, Cookie);
  Check(Code = VKSDK_ERR_OPEN_FILE, 'missing file code ' + IntToStr(Code));

  FillChar(Info, SizeOf(Info), 0);
  Check(VemkaSDK_GetDeviceInfo(@Info, Addr, 5002, 0) = @Info, 'GetDeviceInfo result');
  Check(Info.ProtocolType = Ord(ptHecr), 'ProtocolType ' + IntToStr(Info.ProtocolType));
  Check(Info.Addr = Addr, 'Addr ' + VemkaIntToIP(Info.Addr));
  Check(AnsiString(PAnsiChar(@Info.Name[0])) = ExpectedName, 'Name ' + AnsiString(PAnsiChar(@Info.Name[0])));
  Check(IntToStr(Info.HotKeyCount) = GetEnvironmentVariable('VEMKA_TEST_HOTKEYS'),
    'HotKeyCount ' + IntToStr(Info.HotKeyCount));
  Check(IntToStr(Info.TouchFlag) = GetEnvironmentVariable('VEMKA_TEST_TOUCH'), 'TouchFlag ' + IntToStr(Info.TouchFlag));
  Check(VemkaSDK_GetDeviceType(Addr, 5002, 0) = Ord(ptHecr), 'GetDeviceType');

  FillChar(Found, SizeOf(Found), 0);
  N := VemkaSDK_GetNetworkSectionDevicesInfo((Addr and $FFFFFF00) or $FF, 0, 0, @Found[0], Length(Found));
  Matches := 0;
  for I := 0 to N - 1 do
    if (I <= High(Found)) and (Found[I].Addr = Addr) and (AnsiString(PAnsiChar(@Found[I].Name[0])) = ExpectedName) then
      Inc(Matches);
  Check(Matches = 1, 'scan finds the scale once (' + IntToStr(N) + ' records)');

{$IFDEF VEMKA_HAVE_GETVERSION}
  Check(VemkaSDK_GetVersion <> 0, 'GetVersion');
{$ENDIF}

  VemkaSDK_Finalize;
  if Failures > 0 then Halt(1);
  WriteLn('pascal binding: checks passed');
end.
