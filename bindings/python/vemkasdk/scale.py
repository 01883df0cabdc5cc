"""A thin Pythonic layer over the Vemka SDK exports.

    from vemkasdk import Scale, scan
    Scale("192.168.1.10").download("plu", "plu.txt", progress=print)
    for info in scan("192.168.1.255"):
        print(info.address, info.name)

A task's final code is returned when it is 0; any other final code raises
VemkaError, which carries the code and its text.
"""

import ctypes
import socket
import struct
import threading

from . import _native
from ._native import TVKSDKDeviceInfo

# Data types by name, as the vemka command names them (the task's DataType
# argument); a number is taken as is.
DATA_TYPES = {
    "plu": 0, "unit": 1, "department": 2, "hotkey": 3, "group": 4, "discount": 5, "tare": 10, "note1": 12,
    "note2": 13, "note3": 14, "options": 16, "barcode": 17, "header": 19, "footer": 20, "advertisement": 21,
    "labeladvertisement": 24, "nutritionelement": 26, "nutritioninfo": 27, "note4": 28, "label32": 32,
    "label33": 33, "labeldesign": 34, "label35": 35, "label50": 50, "timefix": 37, "untied": 38,
    "shelfmap": 39, "shelfplumap": 40, "eslfirmware": 41, "bsfirmware": 48, "htfirmware": 49, "json": 51,
    "event": 52, "esllayerchanged": 53, "democommand": 54, "picking": 55, "pickingfinish": 56,
    "pickingcancel": 57, "learn": 64, "learndata": 65, "eslindicator": 66, "esllight": 70, "clerk": 112,
    "speedcode": 113, "salerecord": 114, "hotsale": 115, "changeprotocol": 148, "webservice": 149, "log": 150,
    "command": 151, "sms": 152, "rawdata": 153, "message1": 261, "salerecord2": 263, "sales": 263,
    "plureport": 264, "groupreport": 265, "departmentreport": 266, "tracestatus": 288, "tracemap": 289,
    "tracedata": 290, "image": 4101, "time": 8193, "font": 8194, "firmware": 8195, "param1": 8196,
    "param2": 8197, "param3": 8198, "tkprnfirmware": 8199, "tkfirmware": 8200, "adfirmware": 8201,
}


class VemkaError(Exception):
    """A task or call that ended with a result code other than 0."""

    def __init__(self, code, message=None):
        self.code = code
        self.text = _native.RESULT_TEXTS.get(code, "Unknown result code")
        super().__init__(f"{message + ': ' if message else ''}{self.text} ({code})")


_lib = None
_lib_lock = threading.Lock()


def library(path=None):
    """The loaded and initialized library (loaded on first use)."""
    global _lib
    with _lib_lock:
        if _lib is None:
            lib = _native.load(path)
            lib.VemkaSDK_Initialize(None)
            _lib = lib
        return _lib


def ip_to_int(addr):
    """'192.168.1.10' -> 0xC0A8010A, the form the exports take."""
    return struct.unpack("!I", socket.inet_aton(addr))[0]


def int_to_ip(value):
    return socket.inet_ntoa(struct.pack("!I", value & 0xFFFFFFFF))


def _data_type(data_type):
    if isinstance(data_type, int):
        return data_type
    try:
        return DATA_TYPES[data_type.lower()]
    except KeyError:
        raise ValueError(f"unknown data type {data_type!r}") from None


class DeviceInfo:
    """A copy of one device information record with readable accessors."""

    def __init__(self, record):
        self.record = TVKSDKDeviceInfo.from_buffer_copy(record)

    protocol = property(lambda self: self.record.ProtocolType)
    address = property(lambda self: int_to_ip(self.record.Addr))
    port = property(lambda self: self.record.Port)
    name = property(lambda self: self.record.Name.decode("latin-1"))
    id = property(lambda self: self.record.ID)
    version = property(lambda self: self.record.Version)
    mac = property(lambda self: ":".join(f"{b:02X}" for b in self.record.MacAddr))

    def __repr__(self):
        return f"DeviceInfo(protocol={self.protocol}, address={self.address!r}, name={self.name!r})"


# Tasks whose callback the library may still call: a task's callback object
# stays referenced here until the task is gone (WaitForTask returned).
_running = {}
_running_lock = threading.Lock()


