#!/usr/bin/env python3
"""The safe save's order on Windows, as Wine's relay channel shows the calls of a program that
saves once (polymark_save_loop.exe --once): the new file created with CREATE_NEW beside the
old one, written, flushed (FlushFileBuffers) after its last write, closed, and then moved over
the old file with MoveFileExW and MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH. A kill
cannot show a missing flush; the order of the calls does.

    windows_save_order.py --wine-run scripts/wine-run --program polymark_save_loop.exe
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

MOVEFILE_REPLACE_EXISTING = 0x1
MOVEFILE_WRITE_THROUGH = 0x8
CREATE_NEW = 1

parser = argparse.ArgumentParser()
parser.add_argument("--wine-run", required=True)
parser.add_argument("--program", required=True)
arguments = parser.parse_args()

folder = tempfile.mkdtemp(prefix="polymark-save-order-")
target = os.path.join(folder, "roof.json")
with open(target, "wb") as old:
    old.write(b'{"shapes": []}\n')
trace_path = os.path.join(folder, "relay")
environment = dict(os.environ, WINEDEBUG="+relay")
with open(trace_path, "wb") as trace:
    run = subprocess.run([arguments.wine_run, arguments.program, "--once",
                          "Z:" + target.replace("/", "\\")],
                         stdout=subprocess.DEVNULL, stderr=trace, env=environment, timeout=240)
if run.returncode != 0:
    sys.exit(f"the save failed with exit status {run.returncode}; see {trace_path}")

call = re.compile(r'^[0-9a-f]+:Call (?:KERNEL32|KERNELBASE)\.(\w+)\((.*)\) ret=([0-9a-f]+)$')
ret = re.compile(r'^[0-9a-f]+:Ret  (?:KERNEL32|KERNELBASE)\.(\w+)\(\) retval=([0-9a-f]+) ret=([0-9a-f]+)$')
calls = []  # (name, arguments, retval)
pending = {}
with open(trace_path, encoding="utf-8", errors="replace") as trace:
    for line in trace:
        line = line.rstrip("\n")
        m = call.match(line)
        if m and m.group(1) in ("CreateFileW", "WriteFile", "FlushFileBuffers", "CloseHandle",
                                "MoveFileExW", "ReplaceFileW", "MoveFileW"):
            calls.append([m.group(1), m.group(2), None])
            pending[(m.group(1), m.group(3))] = calls[-1]
            continue
        m = ret.match(line)
        if m and (m.group(1), m.group(3)) in pending:
            pending.pop((m.group(1), m.group(3)))[2] = m.group(2)

failures = []
created = next((i for i, c in enumerate(calls) if c[0] == "CreateFileW"
                and "~polymark-" in c[1]), None)
if created is None:
    sys.exit(f"no new file was created beside the old one; see {trace_path}")
fields = calls[created][1].split(",")
# The relay channel prints each argument as the 64-bit register it came in, whose upper half
# a 32-bit argument leaves as it was: only the low 32 bits are the argument.
def dword(text):
    return int(text, 16) & 0xFFFFFFFF
if dword(fields[-3]) != CREATE_NEW:
    failures.append(f"the new file is not created with CREATE_NEW: {calls[created][1]}")
handle = calls[created][2]
def index(name, start, test=lambda c: True):
    return next((i for i in range(start, len(calls)) if calls[i][0] == name and test(calls[i])),
                None)
on_handle = lambda c: handle is not None and dword(c[1].split(",")[0]) == dword(handle)
writes = [i for i in range(created, len(calls)) if calls[i][0] == "WriteFile" and on_handle(calls[i])]
closed = index("CloseHandle", created, on_handle)
if not writes:
    failures.append("the new file is never written")
flushed = index("FlushFileBuffers", writes[-1] if writes else created, on_handle)
moved = index("MoveFileExW", created, lambda c: "~polymark-" in c[1].split(",")[0])
if flushed is None or (closed is not None and flushed > closed):
    failures.append("the new file is not flushed after its last write and before it is closed")
if moved is None:
    failures.append("no MoveFileExW of the new file over the old one")
else:
    flags = dword(calls[moved][1].split(",")[-1])
    wanted = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH
    if flags & wanted != wanted:
        failures.append(f"MoveFileExW's flags are {flags:#x}, not REPLACE_EXISTING | WRITE_THROUGH")
    if flushed is None or flushed > moved or closed is None or closed > moved:
        failures.append("the new file is moved before it is flushed and closed")
    if not calls[moved][1].split(",")[-2].endswith('\\\\roof.json"'):
        failures.append(f"the move does not name the old file: {calls[moved][1]}")
for c in calls[created:]:
    print(c[0], c[1], "=", c[2])
if failures:
    print("\n".join(failures))
    print(f"(the trace: {trace_path})")
    sys.exit(1)
with open(target, "rb") as saved:
    if saved.read() == b'{"shapes": []}\n':
        sys.exit("the file still holds the old document")
print("created with CREATE_NEW, written, flushed, closed, moved with REPLACE_EXISTING | WRITE_THROUGH")
shutil.rmtree(folder)
