#!/usr/bin/env python3
"""Checks a package's SPDX document against the package's own files and against dpkg.

The document must be SPDX 2.3 as its JSON form has it: the document's fields, every package's and
file's required fields, licences that are SPDX expressions of identifiers in SPDX's lists (Debian's
node-spdx-license-ids and node-spdx-exceptions), relationships between elements it has. Every
file of the unpacked package except the document is listed once, with the SHA-1 and SHA-256 it
has; no other file is. Each expected part is a package of the document with the upstream version
and the Debian source package (as a purl) that dpkg gives for the Debian package it comes from,
and holds the files named for it.

  spdx_check.py --root DIR --document PATH --program NAME=VERSION:LICENSE:FILE
                [--epoch SECONDS] [--part NAME=DEBIAN_PACKAGE[:FILE,...]]... [--ignore FILE]...

Prints "ok: ..." per passed check and "FAIL: ..." per failed one; exits 1 on any failure.
"""

import argparse
import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
import urllib.parse

LICENSE_IDS = "/usr/share/nodejs/spdx-license-ids/index.json"
LICENSE_DEPRECATED = "/usr/share/nodejs/spdx-license-ids/deprecated.json"
EXCEPTION_IDS = "/usr/share/nodejs/spdx-exceptions/index.json"
ID = re.compile(r"^SPDXRef-[A-Za-z0-9.-]+$")

failures = 0


def ok(what):
    print(f"ok: {what}")


def fail(what):
    global failures
    failures += 1
    print(f"FAIL: {what}", file=sys.stderr)


def check(condition, what, why=""):
    if condition:
        ok(what)
    else:
        fail(what + (f": {why}" if why else ""))
    return condition


def dpkg(package, field):
    return subprocess.run(["dpkg-query", "-W", f"-f=${{{field}}}", package], check=True,
                          capture_output=True, text=True).stdout


def upstream(version):
    # Debian's version less its epoch, its revision and any repack or backport suffix.
    version = re.sub(r"^\d+:", "", version)
    return re.split(r"[-+~]", version, maxsplit=1)[0]


def license_expression_errors(expression, licenses, exceptions):
    """What is wrong with an SPDX licence expression, or nothing."""
    if expression in ("NONE", "NOASSERTION"):
        return []
    tokens = re.findall(r"\(|\)|[^\s()]+", expression)
    errors, depth, expect_term, after_with = [], 0, True, False
    for token in tokens:
        if token == "(":
            depth += 1
            expect_term = True
        elif token == ")":
            depth -= 1
            if depth < 0 or expect_term:
                errors.append("unbalanced or empty parentheses")
        elif token in ("AND", "OR"):
            if expect_term:
                errors.append(f"{token} without a licence before it")
            expect_term = True
        elif token == "WITH":
            if expect_term:
                errors.append("WITH without a licence before it")
            after_with = True
            expect_term = True
        elif expect_term:
            name = token[:-1] if token.endswith("+") else token
            if after_with:
                if token not in exceptions:
                    errors.append(f"{token} is no SPDX licence exception")
                after_with = False
            elif not name.startswith("LicenseRef-") and name not in licenses:
                errors.append(f"{token} is no SPDX licence identifier")
            expect_term = False
        else:
            errors.append(f"{token} follows a licence without an operator")
    if depth != 0 or expect_term:
        errors.append("the expression is not complete")
    return errors


