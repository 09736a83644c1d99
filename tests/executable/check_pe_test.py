"""What the check of the Windows program reads from objdump -p and windres."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_pe  # noqa: E402

# objdump -p of a linked program, cut down to the lines the check reads and
# their neighbours.
OBJDUMP = """
vask-ci.exe:     file format pei-x86-64

Characteristics 0x26
\texecutable
\tline numbers stripped
\tlarge address aware

Time/Date\t\t{time}
Magic\t\t\t020b\t(PE32+)
Subsystem\t\t00000003\t(Windows CUI)
DllCharacteristics\t{characteristics}
\t\t\t\t\tHIGH_ENTROPY_VA
SizeOfStackReserve\t0000000000200000

The Data Directory
Entry 0 {export_rva} {export_size} Export Directory [.edata (or where ever we found it)]
Entry 1 0000000000009000 00000570 Import Directory [parts of .idata]
Entry 2 000000000000c000 000002b8 Resource Directory [.rsrc]
{exports}
The .rsrc Resource Directory section:
000  Type Table: Char: 0, Time: {resource_time}, Ver: 0/0, Num Names: 0, IDs: 1
010   Entry: ID: 0x000010, Value: 0x80000018
018    Name Table: Char: 0, Time: 00000000, Ver: 0/0, Num Names: 0, IDs: 1
028     Entry: ID: 0x000001, Value: 0x80000030
"""

EXPORTS = """
There is an export table in .edata at 0x140008000

The Export Tables (interpreted .edata section contents)

Export Flags \t\t\t0
Time/Date stamp \t\t0
Export Address Table -- Ordinal Base 1
\t[   0] +base[   1] 1530 Export RVA
\t[   1] +base[   2] 1540 Export RVA

[Ordinal/Name Pointer] Table
\t[   0] pthread_create
\t[   1] pthread_join

The Function Table (interpreted .pdata section contents)
"""


def objdump(characteristics="00000160", time=check_pe.EPOCH, exports=False, resource_time="00000000"):
    return OBJDUMP.format(characteristics=characteristics, time=time, resource_time=resource_time,
                          export_rva="0000000000008000" if exports else "0000000000000000",
                          export_size="00000047" if exports else "00000000",
                          exports=EXPORTS if exports else "")


# windres -i vask-ci.exe -O rc
RC = """/* Type: version

   Name: 1.  */
LANGUAGE 9, 1

1 VERSIONINFO
 FILEVERSION {fixed}
 PRODUCTVERSION 0, 1, 0, 0
 FILEFLAGSMASK 0x3f
 FILEOS 0x40004
 FILETYPE 0x1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
{values}
    END
  END
END
"""

VALUES = {"ProductName": "vask ci", "FileDescription": "vask ci: CI runs, logs and artifacts of a forge",
          "FileVersion": "0.1.0", "ProductVersion": "0.1.0", "OriginalFilename": "vask-ci.exe"}


def rc(fixed="0, 1, 0, 0", **changes):
    values = {key: value for key, value in dict(VALUES, **changes).items() if value is not None}
    return RC.format(fixed=fixed, values="\n".join('      VALUE "%s", "%s"' % item for item in values.items()))


class Header(unittest.TestCase):
    def test_a_missing_protection_is_named(self):
        for value, faults in [("00000160", []),
                              ("00000560", []),
                              ("00000140", ["DllCharacteristics 0x0140 lacks HIGH_ENTROPY_VA"]),
                              ("00000000", ["DllCharacteristics 0x0000 lacks HIGH_ENTROPY_VA",
                                            "DllCharacteristics 0x0000 lacks DYNAMIC_BASE",
                                            "DllCharacteristics 0x0000 lacks NX_COMPAT"])]:
            with self.subTest(value=value):
                self.assertEqual(check_pe.characteristics_faults(objdump(characteristics=value)), faults)

    def test_an_export_table_is_named_with_what_it_exports(self):
        self.assertEqual(check_pe.export_faults(objdump()), [])
        self.assertEqual(check_pe.export_faults(objdump(exports=True)),
                         ["has an export table (pthread_create, pthread_join)"])

    def test_a_link_time_in_the_header_or_the_resources_is_named(self):
        self.assertEqual(check_pe.time_stamp_faults(objdump()), [])
        self.assertEqual(check_pe.time_stamp_faults(objdump(time="Fri Dec 18 07:43:30 2026",
                                                            resource_time="6b24e422")),
                         ["header time stamp is Fri Dec 18 07:43:30 2026, not zero",
                          "resource directory time stamp is 6b24e422, not zero"])

    def test_output_that_is_not_a_pe_header_fails(self):
        text = "objdump: vask-ci: file format is ambiguous\n"
        self.assertEqual(check_pe.characteristics_faults(text),
                         ["objdump names no DllCharacteristics: not a PE executable"])
        self.assertEqual(check_pe.export_faults(text), ["objdump shows no data directory"])


class VersionInfo(unittest.TestCase):
    def test_the_values_windows_shows_are_checked(self):
        for changes, fixed, faults in [
                ({}, "0, 1, 0, 0", []),
                ({"ProductName": "vask-ci"}, "0, 1, 0, 0", ['VERSIONINFO ProductName is "vask-ci", not "vask ci"']),
                ({"FileVersion": "0.2.0"}, "0, 2, 0, 0",
                 ["VERSIONINFO FILEVERSION is 0, 2, 0, 0, not 0, 1, 0, 0",
                  'VERSIONINFO FileVersion is "0.2.0", not "0.1.0"']),
                ({"OriginalFilename": None, "FileDescription": ""}, "0, 1, 0, 0",
                 ['VERSIONINFO OriginalFilename is missing, not "vask-ci.exe"',
                  "VERSIONINFO has no FileDescription"])]:
            with self.subTest(changes=changes):
                self.assertEqual(check_pe.version_info_faults(rc(fixed, **changes), "0.1.0"), faults)

    def test_a_program_without_resources_has_no_versioninfo(self):
        self.assertEqual(check_pe.version_info_faults("", "0.1.0"), ["carries no VERSIONINFO resource"])


if __name__ == "__main__":
    unittest.main()
