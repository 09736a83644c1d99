#!/usr/bin/env python3
"""Checks that the source folders depend on each other in one direction only.

Reads the #include lines of every source file under SRC (tests beside the
sources excepted: a test may reach for whatever it checks) and prints one line
per include that breaks a rule; exits 1 when there is any.

  platform/  the bottom: includes nothing from the other folders
  text/      includes only text/ and platform/
  cli/       the grammar and the failure report: never the client (api/,
             context/), a command's folder or main/
  main/      where the program is wired together: nothing else includes it
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/')
COMMANDS = {"status", "logs", "artifacts", "environments"}


def broken_rule(folder, target):
    if folder == target:
        return None
    if folder == "platform":
        return "the platform layer includes nothing from the other folders"
    if folder == "text" and target != "platform":
        return "text/ includes only text/ and platform/"
    if folder == "cli" and (target in {"api", "context", "main"} or target in COMMANDS):
        return "cli/ includes neither the client, a command nor main/"
    if target == "main":
        return "nothing outside main/ includes main/"
    return None


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cc"} or path.name.endswith("_test.cc"):
            continue
        folder = path.relative_to(src).parts[0]
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            rule = broken_rule(folder, match.group(1))
            if rule:
                problems.append(f"{path.relative_to(src)}:{number}: includes {match.group(1)}/: {rule}")
    for problem in problems:
        print(problem)
    if not problems:
        print(f"layers: every include under {src} points down")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
