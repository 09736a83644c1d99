#!/usr/bin/env python3
"""Writes the inventory of a built program: an SPDX 2.3 JSON document naming
the program and every piece of third-party code linked into it, and the
full license texts of those pieces.

    release-sbom.py BUILD_DIR PROGRAM NAME VERSION LICENSES_DIR > sbom.spdx.json

BUILD_DIR is the CMake build tree PROGRAM was built in; the release inputs
CMake wrote there (release-inputs.env, see cmake/ReleaseInputs.cmake) say
which prefix the libraries came from, for which system, which compiler
linked the C++ runtime, and which PEM file was embedded as the root
certificates.
NAME names the document (for example vask-ci-0.1.0-linux-x86_64), VERSION
is the program's version.

What is inside:
- the libraries the prefix's manifest.tsv lists (Debian source package,
  Debian version, upstream version, SPDX license), less those only the
  tests link;
- the C++ runtime (libstdc++, libgcc) and, for Windows, the mingw-w64
  runtime: the Debian packages that hold the static libraries the compiler
  links, found with dpkg-query;
- nlohmann json, whose headers are compiled in (dpkg-query, unless the
  manifest names it);
- the source of the embedded root certificates: the ca-certificates package
  for the system's bundle, else the file itself with its checksum.

LICENSES_DIR/<source package>/ receives each piece's Debian copyright file,
the upstream license files the prefix holds, and the full texts of the
licenses the copyright file refers to in /usr/share/common-licenses.

The document depends on nothing but these inputs and SOURCE_DATE_EPOCH
(its creation time); its namespace is derived from its own content.
"""
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time
import urllib.parse

# Pieces of the prefix that only the tests link.
TEST_ONLY = {"googletest"}
# What the prefix's build made of a package, where a name alone does not say.
BUILT_AS = {
    "libidn2": "with its own copy of libunistring (--with-included-unistring), under the same licenses",
    "curl": "libcurl only, HTTP only, with the OpenSSL above",
    "musl": "the C library, static, with the Linux kernel's interface headers of Debian's {uapi}",
    "llvm-toolchain-16": ("the C++ runtime: libc++, libc++abi and libunwind, and compiler-rt's builtins and "
                          "start files (clang_rt.crtbegin, clang_rt.crtend) only, static, built for the musl above"),
    "mimalloc": "the allocator: malloc, free and C++'s operator new and delete in place of musl's, static",
}

TOOL_LICENSE_NOTE = ("No license has been granted for vask ci yet: its authors have not chosen one. "
                     "The third-party code linked into it is under the licenses named for each "
                     "package, whose full texts are shipped in LICENSES/.")

GCC_RUNTIME_LICENSE = "GPL-3.0-or-later WITH GCC-exception-3.1"


class InventoryError(Exception):
    pass


def release_inputs(build_dir):
    """The KEY='value' lines CMake wrote to BUILD_DIR/release-inputs.env."""
    path = os.path.join(build_dir, "release-inputs.env")
    try:
        with open(path, encoding="utf-8") as f:
            inputs = dict(item.split("=", 1) for item in shlex.split(f.read()))
    except OSError as e:
        raise InventoryError(path + ": " + e.strerror + " (not a build tree configured by CMake)")
    for key in ("VASK_TARGET_SYSTEM", "VASK_LIBRARY_PREFIX", "VASK_CXX_COMPILER", "VASK_ROOT_CERTS",
                "VASK_SYSTEM_ROOT_CERTS"):
        if key not in inputs:
            raise InventoryError(path + " names no " + key)
    return inputs


