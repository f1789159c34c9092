#!/usr/bin/env python3
"""Prints what a Windows shortcut (.lnk, the Shell Link format) starts and where:

    read_shortcut.py FILE.lnk

one "name=value" line each for target (the local path of the link's target), working_dir,
arguments and icon, as far as the link holds them. Exits 1 on a file that is not a shortcut.
"""
import struct
import sys

HAS_TARGET_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80

data = open(sys.argv[1], "rb").read()
LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")
if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 76 or data[4:20] != LINK_CLSID:
    sys.exit(f"{sys.argv[1]} is not a shell link")
flags = struct.unpack_from("<I", data, 20)[0]
pos = 76
if flags & HAS_TARGET_ID_LIST:
    pos += 2 + struct.unpack_from("<H", data, pos)[0]
fields = {}
if flags & HAS_LINK_INFO:
    size, header_size, info_flags, _, base_offset = struct.unpack_from("<5I", data, pos)
    if info_flags & 1:  # VolumeIDAndLocalBasePath
        if header_size >= 0x24:
            unicode_offset = struct.unpack_from("<I", data, pos + 28)[0]
            end = data.index(b"\0\0", pos + unicode_offset)
            end += (end - pos - unicode_offset) % 2
            fields["target"] = data[pos + unicode_offset:end].decode("utf-16-le")
        else:
            end = data.index(b"\0", pos + base_offset)
            fields["target"] = data[pos + base_offset:end].decode("latin-1")
    pos += size
for flag, name in ((HAS_NAME, "name"), (HAS_RELATIVE_PATH, "relative_path"),
                   (HAS_WORKING_DIR, "working_dir"), (HAS_ARGUMENTS, "arguments"),
                   (HAS_ICON_LOCATION, "icon")):
    if flags & flag:
        count = struct.unpack_from("<H", data, pos)[0]
        pos += 2
        if flags & IS_UNICODE:
            # Some writers count the terminating NUL too.
            fields[name] = data[pos:pos + 2 * count].decode("utf-16-le").rstrip("\0")
            pos += 2 * count
        else:
            fields[name] = data[pos:pos + count].decode("latin-1").rstrip("\0")
            pos += count
for name, value in fields.items():
    print(f"{name}={value}")
