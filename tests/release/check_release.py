#!/usr/bin/env python3
"""Checks a release directory made by scripts/release.sh.

    check_release.py DIST LINUX_PREFIX ARM64_PREFIX WINDOWS_PREFIX

- SHA256SUMS lists the archives (and the Debian package when there is one),
  all named with one version, and `sha256sum -c` accepts it;
- each archive holds exactly: one top directory named as the archive, the
  program, README.md (the checkout's), sbom.spdx.json and LICENSES/ with one
  directory per piece of third-party code the inventory names;
- the program in it is stripped and linked by name to its debug file, which
  lies beside the archive and holds the debug information;
- the inventory describes that very program (its checksum and version) and passes
  check_sbom.py against the manifest of the prefix the libraries came from;
- the two Linux inventories name the same pieces at the same Debian
  versions, each built for its own processor.
Prints what it checked; each fault on standard error, and exits 1 on one.
"""
import hashlib
import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_sbom  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def version(dist):
    """The version the Linux archive is named with, which the other files'
    names must carry too (release.sh names them all from the version CMake
    wrote down)."""
    named = [m.group(1) for m in map(re.compile(r"vask-ci-(.+)-linux-x86_64\.tar\.gz").fullmatch,
                                     sorted(os.listdir(dist))) if m]
    if len(named) != 1:
        raise SystemExit("check_release.py: " + dist + " holds " + str(len(named))
                         + " Linux archives, not one")
    return named[0]


def read_archive(path):
    """{member name: bytes or None for a directory}, in archive order."""
    members = {}
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as z:
            for info in z.infolist():
                members[info.filename] = None if info.is_dir() else z.read(info)
    else:
        with tarfile.open(path) as tar:
            for info in tar.getmembers():
                members[info.name + "/" if info.isdir() else info.name] = \
                    None if info.isdir() else tar.extractfile(info).read()
    return members


def sections(objdump, data):
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        out = subprocess.run([objdump, "-h", f.name], capture_output=True, text=True, check=True).stdout
    return set(re.findall(r"^\s*\d+\s+(\S+)", out, re.M))



def check_archive(dist, name, suffix, exe, objdump, prefix, found):
    """Checks one archive; returns its inventory."""
    path = os.path.join(dist, name + suffix)
    members = read_archive(path)
    top = name + "/"
    document = json.loads(members.get(top + "sbom.spdx.json", b"{}"))
    pieces = sorted(p["name"] for p in document.get("packages", [])
                    if p.get("name") != "vask-ci" and p.get("SPDXID") != "SPDXRef-Package-root-certificates")
    pieces.append("ca-certificates")
    licenses = top + "LICENSES/"
    top_level = sorted(n for n in members if n != top and (
        n.count("/") == 1 or n == licenses or n.startswith(licenses) and n.count("/") == 3 and n.endswith("/")))
    wanted = sorted([top + "LICENSES/", top + "README.md", top + "sbom.spdx.json", top + exe]
                    + [top + "LICENSES/" + p + "/" for p in pieces])
    if list(members)[0] != top or top_level != wanted:
        found.append(path + ": members " + repr(top_level) + ", expected " + repr(wanted))
    for p in pieces:
        if members.get(top + "LICENSES/" + p + "/copyright") is None:
            found.append(path + ": no LICENSES/" + p + "/copyright")
    with open(os.path.join(ROOT, "README.md"), "rb") as f:
        if members.get(top + "README.md") != f.read():
            found.append(path + ": README.md is not the checkout's")

    program = members.get(top + exe) or b""
    have = sections(objdump, program)
    if ".gnu_debuglink" not in have or any(s.startswith(".debug_") for s in have) or ".symtab" in have:
        found.append(path + ": " + exe + " is not stripped and linked to its debug file: " + " ".join(sorted(have)))
    debug_file = name + (".exe" if exe.endswith(".exe") else "") + ".debug"
    if debug_file.encode() not in program:
        found.append(path + ": " + exe + " does not name " + debug_file)
    debug_path = os.path.join(dist, debug_file)
    if not os.path.isfile(debug_path):
        found.append(debug_path + ": missing")
    else:
        with open(debug_path, "rb") as f:
            if ".debug_info" not in sections(objdump, f.read()):
                found.append(debug_path + ": holds no debug information")

    tool = next((p for p in document.get("packages", []) if p.get("name") == "vask-ci"), {})
    sha256 = {c["algorithm"]: c["checksumValue"] for c in tool.get("checksums", [])}.get("SHA256")
    if sha256 != hashlib.sha256(program).hexdigest():
        found.append(path + ": the inventory's checksum of vask-ci is not that of the shipped " + exe)
    if not name.startswith("vask-ci-" + str(tool.get("versionInfo")) + "-"):
        found.append(path + ": the inventory gives vask-ci version " + repr(tool.get("versionInfo")))
    manifest = check_sbom.read_manifest(os.path.join(prefix, "manifest.tsv"))
    found += [path + ": sbom.spdx.json: " + f
              for f in check_sbom.faults(document, manifest, windows=exe.endswith(".exe"))]
    print(path + ": " + str(len(members)) + " members, " + str(len(document.get("packages", []))) + " packages")
    return document


