#!/usr/bin/env python3
"""Checks what the PE file of the Windows program says about itself.

    check_pe.py PROGRAM VERSION [ABSENT_PATH...]

Reads `objdump -p` and the resources as windres writes them back out, and
checks that
- DllCharacteristics has DYNAMIC_BASE, HIGH_ENTROPY_VA and NX_COMPAT (the
  program's address space is randomised with 64-bit entropy, its data is not
  executable);
- there is no export table;
- the header's time stamp and the resource directory's are zero, so a link
  does not depend on the clock;
- a VERSIONINFO resource names the product "vask ci", a file description,
  VERSION as file and product version (as text and as the numbers
  VERSION,0) and vask-ci.exe as the original file name;
- no ABSENT_PATH (the cache of the third-party libraries, the source and
  build trees) is written in the program as it ships, without its debug
  information, in single-byte or UTF-16 characters.

Prints what it read and exits 1 naming each fault.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_executable import path_faults, stripped_content  # noqa: E402

CROSS = "x86_64-w64-mingw32-"
# The flags of IMAGE_OPTIONAL_HEADER's DllCharacteristics the program needs.
REQUIRED_CHARACTERISTICS = {"HIGH_ENTROPY_VA": 0x0020, "DYNAMIC_BASE": 0x0040, "NX_COMPAT": 0x0100}
# objdump prints a zero time stamp as the epoch, in the time zone it is run in.
EPOCH = "Thu Jan  1 00:00:00 1970"


def dll_characteristics(objdump_output):
    match = re.search(r"^DllCharacteristics\s+([0-9a-fA-F]+)", objdump_output, re.MULTILINE)
    return int(match.group(1), 16) if match else None


def characteristics_faults(objdump_output):
    value = dll_characteristics(objdump_output)
    if value is None:
        return ["objdump names no DllCharacteristics: not a PE executable"]
    return ["DllCharacteristics 0x%04x lacks %s" % (value, name)
            for name, bit in REQUIRED_CHARACTERISTICS.items() if not value & bit]


def export_faults(objdump_output):
    match = re.search(r"^Entry 0 [0-9a-fA-F]+ ([0-9a-fA-F]+) Export Directory", objdump_output, re.MULTILINE)
    if match is None:
        return ["objdump shows no data directory"]
    if int(match.group(1), 16) == 0:
        return []
    names_table = objdump_output.partition("[Ordinal/Name Pointer] Table\n")[2].partition("\n\n")[0]
    names = re.findall(r"^\s*\[\s*\d+\] (\S+)", names_table, re.MULTILINE)
    return ["has an export table (" + (", ".join(names) or "no names") + ")"]


def time_stamp_faults(objdump_output):
    faults = []
    header = re.search(r"^Time/Date\s+(.+)$", objdump_output, re.MULTILINE)
    if header is None or header.group(1).strip() != EPOCH:
        faults.append("header time stamp is " + (header.group(1).strip() if header else "missing") + ", not zero")
    stamps = set(re.findall(r"Table: Char: \d+, Time: ([0-9a-fA-F]+)", objdump_output))
    if stamps - {"00000000"}:
        faults.append("resource directory time stamp is " + ", ".join(sorted(stamps - {"00000000"})) + ", not zero")
    return faults


def version_info(rc_output):
    """The VERSIONINFO of windres's output: the fixed numbers and the strings."""
    fixed = dict(re.findall(r"^\s*(FILEVERSION|PRODUCTVERSION) ([0-9, ]+)$", rc_output, re.MULTILINE))
    strings = dict(re.findall(r'^\s*VALUE "(\w+)", "((?:[^"\\]|\\.)*)"$', rc_output, re.MULTILINE))
    return fixed, strings


def version_info_faults(rc_output, version):
    if not re.search(r"^\d+ VERSIONINFO$", rc_output, re.MULTILINE):
        return ["carries no VERSIONINFO resource"]
    fixed, strings = version_info(rc_output)
    numbers = ", ".join(version.split(".") + ["0"])
    expected = {"ProductName": "vask ci", "FileVersion": version, "ProductVersion": version,
                "OriginalFilename": "vask-ci.exe"}
    faults = []
    for key in ("FILEVERSION", "PRODUCTVERSION"):
        if fixed.get(key) != numbers:
            faults.append("VERSIONINFO %s is %s, not %s" % (key, fixed.get(key, "missing"), numbers))
    for key, value in expected.items():
        if strings.get(key) != value:
            faults.append('VERSIONINFO %s is %s, not "%s"' % (
                key, '"%s"' % strings[key] if key in strings else "missing", value))
    if not strings.get("FileDescription"):
        faults.append("VERSIONINFO has no FileDescription")
    return faults


def run(argv, env=None):
    return subprocess.run(argv, check=True, capture_output=True, text=True, env=env).stdout


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    program, version, absent = argv[0], argv[1], argv[2:]
    objdump = run([CROSS + "objdump", "-p", program], env=dict(os.environ, TZ="UTC0"))
    rc = run([CROSS + "windres", "-i", program, "-O", "rc"])
    content = stripped_content(CROSS + "objcopy", program)
    value = dll_characteristics(objdump)
    print("DllCharacteristics: " + ("0x%04x" % value if value is not None else "none"))
    fixed, strings = version_info(rc)
    print("VERSIONINFO: " + ", ".join("%s %s" % item for item in fixed.items()) + "; " +
          ", ".join('%s "%s"' % item for item in strings.items()))
    faults = (characteristics_faults(objdump) + export_faults(objdump) + time_stamp_faults(objdump) +
              version_info_faults(rc, version) + path_faults(content, absent))
    for fault in faults:
        print(program + ": " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
