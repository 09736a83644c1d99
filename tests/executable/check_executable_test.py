"""What the checks of the self-contained program read from readelf and objdump."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_executable  # noqa: E402

STATIC_PIE_HEADERS = """
Elf file type is DYN (Position-Independent Executable file)
Entry point 0x2f4a1
There are 9 program headers, starting at offset 64

Program Headers:
  Type           Offset   VirtAddr           PhysAddr           FileSiz  MemSiz   Flg Align
  LOAD           0x000000 0x0000000000000000 0x0000000000000000 0x02e3f8 0x02e3f8 R   0x1000
  DYNAMIC        0x3c8e60 0x00000000003c9e60 0x00000000003c9e60 0x000190 0x000190 RW  0x8
  GNU_RELRO      0x3a1a30 0x00000000003a2a30 0x00000000003a2a30 0x02a5d0 0x02a5d0 R   0x1
"""

STATIC_PIE_DYNAMIC = """
Dynamic section at offset 0x3c8e60 contains 17 entries:
  Tag        Type                         Name/Value
 0x000000000000001e (FLAGS)              BIND_NOW
 0x000000006ffffffb (FLAGS_1)            Flags: NOW PIE
 0x0000000000000007 (RELA)               0x2d78
"""

GLIBC_PIE_HEADERS = """
Elf file type is DYN (Position-Independent Executable file)

Program Headers:
  Type           Offset   VirtAddr           PhysAddr           FileSiz  MemSiz   Flg Align
  PHDR           0x000040 0x0000000000000040 0x0000000000000040 0x0002d8 0x0002d8 R   0x8
  INTERP         0x000318 0x0000000000000318 0x0000000000000318 0x00001c 0x00001c R   0x1
      [Requesting program interpreter: /lib64/ld-linux-x86-64.so.2]
"""

GLIBC_PIE_DYNAMIC = """
Dynamic section at offset 0x3d2d30 contains 27 entries:
 0x0000000000000001 (NEEDED)             Shared library: [libc.so.6]
 0x000000006ffffffb (FLAGS_1)            Flags: NOW PIE
"""


class Static(unittest.TestCase):
    def test_only_a_static_pie_program_passes(self):
        for case, headers, dynamic, faults in [
                ("static-pie", STATIC_PIE_HEADERS, STATIC_PIE_DYNAMIC, []),
                ("glibc pie", GLIBC_PIE_HEADERS, GLIBC_PIE_DYNAMIC,
                 ["asks for a program interpreter (/lib64/ld-linux-x86-64.so.2)", "needs libc.so.6"]),
                ("static, not pie", STATIC_PIE_HEADERS.replace("DYN (Position-Independent Executable file)",
                                                               "EXEC (Executable file)"),
                 "There is no dynamic section in this file.\n",
                 ["ELF type is EXEC, not DYN: not position-independent", "not marked PIE (FLAGS_1)"])]:
            with self.subTest(case=case):
                self.assertEqual(check_executable.static_faults(headers, dynamic), faults)


# One function of each piece: all but OpenSSL's check the stack guard, one
# lowers the stack pointer by two pages at once, one probes page by page, and
# one of the program's own checks a precondition through libc++.
DISASSEMBLY = """
vask-ci:     file format elf64-x86-64

Disassembly of section .text:

0000000000031000 <_ZN4vask3cli8dispatchERKNSt3__16vectorIS0_EE>:
   31000:\tsub    rsp,0x1000
   31007:\tmov    QWORD PTR [rsp],0x0
   3100f:\tcall   42000 <_ZNSt3__122__libcpp_verbose_abortEPKcz>
   31014:\tcall   40000 <__stack_chk_fail>

0000000000032000 <_ZNKSt3__112basic_stringIcE4findEc>:
   32000:\tcall   40000 <__stack_chk_fail>
0000000000032100 <__cxa_demangle>:
   32100:\tcall   40000 <__stack_chk_fail>
0000000000032200 <_Unwind_RaiseException>:
   32200:\tcall   40000 <__stack_chk_fail>
0000000000032300 <getaddrinfo>:
   32300:\tcall   40000 <__stack_chk_fail>
0000000000032380 <_mi_fprintf>:
   32380:\tcall   40000 <__stack_chk_fail>
0000000000032400 <ossl_rsa_padding_add>:
   32400:\tsub    rsp,0x2008
   32407:\tcall   40100 <memcpy>
0000000000032500 <Curl_http>:
   32500:\tcall   40000 <__stack_chk_fail>
0000000000032600 <idn2_lookup_u8>:
   32600:\tcall   40000 <__stack_chk_fail>
"""

# The same pieces on arm64: the program's own function signs its return
# address and lowers the stack by 0x18000 + 0x6b0 bytes in two steps, which
# clang-16 cannot probe there; OpenSSL's function checks no guard.
ARM64_DISASSEMBLY = """
vask-ci:     file format elf64-littleaarch64

Disassembly of section .text:

