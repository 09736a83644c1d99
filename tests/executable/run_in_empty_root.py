#!/usr/bin/env python3
"""Runs the program in an empty root and outside it, and compares.

    run_in_empty_root.py BWRAP PROGRAM

The root (a new mount namespace made by bubblewrap, with no other namespace
shared) holds only the program and the /etc files it reads on purpose
(hosts, resolv.conf): no C library, no loader, no /usr. Each case must give
the same standard output, standard error and exit status there as outside,
both with an empty environment, and the exit status the case expects (so a
program that cannot start in the root, which bubblewrap reports with a status
of its own, fails). Prints each difference and exits 1 when there is one.
"""
import os
import shutil
import subprocess
import sys
import tempfile

CASES = [
    (["--help"], 0),
    (["no-such-command"], 2),
]


def run(argv):
    result = subprocess.run(argv, capture_output=True, env={}, timeout=60)
    return result.stdout, result.stderr, result.returncode


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    bwrap, program = argv
    faults = []
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "etc"))
        with open(os.path.join(root, "etc", "hosts"), "w") as f:
            f.write("127.0.0.1 localhost\n")
        with open(os.path.join(root, "etc", "resolv.conf"), "w") as f:
            f.write("nameserver 127.0.0.1\n")
        shutil.copy(program, os.path.join(root, "vask-ci"))
        print("root: " + " ".join(sorted(os.listdir(root))) + "; etc: " + " ".join(sorted(os.listdir(os.path.join(root, "etc")))))
        for args, status in CASES:
            outside = run([program] + args)
            inside = run([bwrap, "--bind", root, "/", "--unshare-all", "--die-with-parent", "/vask-ci"] + args)
            print("%s: exit %d outside, %d in the empty root" % (" ".join(args), outside[2], inside[2]))
            if inside != outside:
                faults.append("%s: in the empty root %r, outside %r" % (" ".join(args), inside, outside))
            if inside[2] != status:
                faults.append("%s: exit %d in the empty root, not %d" % (" ".join(args), inside[2], status))
    for fault in faults:
        print(program + ": " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
