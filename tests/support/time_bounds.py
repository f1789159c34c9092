#!/usr/bin/env python3
"""Every test of the build tree has a time bound of its own: ctest's default is none, and a
test without one that hangs holds its lane instead of failing it."""
import json
import subprocess
import sys

build = sys.argv[1]
listed = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                        check=True, capture_output=True, text=True).stdout
tests = json.loads(listed)["tests"]
unbounded = []
for test in tests:
    timeout = 0.0
    for prop in test.get("properties", []):
        if prop["name"] == "TIMEOUT":
            timeout = float(prop["value"])
    if not timeout > 0:
        unbounded.append(test["name"])
if not tests:
    sys.exit("no tests listed in " + build)
if unbounded:
    print(f"{len(unbounded)} of {len(tests)} tests have no TIMEOUT:")
    for name in unbounded:
        print("  " + name)
    sys.exit(1)
print(f"all {len(tests)} tests have a TIMEOUT")