0000000000031000 <_ZN4vask3api15parse_json_bodyERNS0_10BodyReaderE>:
   31000:\tpaciasp
   31004:\tstp\tx29, x30, [sp, #-32]!
   31008:\tsub\tsp, sp, #0x18, lsl #12
   3100c:\tsub\tsp, sp, #0x6b0
   31010:\tbl\t42000 <_ZNSt3__122__libcpp_verbose_abortEPKcz>
   31014:\tbl\t40000 <__stack_chk_fail>
0000000000032000 <_ZNKSt3__112basic_stringIcE4findEc>:
   32000:\tbl\t40000 <__stack_chk_fail>
0000000000032100 <__cxa_demangle>:
   32100:\tbl\t40000 <__stack_chk_fail>
0000000000032200 <_Unwind_RaiseException>:
   32200:\tbl\t40000 <__stack_chk_fail>
0000000000032300 <getaddrinfo>:
   32300:\tbl\t40000 <__stack_chk_fail>
0000000000032380 <_mi_fprintf>:
   32380:\tbl\t40000 <__stack_chk_fail>
0000000000032400 <ossl_rsa_padding_add>:
   32400:\tsub\tsp, sp, #0x200
   32404:\tbl\t40100 <memcpy>
0000000000032500 <Curl_http>:
   32500:\tbl\t40000 <__stack_chk_fail>
0000000000032600 <idn2_lookup_u8>:
   32600:\tbl\t40000 <__stack_chk_fail>
"""

ARM64_NOTES = """
Displaying notes found in: .note.gnu.property
  Owner                Data size 	Description
  GNU                  0x00000010	NT_GNU_PROPERTY_TYPE_0
      Properties: AArch64 feature: BTI, PAC
"""


class Protections(unittest.TestCase):
    def test_each_missing_protection_is_named(self):
        report = check_executable.protection_report(DISASSEMBLY)
        guarded, unprobed, probing, checked, signing = report
        self.assertEqual((guarded["vask ci"], guarded["OpenSSL"], unprobed, probing, checked, signing),
                         ([1, 1], [0, 1], ["ossl_rsa_padding_add"], 1, 1, None))
        self.assertEqual(check_executable.protection_faults(*report),
                         ["no function of OpenSSL checks the stack guard (of 1)",
                          "ossl_rsa_padding_add lowers the stack pointer by more than a page at once"])

    def test_a_piece_missing_from_the_program_and_no_probe_are_faults(self):
        without_idn2 = DISASSEMBLY.replace("idn2_lookup_u8", "u_lookup").replace("mov    QWORD PTR [rsp],0x0", "nop")
        faults = check_executable.protection_faults(*check_executable.protection_report(without_idn2))
        self.assertIn("no function of libidn2 found", faults)
        self.assertIn("no function probes the stack page by page", faults)

    def test_on_arm64_signing_and_the_marking_count_and_large_frames_are_listed_only(self):
        report = check_executable.protection_report(ARM64_DISASSEMBLY, "aarch64")
        guarded, unprobed, probing, checked, signing = report
        self.assertEqual((guarded["vask ci"], guarded["OpenSSL"], unprobed, probing, checked, signing),
                         ([1, 1], [0, 1], ["_ZN4vask3api15parse_json_bodyERNS0_10BodyReaderE"], 0, 1, 1))
        self.assertEqual(check_executable.protection_faults(*report),
                         ["no function of OpenSSL checks the stack guard (of 1)"])
        self.assertEqual(check_executable.control_flow_faults(ARM64_NOTES, "aarch64"), [])
        # One object without the marking drops it from the whole program.
        bti_only = ARM64_NOTES.replace("BTI, PAC", "BTI")
        self.assertEqual(check_executable.control_flow_faults(bti_only, "aarch64"),
                         ["not marked for branch target identification and return-address signing "
                          "(GNU property note)"])
        self.assertEqual(check_executable.control_flow_faults("", "aarch64"),
                         check_executable.control_flow_faults(bti_only, "aarch64"))
        unsigned = ARM64_DISASSEMBLY.replace("paciasp", "nop")
        self.assertIn("no function of vask ci signs its return address",
                      check_executable.protection_faults(*check_executable.protection_report(unsigned, "aarch64")))

    def test_the_processor_is_read_from_the_elf_header(self):
        self.assertEqual(check_executable.machine("  Machine:                           AArch64\n"), "aarch64")
        self.assertEqual(check_executable.machine("  Machine:   Advanced Micro Devices X86-64\n"), "x86_64")
        with self.assertRaises(SystemExit):
            check_executable.machine("  Machine:                           RISC-V\n")

    def test_of_hardening_checks_report_only_what_holds_for_a_static_program_counts(self):
        report = """vask-ci:
 Position Independent Executable: no, regular shared library (ignored)
 Stack protected: no, not found!
 Fortify Source functions: unknown, no protectable libc functions used
 Read-only relocations: yes
 Immediate binding: no, not found!
 Stack clash protection: unknown, no -fstack-clash-protection instructions found
 Control flow integrity: no, not found!
"""
        self.assertEqual(check_executable.hardening_faults(report), ["Immediate binding: no, not found!"])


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
