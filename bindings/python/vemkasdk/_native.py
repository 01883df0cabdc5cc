"""ctypes declarations of every function the Vemka SDK library exports.

The names, argument types and result types follow include/vemkasdk.h one to
one. Strings of the unsuffixed and W forms are UTF-16 (char16_t, 16 bits on
every system), which ctypes' c_wchar_p is not on Linux (32 bits there), so
they travel through `Char16Ptr`, which encodes a Python str itself. The A
forms take bytes in the library's ANSI code page (UTF-8 on Linux); a str is
encoded as UTF-8 there and with the "mbcs" codec on Windows.
"""

import ctypes
import ctypes.util
import os
import sys

# ---- Scalar types -----------------------------------------------------------

VKSDK_BOOL = ctypes.c_uint8
VKSDK_TASK = ctypes.c_size_t  # uintptr_t
VKSDK_INVALID_TASK = 0xFFFFFFFF

_UTF16 = "utf-16-le" if sys.byteorder == "little" else "utf-16-be"
_ANSI = "mbcs" if os.name == "nt" else "utf-8"


class Char16Ptr:
    """Argument type of `const char16_t *`: None, a str, or ready UTF-16 bytes."""

    @classmethod
    def from_param(cls, value):
        if value is None:
            return None
        if isinstance(value, os.PathLike):
            value = os.fspath(value)
        if isinstance(value, str):
            value = value.encode(_UTF16)
        if isinstance(value, (bytes, bytearray)):
            # create_string_buffer adds one NUL byte; the second completes the
            # 16-bit terminator. The buffer lives as long as the call.
            return ctypes.create_string_buffer(bytes(value) + b"\0")
        return value  # a ctypes pointer or array the caller built


class AnsiPtr:
    """Argument type of `const char *`: None, a str, or bytes."""

    @classmethod
    def from_param(cls, value):
        if value is None:
            return None
        if isinstance(value, os.PathLike):
            value = os.fspath(value)
        if isinstance(value, str):
            value = value.encode(_ANSI)
        if isinstance(value, (bytes, bytearray)):
            return ctypes.c_char_p(bytes(value))
        return value


def read_char16(address):
    """The str at a `const char16_t *` the library passed to a callback."""
    if not address:
        return None
    units = ctypes.cast(address, ctypes.POINTER(ctypes.c_uint16))
    n = 0
    while units[n]:
        n += 1
    return ctypes.string_at(address, 2 * n).decode(_UTF16, errors="replace")


def read_ansi(address):
    """The str at a `const char *` the library passed to a callback."""
    if not address:
        return None
    return ctypes.string_at(address).decode(_ANSI, errors="replace")


