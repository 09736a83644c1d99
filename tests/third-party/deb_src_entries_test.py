"""The deb-src entries derived from a machine's apt sources (scripts/deb-src-entries.py)."""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "deb-src-entries.py")


def derive(*paths):
    return subprocess.run([sys.executable, SCRIPT, *paths], capture_output=True, text=True)


class DebSrcEntries(unittest.TestCase):
    def test_each_enabled_entry_of_both_forms_once_with_its_keyring(self):
        # sources.list first, then the directory's *.list and *.sources by
        # name; the disabled file, the Enabled: no paragraph, the unknown
        # type and the repeated security entry are left out.
        result = derive(os.path.join(HERE, "sources", "sources.list"),
                        os.path.join(HERE, "sources", "sources.list.d"))
        self.assertEqual(result.stderr, "")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, """\
Types: deb-src
URIs: file:/srv/mirror/debian
Suites: bookworm
Components: main contrib
Signed-By: /usr/share/keyrings/archive.gpg

Types: deb-src
URIs: file:/srv/mirror/debian
Suites: bookworm
Components: main

Types: deb-src
URIs: file:/srv/mirror/debian-security
Suites: bookworm-security
Components: main

Types: deb-src
URIs: file:/srv/mirror/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/archive.gpg

Types: deb-src
URIs: file:/srv/mirror/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/archive.gpg

Types: deb-src
URIs: file:/srv/vendor/apt
Suites: stable
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mDMEZfakeKEYdata
 -----END PGP PUBLIC KEY BLOCK-----
""")

    def test_no_deb_entry_is_an_error(self):
        empty = os.path.join(HERE, "empty")
        result = derive(empty)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, "", "deb-src-entries: no deb entry in " + empty + "\n"))


if __name__ == "__main__":
    unittest.main()
