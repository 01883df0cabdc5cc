"""Python declarations of the Vemka SDK library (ctypes) and a thin Pythonic layer.

The library is found through the VEMKASDK_LIBRARY environment variable, or
the system's library search (libvemkasdk.so, VemkaSDK.dll on Windows).
`vemkasdk._native` holds the raw declarations of every export.
"""

from ._native import RESULT_TEXTS, TVKSDKDeviceInfo, VKSDK_INVALID_TASK
from ._native import ptHecr, ptNone, ptPecr, ptTSecr
from .scale import DATA_TYPES, DeviceInfo, Scale, Task, VemkaError, int_to_ip, ip_to_int, library, scan

__all__ = [
    "DATA_TYPES", "DeviceInfo", "RESULT_TEXTS", "Scale", "TVKSDKDeviceInfo", "Task", "VKSDK_INVALID_TASK",
    "VemkaError", "int_to_ip", "ip_to_int", "library", "ptHecr", "ptNone", "ptPecr", "ptTSecr", "scan",
]