def write_char16(address, size, text):
    """Writes text, cut to fit, with its terminator into a UTF-16 buffer of size bytes."""
    data = text.encode(_UTF16)[: max(0, (size - 2) // 2 * 2)] + b"\0\0"
    ctypes.memmove(address, data, min(len(data), size))


def write_ansi(address, size, text):
    """Writes text, cut to fit, with its terminator into an 8-bit buffer of size bytes."""
    data = text.encode(_ANSI)[: max(0, size - 1)] + b"\0"
    ctypes.memmove(address, data, min(len(data), size))


# ---- Result codes -------------------------------------------------------------

RESULT_TEXTS = {
    0: "Task finished successfully",
    1: "Progress",
    2: "Task stopped because it was terminated",
    260: "Operation not supported by the device, or the task failed",
    261: "Data type or operation not supported, or the task failed",
    264: "A file the task must read cannot be opened",
    265: "The data file does not fit the table",
    266: "No valid reply from the device, or no device found",
    267: "A field value cannot be encoded, or an input file is malformed",
    269: "An output file cannot be created",
    270: "No device found for an unknown protocol type",
    276: "Extract gz file error, Invalid label design file.",
}

VKSDK_OK = 0
VKSDK_PROGRESS = 1
VKSDK_TERMINATED = 2

# Protocol families (TVKSDKProtocolType).
ptNone, ptPecr, ptHecr, ptTSecr = 0, 1, 2, 3

# Operation codes (ProcType).
VKSDK_PROC_DOWNLOAD = 0
VKSDK_PROC_UPLOAD = 1
VKSDK_PROC_DOWNLOAD_TSECR = 2
VKSDK_PROC_DELETE = 3
VKSDK_PROC_LIST = 4
VKSDK_PROC_CLEAR_IMAGES = 6

# Online sell request kinds (TVKSDKOnlineSellType).
ostSinglePLU, ostDepartmentPLU = 0, 1


# ---- Device information record ----------------------------------------------------

class TVKSDKDeviceInfo(ctypes.Structure):
    """The 256-byte device information record (packed, little-endian)."""

    _pack_ = 1
    _fields_ = [
        ("ProtocolType", ctypes.c_uint32),
        ("Addr", ctypes.c_uint32),
        ("Port", ctypes.c_uint32),
        ("Name", ctypes.c_char * 16),
        ("ID", ctypes.c_uint32),
        ("Version", ctypes.c_uint32),
        ("Country", ctypes.c_uint8),
        ("DepartmentID", ctypes.c_uint8),
        ("KeyType", ctypes.c_uint8),
        ("PrinterDot", ctypes.c_uint64),
        ("PrnStartDate", ctypes.c_double),
        ("LabelPage", ctypes.c_uint32),
        ("PrinterNo", ctypes.c_uint32),
        ("PLUStorage", ctypes.c_uint16),
        ("HotKeyCount", ctypes.c_uint16),
        ("NutritionStorage", ctypes.c_uint16),
        ("DiscountStorage", ctypes.c_uint16),
        ("Note1Storage", ctypes.c_uint16),
        ("Note2Storage", ctypes.c_uint16),
        ("Note3Storage", ctypes.c_uint16),
        ("Note4Storage", ctypes.c_uint16),
        ("FirmwareVersion", ctypes.c_uint8 * 12),
        ("DefaultProtocol", ctypes.c_uint8),
        ("LFCodeLen", ctypes.c_uint8),
        ("DeviceId", ctypes.c_uint8 * 4),
        ("StockId", ctypes.c_uint8 * 4),
        ("FontAreaBad", ctypes.c_uint8),
        ("DataAreaBad", ctypes.c_uint8),
        ("BuildDate", ctypes.c_uint32),
        ("DisplayType", ctypes.c_uint8),
        ("NickId", ctypes.c_uint8 * 8),
        ("IsBusy", ctypes.c_uint8),
        ("IsHangScale", ctypes.c_uint8),
        ("Reserved1", ctypes.c_uint8 * 2),
        ("MacAddr", ctypes.c_uint8 * 6),
        ("SDCardErrFlag", ctypes.c_uint8),
        ("Reserved2", ctypes.c_uint8 * 2),
        ("CPUType", ctypes.c_char * 4),
        ("Reserved3", ctypes.c_uint8 * 4),
        ("CPUID", ctypes.c_uint8 * 16),
        ("CPUIDLen", ctypes.c_uint8),
        ("TouchFlag", ctypes.c_uint8),
        ("AIName", ctypes.c_char * 5),
        ("AIID", ctypes.c_uint32),
        ("SmallM3CPU", ctypes.c_uint8),
        ("Adjunct", ctypes.c_uint8 * 91),
    ]


assert ctypes.sizeof(TVKSDKDeviceInfo) == 256
assert TVKSDKDeviceInfo.PrinterDot.offset == 39 and TVKSDKDeviceInfo.Adjunct.offset == 165

PDeviceInfo = ctypes.POINTER(TVKSDKDeviceInfo)

# ---- Callbacks ----------------------------------------------------------------------
# stdcall on 32-bit Windows (WINFUNCTYPE), the C convention elsewhere. A
# callback object must stay referenced for as long as the library may call
# it: the Pythonic layer keeps each task's callback until the task is gone.

_FUNCTYPE = ctypes.WINFUNCTYPE if os.name == "nt" else ctypes.CFUNCTYPE

TVKSDKOnProgressEvent = _FUNCTYPE(None, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_void_p)
TVKSDKOnOnlineSellEvent = _FUNCTYPE(VKSDK_BOOL, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_uint32, ctypes.c_int32)
# The text arguments arrive as addresses: read them with read_char16 or
# read_ansi, answer HTTP and TCP requests with write_char16 or write_ansi.
TVKSDKOnOnlineMessageEvent = _FUNCTYPE(VKSDK_BOOL, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p)
TVKSDKOnOnlineMessageEventA = _FUNCTYPE(VKSDK_BOOL, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p)
TVKSDKOnOnlineHttpMessageEvent = _FUNCTYPE(VKSDK_BOOL, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
TVKSDKOnOnlineHttpMessageEventA = _FUNCTYPE(VKSDK_BOOL, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
TVKSDKOnOnlineTcpMessageEvent = _FUNCTYPE(VKSDK_BOOL, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)
TVKSDKOnOnlineTcpMessageEventA = _FUNCTYPE(VKSDK_BOOL, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p)



def _optional(functype):
    """Argument type of a callback the host may leave out (None: no callback).

    Only callback objects are accepted, never a bare Python function: ctypes
    would make a callback object for the call alone and free it while the
    library may still call it.
    """

    class Optional:
        @classmethod
        def from_param(cls, value):
            return None if value is None else functype.from_param(value)

    Optional.__name__ = f"Optional{functype.__name__}"
    return Optional


# ---- Exports: name, result type, argument types -------------------------------------

_u32 = ctypes.c_uint32
_i32 = ctypes.c_int32
_ptr = ctypes.c_void_p
_W = Char16Ptr
_A = AnsiPtr
_OnProgress = _optional(TVKSDKOnProgressEvent)

EXPORTS = [
    # Lifecycle
    ("VemkaSDK_Initialize", VKSDK_BOOL, [_ptr]),
    ("VemkaSDK_Finalize", None, []),
    ("VemkaSDK_GetLastTaskError", _i32, []),
    ("VemkaSDK_GetVersion", _u32, []),
    # Tasks
    ("VemkaSDK_ExecTask", VKSDK_TASK, [_u32, _u32, _u32, _u32, _i32, _W, _OnProgress, _ptr]),
    ("VemkaSDK_ExecTaskA", VKSDK_TASK, [_u32, _u32, _u32, _u32, _i32, _A, _OnProgress, _ptr]),
    ("VemkaSDK_ExecTaskW", VKSDK_TASK, [_u32, _u32, _u32, _u32, _i32, _W, _OnProgress, _ptr]),
    ("VemkaSDK_ExecTaskEx", VKSDK_TASK, [_u32, _u32, _u32, _u32, _i32, _i32, _W, _OnProgress, _ptr]),
    ("VemkaSDK_ExecTaskExA", VKSDK_TASK, [_u32, _u32, _u32, _u32, _i32, _i32, _A, _OnProgress, _ptr]),
    ("VemkaSDK_ExecTaskExW", VKSDK_TASK, [_u32, _u32, _u32, _u32, _i32, _i32, _W, _OnProgress, _ptr]),
    ("VemkaSDK_Sync_ExecTask", _u32, [_W, _u32, _u32, _u32, _i32, _W, _OnProgress, _ptr]),
    ("VemkaSDK_Sync_ExecTaskA", _u32, [_A, _u32, _u32, _u32, _i32, _A, _OnProgress, _ptr]),
    ("VemkaSDK_Sync_ExecTaskW", _u32, [_W, _u32, _u32, _u32, _i32, _W, _OnProgress, _ptr]),
    ("VemkaSDK_Sync_ExecTask_PB", _u32, [_W, _u32, _u32, _u32, _i32, _W]),
    ("VemkaSDK_Sync_ExecTaskA_PB", _u32, [_A, _u32, _u32, _u32, _i32, _A]),
    ("VemkaSDK_Sync_ExecTaskW_PB", _u32, [_W, _u32, _u32, _u32, _i32, _W]),
    ("VemkaSDK_StopTask", None, [VKSDK_TASK]),
    ("VemkaSDK_WaitForTask", None, [VKSDK_TASK]),
    # Settings, made before any task starts
    ("VemkaSDK_IsKnownCodePage", VKSDK_BOOL, [_u32]),
    ("VemkaSDK_SetDebugDirW", VKSDK_BOOL, [_W, VKSDK_BOOL]),
    ("VemkaSDK_GetDebugDirW", _i32, [_ptr, _i32]),
    # Offline conversion
    ("VemkaSDK_ExecConvertTask", VKSDK_TASK, [_W, _u32, _u32, _i32, _W, _W, _u32, _u32, _OnProgress, _ptr]),
    ("VemkaSDK_ExecConvertTaskA", VKSDK_TASK, [_A, _u32, _u32, _i32, _A, _A, _u32, _u32, _OnProgress, _ptr]),
    ("VemkaSDK_ExecConvertTaskW", VKSDK_TASK, [_W, _u32, _u32, _i32, _W, _W, _u32, _u32, _OnProgress, _ptr]),
    ("VemkaSDK_Bin2TxtA", _u32, [_A, _u32, _i32, _A, _A, _u32]),
    ("VemkaSDK_Txt2BinA", _u32, [_A, _u32, _i32, _A, _A, _u32]),
    # Discovery
    ("VemkaSDK_GetDeviceType", _u32, [_u32, _u32, _u32]),
    ("VemkaSDK_GetDeviceInfo", PDeviceInfo, [PDeviceInfo, _u32, _u32, _u32]),
    ("VemkaSDK_GetDeviceInfoEx", PDeviceInfo, [PDeviceInfo, _u32, _u32, _u32, _i32, _i32]),
    ("VemkaSDK_GetDevicesInfo", VKSDK_BOOL, [_u32, _u32, _u32, PDeviceInfo]),
    ("VemkaSDK_GetNetworkSectionDevicesInfo", _i32, [_u32, _u32, _u32, PDeviceInfo, _i32]),
    ("VemkaSDK_GetNetworkSectionDevicesInfoEx", _i32, [_u32, _u32, _u32, PDeviceInfo, _i32, _i32]),
    ("VemkaSDK_GetNetworkSectionDeviceList", _i32, [_u32, _u32, _u32, _i32, _W]),
    ("VemkaSDK_GetNetworkSectionDeviceListA", _i32, [_u32, _u32, _u32, _i32, _A]),
    ("VemkaSDK_GetNetworkSectionDeviceListW", _i32, [_u32, _u32, _u32, _i32, _W]),
    # Online services
    ("VemkaSDK_OnlineSell", VKSDK_BOOL, [_ptr, VKSDK_BOOL, _optional(TVKSDKOnOnlineSellEvent), _u32]),
    ("VemkaSDK_PostOnlineSellData", VKSDK_BOOL, [ctypes.c_size_t, _W]),
    ("VemkaSDK_PostOnlineSellDataW", VKSDK_BOOL, [ctypes.c_size_t, _W]),
    ("VemkaSDK_PostOnlineSellDataA", VKSDK_BOOL, [ctypes.c_size_t, _A]),
    ("VemkaSDK_OnlineMessage", VKSDK_BOOL, [_ptr, VKSDK_BOOL, _optional(TVKSDKOnOnlineMessageEvent), _u32]),
    ("VemkaSDK_OnlineMessageA", VKSDK_BOOL, [_ptr, VKSDK_BOOL, _optional(TVKSDKOnOnlineMessageEventA), _u32]),
    ("VemkaSDK_PostOnlineMessageResponse", VKSDK_BOOL, [ctypes.c_size_t, _W]),
    ("VemkaSDK_PostOnlineMessageResponseA", VKSDK_BOOL, [ctypes.c_size_t, _A]),
    ("VemkaSDK_OnlineHttpMessage", VKSDK_BOOL, [_ptr, VKSDK_BOOL, _optional(TVKSDKOnOnlineHttpMessageEvent), _u32, _i32]),
    ("VemkaSDK_OnlineHttpMessageA", VKSDK_BOOL, [_ptr, VKSDK_BOOL, _optional(TVKSDKOnOnlineHttpMessageEventA), _u32, _i32]),
    ("VemkaSDK_OnlineTcpMessage", VKSDK_BOOL, [_ptr, VKSDK_BOOL, _optional(TVKSDKOnOnlineTcpMessageEvent), _u32, _i32]),
    ("VemkaSDK_OnlineTcpMessageA", VKSDK_BOOL, [_ptr, VKSDK_BOOL, _optional(TVKSDKOnOnlineTcpMessageEventA), _u32, _i32]),
]


def _default_library_names():
    if os.name == "nt":
        return ["VemkaSDK.dll"]
    found = ctypes.util.find_library("vemkasdk")
    return ([found] if found else []) + ["libvemkasdk.so"]


def load(path=None):
    """Loads the library and declares every export it has.

    path, else the environment variable VEMKASDK_LIBRARY, else the system's
    search for libvemkasdk.so (VemkaSDK.dll on Windows). An export the loaded
    library lacks (an older build) is left undeclared: `has(lib, name)`
    tells.
    """
    names = [path] if path else ([os.environ["VEMKASDK_LIBRARY"]] if os.environ.get("VEMKASDK_LIBRARY") else [])
    names = names or _default_library_names()
    loader = ctypes.WinDLL if os.name == "nt" else ctypes.CDLL
    error = None
    for name in names:
        try:
            lib = loader(name)
            break
        except OSError as e:
            error = e
    else:
        raise OSError(f"cannot load the Vemka SDK library ({', '.join(names)}): {error}")
    for name, restype, argtypes in EXPORTS:
        try:
            fn = getattr(lib, name)
        except AttributeError:
            continue
        fn.restype = restype
        fn.argtypes = argtypes
    return lib


def has(lib, name):
    """Whether the loaded library exports name."""
    try:
        getattr(lib, name)
        return True
    except AttributeError:
        return False
