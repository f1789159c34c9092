#!/usr/bin/env python3
"""Writes the SPDX 2.3 document (JSON) of what a package holds, from the staged install tree.

The facts file, written by CMake where the licence notices are installed, names polymark and
each part that ships with it: its version, its licence as an SPDX expression, the Debian package
it came from, and the shipped files that belong to it (shell patterns, relative to the package's
root). Every file of the tree goes to the first part whose patterns match it, or else to
polymark itself; each is listed with its SHA-1 and SHA-256. The document is dated with
SOURCE_DATE_EPOCH and named from what it lists, so that the same files give the same document.
"""

import argparse
import datetime
import fnmatch
import hashlib
import json
import os
import re
import sys
import uuid


def spdx_id(kind, name):
    return f"SPDXRef-{kind}-" + re.sub(r"[^A-Za-z0-9.-]+", "-", name).strip("-")


def purl(package, version, arch):
    # A purl's version is percent-encoded: Debian's "+" and ":" are not left as they are.
    quoted = "".join(c if c.isalnum() or c in "._~-" else f"%{ord(c):02X}" for c in version)
    return f"pkg:deb/debian/{package}@{quoted}?arch={arch}"


def digests(path):
    sha1, sha256 = hashlib.sha1(), hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            sha1.update(block)
            sha256.update(block)
    return sha1.hexdigest(), sha256.hexdigest()


def shipped_files(root, skip):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            relative = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            if relative != skip:
                found.append(relative)
    return found


def write(args):
    with open(args.facts, encoding="utf-8") as f:
        facts = json.load(f)
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    created = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)

    program = facts["program"]
    parts = [dict(program, files=[])] + [dict(part) for part in facts.get("parts", [])]
    members = {part["name"]: [] for part in parts}
    for relative in shipped_files(args.root, args.document):
        owner = next((part["name"] for part in parts[1:]
                      if any(fnmatch.fnmatchcase(relative, p) for p in part["files"])),
                     program["name"])
        members[owner].append(relative)

    files, packages, relationships = [], [], []
    top = spdx_id("Package", program["name"])
    for part in parts:
        package_id = spdx_id("Package", part["name"])
        sha1s = []
        file_ids = []
        for relative in members[part["name"]]:
            sha1, sha256 = digests(os.path.join(args.root, relative))
            sha1s.append(sha1)
            file_id = spdx_id("File", relative)
            file_ids.append(file_id)
            files.append({
                "fileName": "./" + relative,
                "SPDXID": file_id,
                "checksums": [{"algorithm": "SHA1", "checksumValue": sha1},
                              {"algorithm": "SHA256", "checksumValue": sha256}],
                "licenseConcluded": part["license"],
                "copyrightText": "NOASSERTION",
            })
        package = {
            "name": part["name"],
            "SPDXID": package_id,
            "versionInfo": part["version"],
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": bool(file_ids),
            "licenseConcluded": part["license"],
            "licenseDeclared": part["license"],
            "copyrightText": "NOASSERTION",
            "primaryPackagePurpose": part.get("purpose", "LIBRARY"),
        }
        if file_ids:
            # SPDX's verification code: SHA-1 over the sorted SHA-1s of the package's files.
            package["packageVerificationCode"] = {
                "packageVerificationCodeValue":
                    hashlib.sha1("".join(sorted(sha1s)).encode()).hexdigest()}
            package["hasFiles"] = file_ids
        if "source_package" in part:
            package["sourceInfo"] = part["source_info"]
            package["externalRefs"] = [{
                "referenceCategory": "PACKAGE-MANAGER",
                "referenceType": "purl",
                "referenceLocator": purl(part["source_package"], part["source_version"], "source"),
            }]
        packages.append(package)
        for linked in part.get("static_in", []):
            relationships.append({"spdxElementId": spdx_id("File", linked),
                                  "relationshipType": "STATIC_LINK",
                                  "relatedSpdxElement": package_id})
        if package_id != top:
            relationships.append({"spdxElementId": top, "relationshipType": "CONTAINS",
                                  "relatedSpdxElement": package_id})

    # Named after its contents: the same files give the same namespace, other files another.
    contents = hashlib.sha256(json.dumps([packages, files], sort_keys=True).encode()).hexdigest()
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": args.name,
        "documentNamespace": "https://spdx.org/spdxdocs/{}-{}".format(
            args.name, uuid.uuid5(uuid.NAMESPACE_URL, contents)),
        "creationInfo": {
            "created": created.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "creators": ["Organization: " + facts["creator"], "Tool: polymark-spdx.py"],
        },
        "documentDescribes": [top],
        "packages": packages,
        "files": files,
        "relationships": [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                           "relatedSpdxElement": top}] + relationships,
    }
    path = os.path.join(args.root, args.document)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(document, f, indent=2, sort_keys=False)
        f.write("\n")
    counts = ", ".join(f"{name} {len(found)}" for name, found in members.items())
    print(f"spdx: {args.document}: files of {counts}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    w = sub.add_parser("write")
    w.add_argument("--facts", required=True)
    w.add_argument("--root", required=True, help="the package's root in the staging folder")
    w.add_argument("--document", required=True, help="where the document goes, below the root")
    w.add_argument("--name", required=True, help="the document's name: the package's")
    args = parser.parse_args()
    return write(args)


if __name__ == "__main__":
    sys.exit(main())