def digests(path):
    with open(path, "rb") as f:
        data = f.read()
    return hashlib.sha1(data).hexdigest(), hashlib.sha256(data).hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--document", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--epoch", type=int)
    parser.add_argument("--part", action="append", default=[])
    parser.add_argument("--ignore", action="append", default=[],
                        help="a file of the tree that is none of the package's (an installer's own)")
    args = parser.parse_args()

    path = os.path.join(args.root, args.document)
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError) as e:
        fail(f"{args.document} is no JSON document: {e}")
        return 1
    ok(f"{args.document} is JSON")

    with open(LICENSE_IDS) as f:
        licenses = set(json.load(f)) | set(json.load(open(LICENSE_DEPRECATED)))
    with open(EXCEPTION_IDS) as f:
        exceptions = set(json.load(f))

    # The document itself.
    check(doc.get("spdxVersion") == "SPDX-2.3", "spdxVersion is SPDX-2.3", repr(doc.get("spdxVersion")))
    check(doc.get("dataLicense") == "CC0-1.0", "dataLicense is CC0-1.0", repr(doc.get("dataLicense")))
    check(doc.get("SPDXID") == "SPDXRef-DOCUMENT", "the document's SPDXID is SPDXRef-DOCUMENT")
    check(bool(doc.get("name")), "the document has a name")
    namespace = urllib.parse.urlparse(doc.get("documentNamespace", ""))
    check(namespace.scheme in ("http", "https") and namespace.netloc and not namespace.fragment,
          "documentNamespace is an absolute URI without a fragment", repr(doc.get("documentNamespace")))
    info = doc.get("creationInfo", {})
    created = info.get("created", "")
    if check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", created) is not None,
             "creationInfo.created is a UTC time to the second", repr(created)) and args.epoch is not None:
        want = datetime.datetime.fromtimestamp(args.epoch, datetime.timezone.utc)
        check(created == want.strftime("%Y-%m-%dT%H:%M:%SZ"),
              "the document is dated SOURCE_DATE_EPOCH", f"{created}, not {want:%Y-%m-%dT%H:%M:%SZ}")
    creators = info.get("creators", [])
    check(bool(creators) and all(re.match(r"(Tool|Organization|Person): \S", c) for c in creators),
          "creationInfo.creators names who made it", repr(creators))

    packages = doc.get("packages", [])
    files = doc.get("files", [])
    ids = [element.get("SPDXID", "") for element in packages + files]
    check(all(ID.match(i) for i in ids) and len(set(ids)) == len(ids),
          "every package and file has an SPDXID of its own",
          ", ".join(i for i in ids if not ID.match(i) or ids.count(i) > 1))
    by_id = {f["SPDXID"]: f for f in files if "SPDXID" in f}

    # Every package: the required fields, valid licences, a verification code that fits.
    for package in packages:
        name = package.get("name", "?")
        missing = [k for k in ("name", "SPDXID", "downloadLocation") if not package.get(k)]
        check(not missing, f"package {name} has name, SPDXID and downloadLocation", f"lacks {missing}")
        for key in ("licenseConcluded", "licenseDeclared"):
            errors = license_expression_errors(package.get(key, "NOASSERTION"), licenses, exceptions)
            check(not errors, f"package {name}'s {key} '{package.get(key)}' is an SPDX expression",
                  "; ".join(errors))
        if package.get("filesAnalyzed", True):
            sha1s = []
            for file_id in package.get("hasFiles", []):
                for checksum in by_id.get(file_id, {}).get("checksums", []):
                    if checksum.get("algorithm") == "SHA1":
                        sha1s.append(checksum["checksumValue"])
            code = hashlib.sha1("".join(sorted(sha1s)).encode()).hexdigest()
            given = package.get("packageVerificationCode", {}).get("packageVerificationCodeValue")
            check(given == code, f"package {name}'s verification code is that of its files",
                  f"{given}, its files give {code}")

    # Every file: listed once, with its real checksums; nothing listed that is not there.
    shipped = set()
    for folder, _, names in os.walk(args.root):
        for n in names:
            relative = os.path.relpath(os.path.join(folder, n), args.root).replace(os.sep, "/")
            if relative != args.document and relative not in args.ignore:
                shipped.add(relative)
    listed = {}
    for f in files:
        file_name = f.get("fileName", "")
        if not file_name.startswith("./"):
            fail(f"fileName {file_name!r} is not relative to the package's root (./...)")
        listed.setdefault(file_name[2:], []).append(f)
    check(set(listed) == shipped, f"the document lists exactly the package's {len(shipped)} files",
          f"not listed: {sorted(shipped - set(listed))}; not there: {sorted(set(listed) - shipped)}")
    check(all(len(v) == 1 for v in listed.values()), "no file is listed twice",
          str([k for k, v in listed.items() if len(v) > 1]))
    wrong = []
    for relative in sorted(shipped & set(listed)):
        f = listed[relative][0]
        sums = {c.get("algorithm"): c.get("checksumValue") for c in f.get("checksums", [])}
        sha1, sha256 = digests(os.path.join(args.root, relative))
        if sums.get("SHA1") != sha1 or sums.get("SHA256") != sha256:
            wrong.append(relative)
        errors = license_expression_errors(f.get("licenseConcluded", "NOASSERTION"), licenses, exceptions)
        if errors:
            fail(f"{relative}'s licenseConcluded: {'; '.join(errors)}")
    check(not wrong, "every listed file's SHA-1 and SHA-256 are those of the package's file",
          f"they differ for {wrong}")

    # Relationships: between elements the document has; it describes the program.
    known = set(ids) | {"SPDXRef-DOCUMENT"}
    relationships = doc.get("relationships", [])
    dangling = [r for r in relationships
                if r.get("spdxElementId") not in known or r.get("relatedSpdxElement") not in known]
    check(not dangling, "every relationship joins elements of the document", str(dangling))

    def package_named(name):
        found = [p for p in packages if p.get("name") == name]
        return found[0] if len(found) == 1 else None

    def holds(package, wanted):
        names = {by_id[i]["fileName"][2:] for i in package.get("hasFiles", []) if i in by_id}
        return sorted(set(wanted) - names)

    name, rest = args.program.split("=", 1)
    version, license_id, program_file = rest.split(":", 2)
    program = package_named(name)
    if check(program is not None, f"the document has one package {name}"):
        described = doc.get("documentDescribes", []) + [
            r["relatedSpdxElement"] for r in relationships
            if r.get("spdxElementId") == "SPDXRef-DOCUMENT" and r.get("relationshipType") == "DESCRIBES"]
        check(program["SPDXID"] in described, f"the document describes {name}")
        check(program.get("versionInfo") == version, f"{name} is version {version}",
              repr(program.get("versionInfo")))
        check(program.get("licenseConcluded") == license_id, f"{name}'s licence is {license_id}",
              repr(program.get("licenseConcluded")))
        missing = holds(program, [program_file])
        check(not missing, f"{name} holds {program_file}", f"it does not hold {missing}")

    # The parts that ship with it, against dpkg.
    for spec in args.part:
        name, rest = spec.split("=", 1)
        debian_package, _, wanted = rest.partition(":")
        part = package_named(name)
        if not check(part is not None, f"the document has one package {name}"):
            continue
        version = upstream(dpkg(debian_package, "Version"))
        check(part.get("versionInfo") == version,
              f"{name} is version {version}, as dpkg has {debian_package}", repr(part.get("versionInfo")))
        source, source_version = dpkg(debian_package, "source:Package"), dpkg(debian_package, "source:Version")
        purls = [r.get("referenceLocator") for r in part.get("externalRefs", [])
                 if r.get("referenceType") == "purl"]
        want = f"pkg:deb/debian/{source}@{urllib.parse.quote(source_version, safe='')}?arch=source"
        check(want in purls, f"{name} came from Debian's source package {source} {source_version}",
              f"its purls are {purls}")
        if wanted:
            missing = holds(part, wanted.split(","))
            check(not missing, f"{name} holds {wanted}", f"it does not hold {missing}")
        contains = any(r.get("relationshipType") == "CONTAINS" and r.get("relatedSpdxElement") == part["SPDXID"]
                       for r in relationships)
        check(contains, f"a package of the document CONTAINS {name}")

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