class Task:
    """One running task. wait() returns its final code."""

    def __init__(self, progress=None):
        self._progress = progress
        self._error = None
        self.code = None
        self.handle = _native.VKSDK_INVALID_TASK
        self._callback = _native.TVKSDKOnProgressEvent(self._on_progress)
        self._calling_thread = None  # the thread inside the callback, if any

    def _on_progress(self, code, index, total, user):
        self._calling_thread = threading.get_ident()
        try:
            self._report(code, index, total)
        finally:
            self._calling_thread = None

    def _report(self, code, index, total):
        # Runs on the task's thread (a detection failure: on the starting one).
        if code != _native.VKSDK_PROGRESS:
            self.code = code
        if self._progress is not None and self._error is None:
            try:
                self._progress(code, index, total)
            except BaseException as e:  # carried to wait()
                # An exception cannot cross the library: remember it and ask
                # the task to stop (from its own callback this does not wait).
                self._error = e
                if self.handle != _native.VKSDK_INVALID_TASK:
                    library().VemkaSDK_StopTask(self.handle)

    def stop(self):
        if self.handle != _native.VKSDK_INVALID_TASK:
            library().VemkaSDK_StopTask(self.handle)
        return self.wait()

    def wait(self):
        """Waits until the task is gone and returns its final code."""
        if self.handle != _native.VKSDK_INVALID_TASK:
            library().VemkaSDK_WaitForTask(self.handle)
            with _running_lock:
                _running.pop(self.handle, None)
        if self._error is not None:
            raise self._error
        return 0xFFFFFFFF if self.code is None else self.code


def _reap():
    """Lets go of tasks that reported their final code but were never waited for."""
    with _running_lock:
        # Not a task whose callback this thread is running (a task started
        # from a callback): its callback object must outlive that call.
        me = threading.get_ident()
        done = [t for t in _running.values()
                if t.code is not None and t.handle != _native.VKSDK_INVALID_TASK and t._calling_thread != me]
    for t in done:
        # Returns at once for a task that is gone; otherwise only until its
        # thread has left the callback that reported the final code.
        library().VemkaSDK_WaitForTask(t.handle)
        with _running_lock:
            _running.pop(t.handle, None)


def _start(start, progress):
    _reap()
    task = Task(progress)
    # The handle is known only once start returns, but the callback may
    # already run: keep the task referenced from before the call.
    key = object()
    with _running_lock:
        _running[key] = task
    try:
        task.handle = start(task._callback)
    finally:
        with _running_lock:
            _running.pop(key, None)
            if task.handle != _native.VKSDK_INVALID_TASK:
                _running[task.handle] = task
    return task


class Scale:
    """One scale on the network, by dotted address."""

    def __init__(self, addr, port=5002, protocol=_native.ptNone):
        self.addr = addr
        self.port = port
        self.protocol = protocol

    def start(self, proc_type, data_type, path, progress=None, data_id=0):
        """Starts a task and returns its Task (see Task.wait)."""
        lib = library()
        addr = ip_to_int(self.addr)
        dtype = _data_type(data_type)
        return _start(
            lambda cb: lib.VemkaSDK_ExecTaskExW(addr, self.port, self.protocol, proc_type, dtype, data_id,
                                                path, cb, None),
            progress)

    def run(self, proc_type, data_type, path, progress=None, data_id=0):
        """Runs a task to its end: returns 0, or raises VemkaError with the final code."""
        task = self.start(proc_type, data_type, path, progress, data_id)
        code = task.wait()
        if code != _native.VKSDK_OK:
            raise VemkaError(code, f"{self.addr}")
        return code

    def download(self, data_type, path, progress=None, data_id=0):
        """The table in the text file at path into the scale."""
        return self.run(_native.VKSDK_PROC_DOWNLOAD, data_type, path, progress, data_id)

    def upload(self, data_type, path, progress=None, data_id=0):
        """The scale's table into the text file at path."""
        return self.run(_native.VKSDK_PROC_UPLOAD, data_type, path, progress, data_id)

    def delete(self, data_type, path="*", progress=None, data_id=0):
        """The records listed in the file at path, or the whole table with "*"."""
        return self.run(_native.VKSDK_PROC_DELETE, data_type, path, progress, data_id)

    def info(self, timeout=-1, tries=-1):
        """The scale's device information record; VemkaError 266 when it does not answer."""
        record = TVKSDKDeviceInfo()
        result = library().VemkaSDK_GetDeviceInfoEx(ctypes.byref(record), ip_to_int(self.addr), self.port,
                                                    self.protocol, timeout, tries)
        if not result or record.ProtocolType == _native.ptNone:
            raise VemkaError(266, self.addr)
        return DeviceInfo(record)


def scan(segment, port=0, protocol=_native.ptNone, max_devices=256, timeout=-1):
    """Yields a DeviceInfo for every scale that answers on a segment ("192.168.1.255")."""
    records = (TVKSDKDeviceInfo * max_devices)()
    n = library().VemkaSDK_GetNetworkSectionDevicesInfoEx(ip_to_int(segment), port, protocol, records,
                                                         max_devices, timeout)
    for i in range(max(0, min(n, max_devices))):
        yield DeviceInfo(records[i])