def same_pieces_faults(x86_64, aarch64):
    """What differs between the two Linux inventories but the processor:
    each library at the same Debian version, the arm64 one said to be built
    for arm64."""
    def pieces(document, arch):
        found = {}
        for p in document.get("packages", []):
            if p.get("name") == "vask-ci" or p.get("SPDXID") == "SPDXRef-Package-root-certificates":
                continue
            found[p.get("name")] = (p.get("versionInfo"), p.get("sourceInfo"),
                                    sorted(r.get("referenceLocator", "") for r in p.get("externalRefs", [])))
            if p.get("primaryPackagePurpose") == "LIBRARY" and "built for " + arch + "-linux-musl" not in p.get("comment", ""):
                faults.append("the %s inventory does not say %s is built for %s" % (arch, p.get("name"), arch))
        return found
    faults = []
    a, b = pieces(x86_64, "x86_64"), pieces(aarch64, "aarch64")
    if a != b:
        faults.append("the Linux inventories differ: x86_64 %r, aarch64 %r" % (a, b))
    return faults


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    dist, linux_prefix, arm64_prefix, windows_prefix = argv
    v = version(dist)
    found = []
    released = ["vask-ci-" + v + "-linux-x86_64.tar.gz", "vask-ci-" + v + "-linux-aarch64.tar.gz",
                "vask-ci-" + v + "-windows-x86_64.zip"]
    deb = "vask-ci_" + v + "_amd64.deb"
    if os.path.exists(os.path.join(dist, deb)):
        released.append(deb)
    with open(os.path.join(dist, "SHA256SUMS"), encoding="utf-8") as f:
        listed = [line.split("  ", 1)[1].rstrip("\n") for line in f]
    if sorted(listed) != sorted(released):
        found.append("SHA256SUMS lists " + repr(listed) + ", expected " + repr(released))
    result = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=dist, capture_output=True, text=True)
    print(result.stdout, end="")
    if result.returncode != 0:
        found.append("sha256sum -c SHA256SUMS failed: " + result.stderr.strip())
    x86_64 = check_archive(dist, "vask-ci-" + v + "-linux-x86_64", ".tar.gz", "vask-ci", "objdump", linux_prefix, found)
    aarch64 = check_archive(dist, "vask-ci-" + v + "-linux-aarch64", ".tar.gz", "vask-ci", "aarch64-linux-gnu-objdump",
                            arm64_prefix, found)
    found += same_pieces_faults(x86_64, aarch64)
    check_archive(dist, "vask-ci-" + v + "-windows-x86_64", ".zip", "vask-ci.exe", "x86_64-w64-mingw32-objdump",
                  windows_prefix, found)
    for fault in found:
        print("check_release.py: " + fault, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
