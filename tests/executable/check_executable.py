#!/usr/bin/env python3
"""Checks what the self-contained Linux program asks of the machine it runs on,
the protections it carries, and that it carries no path of the machine it was
built on.

    check_executable.py static PROGRAM
        A static-pie executable: position-independent (ELF type DYN, marked
        PIE), with no program interpreter and no shared library named, so it
        needs no loader and no C library of the machine.
    check_executable.py hardening PROGRAM
        Read-only relocations and immediate binding as hardening-check reads
        them, and the protections it cannot see in a static program (it looks
        for calls into a shared C library): the stack protector in the code
        of every piece linked in, stack clash protection (no function lowers
        the stack pointer by more than a page at once) and libc++'s checks of
        preconditions, which stand in for the fortified C library calls musl
        does not have. For an arm64 program also the control-flow
        protection: the GNU property note marks it for branch target
        identification and return-address signing, and its own functions
        sign their return addresses. clang-16 has no stack clash protection
        for arm64: the functions that lower the stack pointer by more than a
        page there are listed, not counted as faults.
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


def static_faults(program_headers, dynamic_section):
    """What keeps the program from being a static-pie executable, from
    `readelf -lW` and `readelf -dW`."""
    faults = []
    kind = re.search(r"^Elf file type is (\S+)", program_headers, re.M)
    if not kind or kind.group(1) != "DYN":
        faults.append("ELF type is %s, not DYN: not position-independent" % (kind.group(1) if kind else "unknown"))
    interpreter = re.search(r"\[Requesting program interpreter: ([^\]]+)\]", program_headers)
    if interpreter or re.search(r"^\s+INTERP\b", program_headers, re.M):
        faults.append("asks for a program interpreter" + (" (%s)" % interpreter.group(1) if interpreter else ""))
    for name in re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic_section):
        faults.append("needs " + name)
    if not re.search(r"\(FLAGS_1\)\s+Flags:.*\bPIE\b", dynamic_section):
        faults.append("not marked PIE (FLAGS_1)")
    return faults


# The pieces linked into the program, by the names of their functions, and
# for each a few functions of its own.
PIECES = [
    ("vask ci", re.compile(r"^_ZN[KVRO]*4vask")),
    ("libc++", re.compile(r"^_ZN[KVRO]*St3__1")),
    ("libc++abi", re.compile(r"^(__cxa_|_ZN10__cxxabiv1|_ZN[^ ]*itanium_demangle)")),
    ("libunwind", re.compile(r"^(_Unwind_|__unw_|_ZN9libunwind)")),
    ("musl", re.compile(r"^(getaddrinfo|__lookup_name|__lookup_serv|name_from_hosts|__res_msend_rc"
                        r"|__get_resolv_conf|vfprintf|printf_core|__dns_parse)$")),
    ("mimalloc", re.compile(r"^_?mi_")),
    ("OpenSSL", re.compile(r"^(SSL_|ssl_|tls_|ossl_|EVP_|BN_|X509_|ASN1_|PEM_)")),
    ("curl", re.compile(r"^(Curl_|curl_)")),
    ("libidn2", re.compile(r"^(idn2_|_idn2_|u8_|u32_|uc_)")),
]


def functions(disassembly):
    """The name and instructions of each function of `objdump -d -M intel
    --no-show-raw-insn`."""
    name, body = None, []
    for line in disassembly.splitlines():
        start = re.match(r"^[0-9a-f]+ <([^>]+)>:$", line)
        if start:
            if name:
                yield name, body
            name, body = start.group(1), []
        elif name and line.startswith(" "):
            body.append(line)
    if name:
        yield name, body


def calls(body, callee):
    return any(re.search(r"\b(call|bl)\s+[0-9a-f]+ <" + re.escape(callee) + r"(@plt)?>", line) for line in body)


# How a function lowers the stack pointer by a constant, in objdump's words:
# x86-64 (Intel syntax) in one step, arm64 in up to two (the high part
# shifted by 12 bits), which add up.
STACK_STEP = {
    "x86_64": re.compile(r"\bsub\s+rsp,(0x[0-9a-f]+)$"),
    "aarch64": re.compile(r"\bsub\s+sp, sp, #(0x[0-9a-f]+)(, lsl #12)?$"),
}
PROBE = re.compile(r"\b(mov|or)\s+QWORD PTR \[rsp(\+0x[0-9a-f]+)?\],0x0$")
SIGNS_RETURN_ADDRESS = re.compile(r"\bpaciasp$")
PAGE = 0x1000


def stack_lowered(body, arch):
    """The largest step by which a function lowers its stack pointer."""
    if arch == "x86_64":
        return max([int(m.group(1), 16) for m in map(STACK_STEP[arch].search, body) if m], default=0)
    total = 0
    for m in map(STACK_STEP[arch].search, body):
        if m:
            total += int(m.group(1), 16) << (12 if m.group(2) else 0)
    return total


def protection_report(disassembly, arch="x86_64"):
    """Per piece, how many of its functions check the stack guard and how
    many it has; the functions that lower the stack pointer by more than a
    page at once; how many functions probe the stack; how many of the
    program's own functions check a precondition through libc++; on arm64
    how many of them sign their return address (None elsewhere)."""
    guarded = {piece: [0, 0] for piece, _ in PIECES}
    unprobed, probing, checked = [], 0, 0
    signing = 0 if arch == "aarch64" else None
    for name, body in functions(disassembly):
        for piece, pattern in PIECES:
            if pattern.search(name):
                guarded[piece][1] += 1
                if calls(body, "__stack_chk_fail"):
                    guarded[piece][0] += 1
                break
        lowered = stack_lowered(body, arch)
        if lowered > PAGE:
            unprobed.append(name)
        elif lowered == PAGE and any(PROBE.search(line) for line in body):
            probing += 1
        if PIECES[0][1].search(name):
            if calls(body, "_ZNSt3__122__libcpp_verbose_abortEPKcz"):
                checked += 1
            if signing is not None and any(SIGNS_RETURN_ADDRESS.search(line) for line in body):
                signing += 1
    return guarded, unprobed, probing, checked, signing


def protection_faults(guarded, unprobed, probing, checked, signing=None):
    faults = []
    for piece, (with_guard, seen) in guarded.items():
        if seen == 0:
            faults.append("no function of %s found" % piece)
        elif with_guard == 0:
            faults.append("no function of %s checks the stack guard (of %d)" % (piece, seen))
    if signing is None:
        for name in unprobed:
            faults.append("%s lowers the stack pointer by more than a page at once" % name)
        if probing == 0:
            faults.append("no function probes the stack page by page")
    elif signing == 0:
        faults.append("no function of vask ci signs its return address")
    if checked == 0:
        faults.append("no function of vask ci checks a precondition through libc++'s assertions")
    return faults


def control_flow_faults(notes, arch):
    """On arm64, what `readelf -nW` must show: the program marked for branch
    target identification and return-address signing, which the linker
    keeps only when every object linked in is marked."""
    if arch != "aarch64":
        return []
    if re.search(r"AArch64 feature: BTI, PAC\b", notes):
        return []
    return ["not marked for branch target identification and return-address signing (GNU property note)"]


# The binary tools that read a program of each processor.
TOOLS = {
    "x86_64": {"objdump": ["objdump", "-d", "--no-show-raw-insn", "-M", "intel"], "objcopy": "objcopy"},
    "aarch64": {"objdump": ["aarch64-linux-gnu-objdump", "-d", "--no-show-raw-insn"],
                "objcopy": "aarch64-linux-gnu-objcopy"},
}


def machine(header):
    """The processor of `readelf -hW`, as this check names it."""
    found = re.search(r"^\s*Machine:\s+(.+)$", header, re.M)
    name = found.group(1).strip() if found else ""
    if name == "AArch64":
        return "aarch64"
    if name == "Advanced Micro Devices X86-64":
        return "x86_64"
    raise SystemExit("check_executable.py: a program for %s" % (name or "an unknown processor"))


def hardening_faults(report):
    """The lines of hardening-check's report that hold for a static program
    (read-only relocations, immediate binding) and do not say yes."""
    faults = []
    for line in report.splitlines()[1:]:
        name, _, verdict = line.strip().partition(": ")
        if name in ("Read-only relocations", "Immediate binding") and not verdict.startswith("yes"):
            faults.append(line.strip())
    for name in ("Read-only relocations", "Immediate binding"):
        if " %s: " % name not in report:
            faults.append("hardening-check says nothing of " + name)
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
    if mode == "static":
        faults = static_faults(run(["readelf", "-lW", program]), run(["readelf", "-dW", program]))
        print("static-pie: " + ("no" if faults else "yes"))
    elif mode == "hardening":
        arch = machine(run(["readelf", "-hW", program]))
        result = subprocess.run(["hardening-check", program], capture_output=True, text=True)
        print(result.stdout, end="")
        faults = hardening_faults(result.stdout)
        report = protection_report(run(TOOLS[arch]["objdump"] + [program]), arch)
        guarded, unprobed, probing, checked, signing = report
        for piece, (with_guard, seen) in guarded.items():
            print("stack protector: %s: %d of %d functions check the guard" % (piece, with_guard, seen))
        print("stack clash: %d functions probe the stack, %d lower it by more than a page at once"
              % (probing, len(unprobed)))
        if signing is not None:
            print("stack clash: not available from clang-16 on arm64; these lower the stack pointer "
                  "by more than a page at once: " + ", ".join(unprobed))
            print("return-address signing: %d functions of vask ci sign their return address" % signing)
        print("libc++ assertions: %d functions of vask ci check a precondition" % checked)
        faults += protection_faults(*report)
        notes = run(["readelf", "-nW", program])
        if arch == "aarch64":
            print("GNU property: " + ("; ".join(re.findall(r"(AArch64 feature: [^\n]*)", notes)) or "none"))
        faults += control_flow_faults(notes, arch)
    elif mode == "paths" and len(argv) > 2:
        objcopy = TOOLS[machine(run(["readelf", "-hW", program]))]["objcopy"]
        faults = path_faults(stripped_content(objcopy, program), argv[2:])
        print("searched for " + ", ".join(argv[2:]))
    else:
        sys.stderr.write(__doc__)
        return 2
    for fault in faults:
        print(program + ": " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
