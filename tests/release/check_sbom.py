#!/usr/bin/env python3
"""Checks a release's sbom.spdx.json against the manifest.tsv of the prefix
its libraries were built in.

    check_sbom.py SBOM MANIFEST

The document must have the SPDX 2.3 shape (document fields, a creation time,
a namespace, every package's required fields, relationships between
elements it defines); describe the program vask-ci with no license granted
(NOASSERTION); and name, as statically linked into it, every library of the
manifest but the test-only ones with its Debian version (in its purl),
upstream version and license, and nlohmann json; for Linux the manifest
must hold the C library (musl), its allocator (mimalloc) and the C++ runtime
(llvm-toolchain-16), which the document must say gave compiler-rt's builtins
too; for Windows the document names GCC's C++ runtime and the mingw-w64
runtime; and contain the root certificates' source. Prints each fault and exits 1 when there is one.
"""
import re
import sys

TEST_ONLY = {"googletest"}
PACKAGE_FIELDS = ["SPDXID", "name", "versionInfo", "downloadLocation", "filesAnalyzed",
                  "licenseConcluded", "licenseDeclared", "copyrightText"]


def read_manifest(path):
    with open(path, encoding="utf-8") as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    return [dict(zip(lines[0], fields)) for fields in lines[1:]]


def faults(document, manifest, windows):
    found = []
    for key, value in [("spdxVersion", "SPDX-2.3"), ("dataLicense", "CC0-1.0"), ("SPDXID", "SPDXRef-DOCUMENT")]:
        if document.get(key) != value:
            found.append(key + " is " + repr(document.get(key)) + ", not " + repr(value))
    if not str(document.get("documentNamespace", "")).startswith("https://"):
        found.append("no documentNamespace URI")
    if not document.get("name"):
        found.append("no document name")
    info = document.get("creationInfo", {})
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", str(info.get("created", ""))) or not info.get("creators"):
        found.append("creationInfo needs created (YYYY-MM-DDThh:mm:ssZ) and creators")

    packages = {}
    for package in document.get("packages", []):
        missing = [f for f in PACKAGE_FIELDS if f not in package]
        if missing:
            found.append("package " + str(package.get("name")) + " lacks " + ", ".join(missing))
        if package.get("SPDXID") in packages or not str(package.get("SPDXID", "")).startswith("SPDXRef-"):
            found.append("package " + str(package.get("name")) + " has a bad or repeated SPDXID")
        packages[package.get("SPDXID")] = package
    relationships = {(r.get("spdxElementId"), r.get("relationshipType"), r.get("relatedSpdxElement"))
                     for r in document.get("relationships", [])}
    for a, _, b in relationships:
        for element in (a, b):
            if element != "SPDXRef-DOCUMENT" and element not in packages:
                found.append("a relationship names " + str(element) + ", which the document does not define")

    tools = [p for p in packages.values() if p.get("name") == "vask-ci"]
    if len(tools) != 1:
        return found + ["the program vask-ci is not described once"]
    tool = tools[0]["SPDXID"]
    if ("SPDXRef-DOCUMENT", "DESCRIBES", tool) not in relationships:
        found.append("the document does not DESCRIBE vask-ci")
    if tools[0].get("licenseDeclared") != "NOASSERTION" or tools[0].get("licenseConcluded") != "NOASSERTION":
        found.append("vask-ci claims a license; none has been granted")
    if "No license has been granted" not in tools[0].get("comment", ""):
        found.append("vask-ci does not say that no license has been granted")

    def linked(name, how="STATIC_LINK"):
        matches = [p for p in packages.values() if p.get("name") == name]
        if len(matches) != 1:
            found.append(name + " is not named once")
            return None
        if (tool, how, matches[0]["SPDXID"]) not in relationships:
            found.append("no " + how + " relationship from vask-ci to " + name)
        return matches[0]

    for row in manifest:
        if row["package"] in TEST_ONLY:
            continue
        name = "nlohmann-json3" if row["package"] == "nlohmann-json3-dev" else row["package"]
        package = linked(name)
        if package is None:
            continue
        if package.get("versionInfo") != row["upstream_version"]:
            found.append(name + ": version " + repr(package.get("versionInfo")) + ", built "
                         + row["upstream_version"])
        purls = [r.get("referenceLocator", "") for r in package.get("externalRefs", [])]
        wanted = row["debian_version"].replace(":", "%3A").replace("+", "%2B")
        if not any(p.startswith("pkg:deb/debian/" + name + "@" + wanted + "?") for p in purls):
            found.append(name + ": no purl with the Debian version " + row["debian_version"] + " in " + repr(purls))
        if package.get("licenseDeclared") != row["license"]:
            found.append(name + ": license " + repr(package.get("licenseDeclared")) + ", not " + row["license"])
    linked("nlohmann-json3")
    if windows:
        runtime = [p for p in packages.values()
                   if p.get("licenseDeclared") == "GPL-3.0-or-later WITH GCC-exception-3.1"]
        if len(runtime) != 1:
            found.append("the C++ runtime (GPL-3.0-or-later WITH GCC-exception-3.1) is not named once")
        else:
            linked(runtime[0]["name"])
        linked("mingw-w64")
    else:
        built = {row["package"] for row in manifest}
        for package, what in [("musl", "the C library"), ("mimalloc", "the allocator"),
                              ("llvm-toolchain-16", "the C++ runtime")]:
            if package not in built:
                found.append(what + " (" + package + ") is not in the manifest")
        llvm = [p for p in packages.values() if p.get("name") == "llvm-toolchain-16"]
        if llvm and "compiler-rt's builtins" not in llvm[0].get("comment", ""):
            found.append("llvm-toolchain-16 does not say it gave compiler-rt's builtins, which the program links")
    roots = [p for p in packages.values() if p.get("SPDXID") == "SPDXRef-Package-root-certificates"]
    if len(roots) != 1:
        found.append("the root certificates' source is not named")
    else:
        linked(roots[0]["name"], "CONTAINS")
    return found


def main(argv):
    import json
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[0], encoding="utf-8") as f:
        document = json.load(f)
    windows = "windows" in document.get("name", "")
    found = faults(document, read_manifest(argv[1]), windows)
    for fault in found:
        print(argv[0] + ": " + fault, file=sys.stderr)
    if not found:
        print(argv[0] + ": " + str(len(document["packages"])) + " packages, as built")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
