#!/usr/bin/env python3
"""Checks the resources and the subsystem of a built polymark.exe, from outside:

    windows_resources.py --exe polymark.exe --version X.Y.Z --product NAME --holder HOLDER

the icon group MAINICON with a 32x32 image at 32-bit colour (wrestool, icotool), the manifest
asking for common controls 6.0.0.0 and asInvoker, the version resource (its fixed file version,
product name, file and product version strings and copyright), and the Windows GUI subsystem
(objdump).
"""
import argparse
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

parser = argparse.ArgumentParser()
for name in ("--exe", "--version", "--product", "--holder"):
    parser.add_argument(name, required=True)
args = parser.parse_args()
failures = []


def check(ok, good, bad):
    print(f"ok: {good}" if ok else f"FAIL: {bad}", file=sys.stdout if ok else sys.stderr)
    if not ok:
        failures.append(bad)


def run(*command, binary=False):
    result = subprocess.run(command, capture_output=True, check=False)
    if result.returncode != 0:
        sys.exit(f"FAIL: {' '.join(command)}: {result.stderr.decode(errors='replace')}")
    return result.stdout if binary else result.stdout.decode(errors="replace")


def resource(type_id, name):
    return run("wrestool", "-x", "--raw", f"--type={type_id}", f"--name={name}", args.exe,
               binary=True)


listing = run("wrestool", "-l", args.exe)
print(listing, end="")

# --- The icon -------------------------------------------------------------------------------------
check(re.search(r"--type=14 --name='MAINICON' .*\[type=group_icon", listing),
      "the icon group is named MAINICON", "no icon group named MAINICON")
with tempfile.NamedTemporaryFile(suffix=".ico") as ico:
    # Without --raw, wrestool puts the group's images together into an .ico file.
    ico.write(run("wrestool", "-x", "--type=14", "--name=MAINICON", args.exe, binary=True))
    ico.flush()
    images = run("icotool", "-l", ico.name)
sizes = re.findall(r"--width=(\d+) --height=(\d+) --bit-depth=(\d+)", images)
check(("32", "32", "32") in sizes, f"MAINICON holds a 32x32 image at 32 bits among {len(sizes)}: "
      + ", ".join(f"{w}x{h}x{d}" for w, h, d in sizes),
      f"MAINICON has no 32x32 image at 32 bits: {images.strip() or 'no images'}")

# --- The manifest ---------------------------------------------------------------------------------
manifest = ET.fromstring(resource(24, 1))
ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3"}
controls = [identity.attrib for identity in manifest.iterfind(
    "v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)
    if identity.get("name") == "Microsoft.Windows.Common-Controls"]
check(controls and controls[0].get("version") == "6.0.0.0"
      and controls[0].get("publicKeyToken") == "6595b64144ccf1df",
      "the manifest asks for common controls 6.0.0.0",
      f"the manifest's common controls dependency is {controls}")
levels = [e.get("level") for e in manifest.iter()
          if e.tag.endswith("}requestedExecutionLevel")]
check(levels == ["asInvoker"], "the manifest asks to run asInvoker",
      f"the manifest's requested execution levels are {levels}")

# --- The version resource (VS_VERSIONINFO) --------------------------------------------------------


def blocks(data, pos, end):
    """The child blocks in data[pos:end]: (key, value bytes, value is text, children)."""
    while pos + 6 <= end:
        length, value_length, text = struct.unpack_from("<HHH", data, pos)
        if length == 0:
            break
        key_end = pos + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[pos + 6:key_end].decode("utf-16-le")
        value_pos = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if text else value_length
        value = data[value_pos:value_pos + value_size]
        children_pos = (value_pos + value_size + 3) & ~3
        yield key, value, text, (children_pos, pos + length)
        pos = (pos + length + 3) & ~3


info = resource(16, 1)
root = next(blocks(info, 0, len(info)), None)
if root is None or root[0] != "VS_VERSION_INFO":
    sys.exit("FAIL: the version resource is no VS_VERSION_INFO")
fixed = struct.unpack_from("<13I", root[1])
check(fixed[0] == 0xFEEF04BD, "the version resource has its fixed file information",
      f"the fixed file information's signature is {fixed[0]:#x}")
numbers = [int(n) for n in args.version.split(".")] + [0] * (4 - len(args.version.split(".")))
expected = ((numbers[0] << 16 | numbers[1]), (numbers[2] << 16 | numbers[3]))
check((fixed[2], fixed[3]) == expected and (fixed[4], fixed[5]) == expected,
      f"FILEVERSION and PRODUCTVERSION are {'.'.join(map(str, numbers))}",
      f"the fixed file and product versions are {fixed[2]:#x}.{fixed[3]:#x}, "
      f"{fixed[4]:#x}.{fixed[5]:#x}, not {args.version}")
strings = {}
for key, _, _, (start, end) in blocks(info, *root[3]):
    if key == "StringFileInfo":
        for table, _, _, (tstart, tend) in blocks(info, start, end):
            for name, value, _, _ in blocks(info, tstart, tend):
                strings[name] = value.decode("utf-16-le").rstrip("\0")
print("version strings:", strings)
for name, want in (("ProductName", args.product), ("FileVersion", args.version),
                   ("ProductVersion", args.version), ("OriginalFilename", "polymark.exe")):
    check(strings.get(name) == want, f"{name} is {want}",
          f"{name} is {strings.get(name)!r}, not {want!r}")
copyright_text = strings.get("LegalCopyright", "")
check(re.search(r"Copyright \(c\) \d{4}(-\d{4})? " + re.escape(args.holder), copyright_text),
      f"LegalCopyright names {args.holder}: {copyright_text}",
      f"LegalCopyright is {copyright_text!r}")

# --- The subsystem --------------------------------------------------------------------------------
headers = run("x86_64-w64-mingw32-objdump", "-p", args.exe)
subsystem = re.search(r"^Subsystem\s+(\S+)\s*(.*)$", headers, re.M)
check(subsystem and int(subsystem.group(1), 16) == 2,
      "the subsystem is 2, Windows GUI: no console window opens with it",
      f"the subsystem is {subsystem.groups() if subsystem else 'not in the headers'}")

if failures:
    sys.exit(f"{len(failures)} check(s) failed")
print("every check passed")
