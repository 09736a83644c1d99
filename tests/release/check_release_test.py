"""What the release check compares between the two Linux inventories."""
import copy
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_release  # noqa: E402


def inventory(arch):
    def library(name, version):
        return {"name": name, "versionInfo": version.split("-")[0], "primaryPackagePurpose": "LIBRARY",
                "sourceInfo": "built from the Debian source package " + name + " " + version,
                "externalRefs": [{"referenceType": "purl",
                                  "referenceLocator": "pkg:deb/debian/" + name + "@" + version + "?arch=source"}],
                "comment": "static; built for " + arch + "-linux-musl"}
    return {"packages": [
        {"name": "vask-ci", "versionInfo": "0.1.0", "primaryPackagePurpose": "APPLICATION"},
        library("musl", "1.2.3-1"),
        library("openssl", "3.0.22-1~deb12u2"),
        {"name": "ca-certificates.crt", "SPDXID": "SPDXRef-Package-root-certificates", "versionInfo": "20230311",
         "primaryPackagePurpose": "FILE"},
    ]}


class SamePieces(unittest.TestCase):
    def test_the_inventories_differ_only_in_the_processor(self):
        x86_64, aarch64 = inventory("x86_64"), inventory("aarch64")
        self.assertEqual(check_release.same_pieces_faults(x86_64, aarch64), [])

        older = copy.deepcopy(aarch64)
        # The same upstream version from another Debian revision.
        older["packages"][2] = inventory("aarch64")["packages"][2] | {
            "sourceInfo": "built from the Debian source package openssl 3.0.22-1~deb12u1",
            "externalRefs": [{"referenceType": "purl",
                              "referenceLocator": "pkg:deb/debian/openssl@3.0.22-1~deb12u1?arch=source"}]}
        missing = copy.deepcopy(aarch64)
        del missing["packages"][1]
        for name, arm64 in [("another version", older), ("a piece missing", missing)]:
            with self.subTest(name):
                faults = check_release.same_pieces_faults(x86_64, arm64)
                self.assertEqual(len(faults), 1)
                self.assertTrue(faults[0].startswith("the Linux inventories differ: x86_64 "), faults)

        # An arm64 inventory that names the x86-64 builds.
        self.assertEqual(check_release.same_pieces_faults(x86_64, inventory("x86_64")),
                         ["the aarch64 inventory does not say musl is built for aarch64",
                          "the aarch64 inventory does not say openssl is built for aarch64"])


if __name__ == "__main__":
    unittest.main()
