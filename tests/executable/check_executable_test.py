"""What the checks of the self-contained program read from readelf and objdump."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_executable  # noqa: E402

READELF = """
Dynamic section at offset 0x3d2d30 contains 27 entries:
  Tag        Type                         Name/Value
 0x0000000000000001 (NEEDED)             Shared library: [{}]
 0x0000000000000001 (NEEDED)             Shared library: [libc.so.6]
 0x000000000000000c (INIT)               0x13000
"""

OBJDUMP = """
vask-ci:     file format elf64-x86-64

DYNAMIC SYMBOL TABLE:
0000000000000000      DF *UND*  0000000000000000 (GLIBC_2.2.5) memcpy
0000000000000000      DF *UND*  0000000000000000 (GLIBC_2.17) clock_gettime
0000000000000000      DF *UND*  0000000000000000 (GLIBC_{}) {}
0000000000000000      DF *UND*  0000000000000000  GLIBC_2.3   __tls_get_addr
"""


class Needed(unittest.TestCase):
    def test_only_the_c_library_passes(self):
        for name, faults in [("libm.so.6", []),
                             ("ld-linux-x86-64.so.2", []),
                             ("libstdc++.so.6", ["needs libstdc++.so.6"]),
                             ("libcurl.so.4", ["needs libcurl.so.4"])]:
            with self.subTest(name=name):
                needed, found = check_executable.needed_faults(READELF.format(name))
                self.assertEqual(needed, [name, "libc.so.6"])
                self.assertEqual(found, faults)

    def test_a_static_program_is_not_what_is_shipped(self):
        self.assertEqual(check_executable.needed_faults("There is no dynamic section in this file.\n"),
                         ([], ["does not name libc.so.6: not a dynamically linked program"]))


class Hardening(unittest.TestCase):
    def test_a_missing_protection_is_named_and_the_ignored_line_is_not(self):
        report = """vask-ci:
 Position Independent Executable: yes
 Stack protected: no, not found!
 Fortify Source functions: yes (some protected functions found)
 Read-only relocations: yes
 Immediate binding: no, not found!
 Stack clash protection: yes
 Control flow integrity: no, not found! (ignored)
"""
        self.assertEqual(check_executable.hardening_faults(report),
                         ["Stack protected: no, not found!", "Immediate binding: no, not found!"])


class OldestGlibc(unittest.TestCase):
    def test_the_newest_version_named_is_compared_as_numbers(self):
        for version, symbol, oldest, newest, faults in [
                ("2.34", "__libc_start_main", "2.34", "2.34", []),
                ("2.9", "pipe2", "2.34", "2.17", []),
                ("2.36", "arc4random", "2.34", "2.36",
                 ["needs glibc 2.36 (arc4random), newer than 2.34"])]:
            with self.subTest(version=version, oldest=oldest):
                self.assertEqual(check_executable.glibc_faults(OBJDUMP.format(version, symbol), oldest),
                                 (newest, faults))


class Paths(unittest.TestCase):
    def test_a_path_is_found_in_either_character_width(self):
        cache = "/root/.cache/vask-third-party"
        content = (b"\0OPENSSLDIR: \"C:/Program Files/Common Files/SSL\"\0" +
                   "/src/vask/build".encode("utf-16-le") + b"\0\0" +
                   (cache + "/windows-0123/include/openssl/err.h").encode())
        self.assertEqual(check_executable.path_faults(content, [cache, "/src/vask/build", "/elsewhere"]),
                         ["contains the path /root/.cache/vask-third-party (utf-8)",
                          "contains the path /src/vask/build (utf-16-le)"])


if __name__ == "__main__":
    unittest.main()
