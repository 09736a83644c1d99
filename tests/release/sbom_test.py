"""The inventory the release writes for a built program, checked against
the manifest of the prefix its libraries came from.

    sbom_test.py BUILD_DIR PROGRAM
"""
import copy
import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_sbom  # noqa: E402

GENERATOR = os.path.join(HERE, "..", "..", "scripts", "release-sbom.py")
BUILD_DIR, PROGRAM = sys.argv[1:3]
del sys.argv[1:3]


def read_inputs(build_dir):
    with open(os.path.join(build_dir, "release-inputs.env"), encoding="utf-8") as f:
        return dict(item.split("=", 1) for item in shlex.split(f.read()))


def write_inputs(build_dir, **changes):
    """The release inputs of the test's build with CHANGES, in BUILD_DIR."""
    inputs = dict(read_inputs(BUILD_DIR), **changes)
    with open(os.path.join(build_dir, "release-inputs.env"), "w", encoding="utf-8") as f:
        f.writelines(key + "=" + shlex.quote(value) + "\n" for key, value in inputs.items())


def generate(build_dir, licenses):
    return subprocess.run([sys.executable, GENERATOR, build_dir, PROGRAM, "vask-ci-0.1.0-linux-x86_64",
                           "0.1.0", licenses], capture_output=True, text=True,
                          env=dict(os.environ, SOURCE_DATE_EPOCH="1700000000"))


class Inventory(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.licenses = os.path.join(cls.tmp.name, "LICENSES")
        cls.result = generate(BUILD_DIR, cls.licenses)
        cls.manifest = check_sbom.read_manifest(os.path.join(read_inputs(BUILD_DIR)["VASK_LIBRARY_PREFIX"],
                                                             "manifest.tsv"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def document(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        return json.loads(self.result.stdout)

    def test_names_every_library_as_built_and_the_program_without_a_license(self):
        document = self.document()
        self.assertEqual(check_sbom.faults(document, self.manifest, windows=False), [])
        self.assertEqual(document["creationInfo"]["created"], "2023-11-14T22:13:20Z")
        self.assertEqual([row["package"] for row in self.manifest],
                         ["musl", "llvm-toolchain-16", "mimalloc", "openssl", "curl", "libidn2", "googletest",
                          "nlohmann-json3-dev"])

    def test_the_same_build_gives_the_same_bytes(self):
        again = generate(BUILD_DIR, os.path.join(self.tmp.name, "again"))
        self.assertEqual(again.stdout, self.result.stdout)

    def test_the_license_texts_of_each_piece_are_shipped_whole(self):
        document = self.document()
        names = sorted(p["name"] for p in document["packages"]
                       if p["name"] != "vask-ci" and p["SPDXID"] != "SPDXRef-Package-root-certificates")
        names.append("ca-certificates")
        self.assertEqual(sorted(os.listdir(self.licenses)), sorted(names))
        for name in names:
            self.assertTrue(os.path.isfile(os.path.join(self.licenses, name, "copyright")), name)
        for piece, text, words in [("llvm-toolchain-16", "libcxx-LICENSE.TXT",
                                    "---- LLVM Exceptions to the Apache 2.0 License ----"),
                                   ("llvm-toolchain-16", "libunwind-LICENSE.TXT", "Apache License"),
                                   ("llvm-toolchain-16", "compiler-rt-LICENSE.TXT",
                                    "---- LLVM Exceptions to the Apache 2.0 License ----"),
                                   ("musl", "COPYRIGHT", "Permission is hereby granted, free of charge"),
                                   ("mimalloc", "LICENSE", "Permission is hereby granted, free of charge"),
                                   ("openssl", "LICENSE.txt", "Apache License"),
                                   ("ca-certificates", "copyright", "Mozilla Public License Version 2.0"),
                                   ("libidn2", "COPYING.LESSERv3", "GNU LESSER GENERAL PUBLIC LICENSE")]:
            with open(os.path.join(self.licenses, piece, text), encoding="utf-8") as f:
                self.assertIn(words, f.read(), piece + "/" + text)

    def test_the_check_names_what_is_wrong(self):
        document = self.document()

        def package(d, name):
            return next(p for p in d["packages"] if p["name"] == name)

        def older_openssl(d):
            package(d, "openssl")["versionInfo"] = "3.0.0"

        def no_curl(d):
            d["packages"].remove(package(d, "curl"))
            d["relationships"] = [r for r in d["relationships"] if r["relatedSpdxElement"] != "SPDXRef-Package-curl"]

        def unlinked_libidn2(d):
            d["relationships"] = [r for r in d["relationships"] if r["relatedSpdxElement"] != "SPDXRef-Package-libidn2"]

        def licensed_tool(d):
            package(d, "vask-ci")["licenseDeclared"] = "MIT"

        def builtins_unnamed(d):
            package(d, "llvm-toolchain-16")["comment"] = "the C++ runtime: libc++, libc++abi and libunwind"

        for mutate, fault in [
                (older_openssl, "openssl: version '3.0.0', built "),
                (no_curl, "curl is not named once"),
                (unlinked_libidn2, "no STATIC_LINK relationship from vask-ci to libidn2"),
                (licensed_tool, "vask-ci claims a license; none has been granted"),
                (builtins_unnamed, "llvm-toolchain-16 does not say it gave compiler-rt's builtins")]:
            with self.subTest(mutate.__name__):
                changed = copy.deepcopy(document)
                mutate(changed)
                found = check_sbom.faults(changed, self.manifest, windows=False)
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(fault), found)

    def test_a_compiler_that_links_builtins_from_outside_the_prefix_is_refused(self):
        # A compiler of a prefix made before it built compiler-rt links the
        # machine's builtins, which the inventory would not name.
        build = os.path.join(self.tmp.name, "old-prefix")
        os.makedirs(build)
        compiler = os.path.join(build, "clang++")
        machine_builtins = "/usr/lib/llvm-16/lib/clang/16/lib/linux/libclang_rt.builtins-x86_64.a"
        with open(compiler, "w") as f:
            f.write("#!/bin/sh\necho " + machine_builtins + "\n")
        os.chmod(compiler, 0o755)
        write_inputs(build, VASK_CXX_COMPILER=compiler)
        prefix = read_inputs(BUILD_DIR)["VASK_LIBRARY_PREFIX"]
        result = generate(build, os.path.join(self.tmp.name, "refused"))
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, "", "release-sbom.py: " + compiler + " links compiler-rt's builtins " + machine_builtins
                                 + ", which are not those built in " + prefix + "\n"))

    def test_a_build_without_the_prefix_is_refused(self):
        shared = os.path.join(self.tmp.name, "shared")
        os.makedirs(shared)
        write_inputs(shared, VASK_CXX_COMPILER="/usr/bin/c++", VASK_LIBRARY_PREFIX="")
        result = generate(shared, os.path.join(self.tmp.name, "none"))
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, "", "release-sbom.py: " + shared + " is not a build of the self-contained program "
                                 "(no library prefix in its release inputs)\n"))


if __name__ == "__main__":
    unittest.main()
