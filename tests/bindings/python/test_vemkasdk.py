"""The installed Python package against the library and a simulated scale.

test_vemkasdk.py SCALE-ADDRESS PLU-FILE UPLOAD-FILE
Downloads and uploads the PLU table through the Pythonic layer, reads the
scale's record and finds it in a segment scan, and checks that failures
arrive as exceptions with their code. tests/bindings/run_binding.sh then
compares the two files.
"""

import ctypes
import gc
import os
import sys

import vemkasdk
from vemkasdk import Scale, VemkaError, _native, scan

addr, plu, back = sys.argv[1:4]
expected_name = os.environ["VEMKA_TEST_SCALE_NAME"]
assert os.path.dirname(vemkasdk.__file__) != os.path.join(os.getcwd(), "vemkasdk"), "not the installed package"

scale = Scale(addr)

# Download and upload, with progress through the callback.
seen = []
assert scale.download("plu", plu, progress=lambda code, index, total: seen.append((code, index, total))) == 0
assert seen[-1][0] == 0 and seen[-1][2] == 4, seen
assert any(code == 1 for code, _, _ in seen), seen
assert scale.upload("plu", back) == 0

# The device record, through the layer and through the raw declaration.
info = scale.info()
assert info.protocol == vemkasdk.ptHecr, info
assert info.address == addr, info
assert info.name == expected_name, info
assert info.record.HotKeyCount == int(os.environ["VEMKA_TEST_HOTKEYS"]), info.record.HotKeyCount
assert info.record.TouchFlag == int(os.environ["VEMKA_TEST_TOUCH"]), info.record.TouchFlag
raw = _native.TVKSDKDeviceInfo()
lib = vemkasdk.library()
ret = lib.VemkaSDK_GetDeviceInfo(ctypes.byref(raw), vemkasdk.ip_to_int(addr), 5002, 0)
assert ctypes.addressof(ret.contents) == ctypes.addressof(raw)
assert bytes(raw) == bytes(info.record), "the two reads differ"
assert lib.VemkaSDK_GetDeviceType(vemkasdk.ip_to_int(addr), 5002, 0) == vemkasdk.ptHecr

# A segment scan yields the same scale.
found = [d for d in scan(addr.rsplit(".", 1)[0] + ".255") if d.address == addr]
assert len(found) == 1 and found[0].name == expected_name, found

# Failures are exceptions carrying the code and its text.
missing = os.path.join(os.path.dirname(back), "missing.txt")
try:
    scale.download("plu", missing)
    raise AssertionError("a download of a missing file did not raise")
except VemkaError as e:
    assert e.code == 264 and vemkasdk.RESULT_TEXTS[264] in str(e), (e.code, str(e))
try:
    scale.download("no-such-table", plu)
    raise AssertionError("an unknown data type name was accepted")
except ValueError:
    pass
try:
    Scale(addr.rsplit(".", 1)[0] + ".9").info(timeout=100, tries=1)
    raise AssertionError("a missing scale gave a record")
except VemkaError as e:
    assert e.code == 266

# An exception raised by the progress callback stops the task and reaches
# the caller; the scale is still usable afterwards.
class Stop(Exception):
    pass


def stop_at_first(code, index, total):
    if code == 1:
        raise Stop()


try:
    scale.download("plu", plu, progress=stop_at_first)
    raise AssertionError("the callback's exception was lost")
except Stop:
    pass
assert scale.upload("plu", back) == 0

# A task whose Task object the host dropped still has its callback.
calls = []
task = scale.start(_native.VKSDK_PROC_UPLOAD, "plu", back, progress=lambda *a: calls.append(a))
handle = task.handle
del task
gc.collect()
lib.VemkaSDK_WaitForTask(handle)
assert calls and calls[-1][0] == 0, calls

# The version export, where this build of the library has it.
if _native.has(lib, "VemkaSDK_GetVersion"):
    assert lib.VemkaSDK_GetVersion() != 0

lib.VemkaSDK_Finalize()
print("python binding: checks passed")