def read_manifest(path):
    """Rows of manifest.tsv as dicts with package, debian_version,
    upstream_version and license."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    except OSError as e:
        raise InventoryError(path + ": " + e.strerror + " (not a prefix made by scripts/third-party.sh)")
    header = ["package", "debian_version", "upstream_version", "license"]
    if not lines or lines[0] != header:
        raise InventoryError(path + ": the first line is not " + "\\t".join(header))
    rows = []
    for number, fields in enumerate(lines[1:], start=2):
        if len(fields) != 4 or not all(fields):
            raise InventoryError(path + ":" + str(number) + ": expected four fields")
        rows.append(dict(zip(header, fields)))
    return rows


def dpkg_query(fmt, package):
    result = subprocess.run(["dpkg-query", "-W", "-f=" + fmt, package],
                            capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
    if result.returncode != 0:
        raise InventoryError("dpkg-query: " + result.stderr.strip())
    return result.stdout


def owning_package(path):
    result = subprocess.run(["dpkg-query", "-S", os.path.realpath(path)],
                            capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
    if result.returncode != 0:
        raise InventoryError("no installed package holds " + path + ": " + result.stderr.strip())
    return result.stdout.split(":", 1)[0].strip()


def installed_source(binary_package):
    """(source package, Debian version, upstream version) of an installed
    binary package."""
    fields = dpkg_query("${source:Package}\t${source:Version}\t${source:Upstream-Version}",
                        binary_package).split("\t")
    return tuple(fields)


def copyright_of(binary_package):
    return os.path.realpath("/usr/share/doc/" + binary_package + "/copyright")


def library_file(compiler, name):
    path = subprocess.run([compiler, "-print-file-name=" + name], capture_output=True, text=True,
                          check=True).stdout.strip()
    if not os.path.isabs(path):
        raise InventoryError(compiler + " does not find " + name)
    return path


class Piece:
    """One package of the inventory and where its license texts are."""

    def __init__(self, ident, name, debian_version, upstream_version, license, license_files,
                 comment=None, purpose="LIBRARY", checksums=None):
        self.ident = ident
        self.name = name
        self.debian_version = debian_version
        self.upstream_version = upstream_version
        self.license = license
        self.license_files = license_files
        self.comment = comment
        self.purpose = purpose
        self.checksums = checksums or []


def from_debian(ident, binary_package, license, comment=None):
    source, debian_version, upstream_version = installed_source(binary_package)
    return Piece(ident, source, debian_version, upstream_version, license,
                 [copyright_of(binary_package)], comment)


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def checksums_of(path):
    sha1, sha256 = hashlib.sha1(), hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            sha1.update(block)
            sha256.update(block)
    return [{"algorithm": "SHA1", "checksumValue": sha1.hexdigest()},
            {"algorithm": "SHA256", "checksumValue": sha256.hexdigest()}]


def windows_runtime(compiler):
    """The C++ runtime (libstdc++, libgcc) and the mingw-w64 runtime the
    Windows program links statically."""
    pieces = []
    runtime_package = owning_package(library_file(compiler, "libstdc++.a"))
    runtime = from_debian("SPDXRef-Package-cxx-runtime", runtime_package, GCC_RUNTIME_LICENSE,
                          "the C++ runtime (libstdc++) and libgcc, linked statically")
    # The cross compiler's source package carries its own version and names
    # the GCC sources it was built from; the runtime's version is GCC's.
    built_using = re.search(r"\bgcc-[0-9]+ \(= ([^)]+)\)", dpkg_query("${Built-Using}", runtime_package))
    if built_using:
        gcc_version = built_using.group(1)
        runtime.upstream_version = gcc_version.split(":")[-1].rsplit("-", 1)[0]
        runtime.comment += "; built from the GCC sources of Debian's gcc " + gcc_version
    libgcc_package = owning_package(library_file(compiler, "libgcc.a"))
    if installed_source(libgcc_package)[0] != runtime.name:
        raise InventoryError("libgcc.a and libstdc++.a come from different source packages")
    pieces.append(runtime)

    mingw = owning_package(library_file(compiler, "libmingwex.a"))
    for lib in ("libmingw32.a", "libmsvcrt.a", "libwinpthread.a"):
        if owning_package(library_file(compiler, lib)) != mingw:
            raise InventoryError(lib + " and libmingwex.a come from different packages")
    pieces.append(from_debian(
        "SPDXRef-Package-mingw-w64", mingw, "NOASSERTION",
        "the mingw-w64 runtime (C start files, libmingwex, winpthreads), linked statically; its "
        "parts are under several licenses (mainly ZPL-2.1, and MIT-style, BSD-style and public "
        "domain terms), each named in LICENSES/mingw-w64/copyright"))
    return pieces


def inventory(build_dir):
    """The third-party pieces linked into the program of BUILD_DIR, and
    whether it is the Windows program."""
    inputs = release_inputs(build_dir)
    windows = inputs["VASK_TARGET_SYSTEM"] == "Windows"
    prefix = inputs["VASK_LIBRARY_PREFIX"]
    if not prefix:
        raise InventoryError(build_dir + " is not a build of the self-contained program "
                             "(no library prefix in its release inputs)")
    compiler = inputs["VASK_CXX_COMPILER"]
    # The Linux prefix's compilers are named for their target:
    # <arch>-linux-musl-clang++. Its libraries are built for that processor.
    target = re.match(r"(.+-linux-musl)-clang\+\+$", os.path.basename(compiler)) if not windows else None
    arm64 = bool(target) and target.group(1).startswith("aarch64-")
    uapi = "linux-libc-dev-arm64-cross" if arm64 else "linux-libc-dev"

    pieces = []
    for row in read_manifest(os.path.join(prefix, "manifest.tsv")):
        if row["package"] in TEST_ONLY:
            continue
        licenses = os.path.join(prefix, "licenses", row["package"])
        files = sorted(os.path.join(licenses, f) for f in os.listdir(licenses)) if os.path.isdir(licenses) else []
        if not files:
            raise InventoryError(licenses + ": no license files")
        name = row["package"]
        # A header-only library is named in the manifest by its binary package.
        if name.endswith("-dev"):
            name = installed_source(name)[0]
        built_as = BUILT_AS.get(name, "").format(uapi=uapi)
        if target:
            built_as += ("; " if built_as else "") + "built for " + target.group(1)
            if name == "openssl" and arm64:
                # Its arm64 assembly carries no branch-protection marking.
                built_as += ", from its C code only (no-asm)"
        pieces.append(Piece("SPDXRef-Package-" + name, name, row["debian_version"], row["upstream_version"],
                            row["license"], files, built_as or None))

    if not any(p.name == "nlohmann-json3" for p in pieces):
        pieces.append(from_debian("SPDXRef-Package-nlohmann-json3", "nlohmann-json3-dev", "MIT",
                                  "header-only; compiled into the program"))

    if not windows:
        # The Linux program's C library, C++ runtime, unwinder and compiler-rt
        # are in the manifest (musl, llvm-toolchain-16), as long as the
        # compiler links the builtins the prefix built: a prefix made before
        # it built them has its compiler link the machine's, which the
        # inventory would not name.
        builtins = subprocess.run([compiler, "-print-libgcc-file-name"], capture_output=True, text=True,
                                  check=True).stdout.strip()
        if not os.path.realpath(builtins).startswith(os.path.realpath(prefix) + os.sep):
            raise InventoryError(compiler + " links compiler-rt's builtins " + builtins
                                 + ", which are not those built in " + prefix)
    else:
        pieces += windows_runtime(compiler)

    roots = inputs["VASK_ROOT_CERTS"]
    if not roots or not os.path.isfile(roots):
        raise InventoryError(build_dir + ": the embedded root certificates " + repr(roots) + " are not a file")
    system_roots = inputs["VASK_SYSTEM_ROOT_CERTS"]
    if os.path.realpath(roots) == os.path.realpath(system_roots):
        certs = from_debian("SPDXRef-Package-root-certificates", "ca-certificates", "MPL-2.0",
                            "the root certificates embedded as the only trusted ones: " + system_roots
                            + " as this package made it")
        certs.purpose = "FILE"
        certs.checksums = [{"algorithm": "SHA256", "checksumValue": sha256_of(roots)}]
    else:
        certs = Piece("SPDXRef-Package-root-certificates", os.path.basename(roots), "NOASSERTION",
                      "NOASSERTION", "NOASSERTION", [],
                      "the root certificates embedded as the only trusted ones, from a file the "
                      "build named", purpose="FILE")
        certs.checksums = [{"algorithm": "SHA256", "checksumValue": sha256_of(roots)}]
    pieces.append(certs)
    return pieces, windows


def purl(piece):
    quote = lambda s: urllib.parse.quote(s, safe=".-_~")  # noqa: E731
    return "pkg:deb/debian/" + quote(piece.name) + "@" + quote(piece.debian_version) + "?arch=source"


def spdx_document(name, version, program, pieces):
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    tool = {
        "SPDXID": "SPDXRef-Package-vask-ci",
        "name": "vask-ci",
        "versionInfo": version,
        "packageFileName": os.path.basename(program),
        "checksums": checksums_of(program),
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": False,
        "primaryPackagePurpose": "APPLICATION",
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "NOASSERTION",
        "copyrightText": "NOASSERTION",
        "comment": TOOL_LICENSE_NOTE,
    }
    packages = [tool]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": tool["SPDXID"]}]
    for piece in pieces:
        package = {
            "SPDXID": piece.ident,
            "name": piece.name,
            "versionInfo": piece.upstream_version,
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "primaryPackagePurpose": piece.purpose,
            "licenseConcluded": "NOASSERTION",
            "licenseDeclared": piece.license,
            "copyrightText": "NOASSERTION",
        }
        if piece.debian_version != "NOASSERTION":
            package["sourceInfo"] = ("built from the Debian source package " + piece.name + " "
                                     + piece.debian_version + " (upstream " + piece.upstream_version + ")")
            package["externalRefs"] = [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                                        "referenceLocator": purl(piece)}]
        if piece.checksums:
            package["checksums"] = piece.checksums
        if piece.comment:
            package["comment"] = piece.comment
        packages.append(package)
        relationships.append({"spdxElementId": tool["SPDXID"],
                              "relationshipType": "CONTAINS" if piece.purpose == "FILE" else "STATIC_LINK",
                              "relatedSpdxElement": piece.ident})
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": name,
        "creationInfo": {
            "created": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch)),
            "creators": ["Tool: vask-ci scripts/release-sbom.py"],
        },
        "comment": TOOL_LICENSE_NOTE,
        "packages": packages,
        "relationships": relationships,
    }
    # A namespace unique to this content: the same build gives the same one.
    digest = hashlib.sha256(json.dumps(document, sort_keys=True).encode()).hexdigest()
    document["documentNamespace"] = "https://spdx.org/spdxdocs/" + name + "-" + digest[:32]
    return document


def copy_licenses(pieces, licenses_dir):
    for piece in pieces:
        if not piece.license_files:
            continue
        target = os.path.join(licenses_dir, piece.name)
        os.makedirs(target, exist_ok=True)
        for path in piece.license_files:
            shutil.copyfile(path, os.path.join(target, os.path.basename(path)))
            if os.path.basename(path) != "copyright":
                continue
            # Debian's copyright files name the common licenses by path
            # instead of quoting them; the release carries them whole.
            with open(path, encoding="utf-8", errors="replace") as f:
                named = set(re.findall(r"/usr/share/common-licenses/([A-Za-z0-9][A-Za-z0-9.+_-]*[A-Za-z0-9+])",
                                       f.read()))
            for license in sorted(named):
                common = os.path.join("/usr/share/common-licenses", license)
                if os.path.isfile(common):
                    shutil.copyfile(common, os.path.join(target, license))


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    build_dir, program, name, version, licenses_dir = argv
    if not os.environ.get("SOURCE_DATE_EPOCH", "").isdigit():
        print("release-sbom.py: SOURCE_DATE_EPOCH must be set to a number of seconds", file=sys.stderr)
        return 2
    try:
        pieces, _ = inventory(build_dir)
        document = spdx_document(name, version, program, pieces)
        copy_licenses(pieces, licenses_dir)
    except (InventoryError, OSError, subprocess.CalledProcessError) as e:
        print("release-sbom.py: " + str(e), file=sys.stderr)
        return 1
    json.dump(document, sys.stdout, indent=2, sort_keys=True, ensure_ascii=False)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
