#!/usr/bin/env python3
"""Checks what the self-contained Linux program asks of the machine it runs on,
and that it carries no path of the machine it was built on.

    check_executable.py needed PROGRAM
        The dynamic section names no shared library but the C library's own
        (libc.so.6, libm.so.6, and the loader, which the static unwinder of
        GCC 12 reaches through _dl_find_object).
    check_executable.py hardening PROGRAM
        hardening-check --nocfprotection reports every protection.
    check_executable.py glibc PROGRAM OLDEST
        No symbol needs a glibc newer than OLDEST (for example 2.34).
    check_executable.py paths PROGRAM PATH...
        No PATH (the cache of the third-party libraries, say) is written in
        the program as it ships, without its debug information.

Each prints what it read and exits 1 naming what is wrong.
"""
import os
import re
import subprocess
import sys
import tempfile

C_LIBRARY = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"}


def needed_libraries(readelf_output):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", readelf_output)


def needed_faults(readelf_output):
    needed = needed_libraries(readelf_output)
    faults = ["needs " + name for name in needed if name not in C_LIBRARY]
    if "libc.so.6" not in needed:
        faults.append("does not name libc.so.6: not a dynamically linked program")
    return needed, faults


def version_key(text):
    return tuple(int(part) for part in text.split("."))


def glibc_versions(objdump_output):
    return sorted(set(re.findall(r"\bGLIBC_([0-9]+(?:\.[0-9]+)+)\b", objdump_output)), key=version_key)


def glibc_faults(objdump_output, oldest):
    versions = glibc_versions(objdump_output)
    if not versions:
        return None, ["names no GLIBC_ symbol version"]
    newest = versions[-1]
    if version_key(newest) > version_key(oldest):
        symbols = sorted(set(re.findall(r"\(?GLIBC_" + re.escape(newest) + r"\)?\s+(\S+)", objdump_output)))
        return newest, ["needs glibc " + newest + " (" + ", ".join(symbols) + "), newer than " + oldest]
    return newest, []


def hardening_faults(report):
    """Lines of hardening-check's report that say a protection is missing
    (the control-flow line is left out with --nocfprotection and says so)."""
    faults = []
    for line in report.splitlines()[1:]:
        name, _, verdict = line.strip().partition(": ")
        if not verdict.startswith("yes") and not verdict.endswith("(ignored)"):
            faults.append(line.strip())
    return faults


def path_faults(content, paths):
    """The paths found in content, as single-byte or UTF-16 characters."""
    faults = []
    for path in paths:
        for encoding in ("utf-8", "utf-16-le"):
            if path.encode(encoding) in content:
                faults.append("contains the path %s (%s)" % (path, encoding))
    return faults


def stripped_content(objcopy, program):
    """The bytes of the program without its debug information, which ships
    in a file of its own."""
    with tempfile.TemporaryDirectory() as scratch:
        stripped = os.path.join(scratch, "stripped")
        subprocess.run([objcopy, "--strip-debug", program, stripped], check=True)
        with open(stripped, "rb") as f:
            return f.read()


def run(argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    mode, program = argv[0], argv[1]
    if mode == "needed":
        needed, faults = needed_faults(run(["readelf", "-d", program]))
        print("NEEDED: " + " ".join(needed))
    elif mode == "hardening":
        result = subprocess.run(["hardening-check", "--nocfprotection", program],
                                capture_output=True, text=True)
        print(result.stdout, end="")
        faults = hardening_faults(result.stdout)
        if result.returncode != 0:
            faults.append("hardening-check exited with " + str(result.returncode) + " " + result.stderr.strip())
    elif mode == "glibc" and len(argv) == 3:
        newest, faults = glibc_faults(run(["objdump", "-T", program]), argv[2])
        print("oldest glibc it runs on: " + str(newest))
    elif mode == "paths" and len(argv) > 2:
        faults = path_faults(stripped_content("objcopy", program), argv[2:])
        print("searched for " + ", ".join(argv[2:]))
    else:
        sys.stderr.write(__doc__)
        return 2
    for fault in faults:
        print(program + ": " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
