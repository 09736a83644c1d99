#!/usr/bin/env python3
"""Checks that the source folders depend on each other in one direction only.

Reads the #include lines of every source file under SRC (tests beside the
sources excepted: a test may reach for whatever it checks) and prints one line
per include that breaks a rule; exits 1 when there is any.

  base/      the bottom: includes nothing from the other folders
  platform/  what stands between the program and the operating system:
             includes only base/
  url/       the URL parser, pure logic: includes only base/
  text/      includes only base/ and platform/
  cli/       the grammar and the failure report: never the client (api/,
             context/), what a command is lent, the poll loop, a command's
             folder or main/
  api/       the HTTPS client: never context/, what a command is lent, the
             poll loop or a command's folder
  command/   what the entry lends every command: never the poll loop or a
             command's folder
  polling/   the loop two commands share: never a command's folder
  a command  never another command's folder, except the staged file the log
             save writes through (and the copy of a body into it)
  main/      where the program is wired together: nothing else includes it
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"(([a-z_]+)/[^"]*)"')
COMMANDS = {"status", "logs", "artifacts", "environments"}
# What one command takes from another, by design: the log save writes its file
# through the artifacts' staged file.
SHARED_BY_COMMANDS = {
    ("logs", "artifacts/staged_file.h"),
    ("logs", "artifacts/body_copy.h"),
}


def broken_rule(folder, header):
    target = header.split("/")[0]
    if folder == target:
        return None
    if folder == "base":
        return "base/ is the bottom: it includes nothing from the other folders"
    if folder == "platform" and target != "base":
        return "the platform layer includes only base/"
    if folder == "url" and target != "base":
        return "url/ is pure logic: it includes only base/"
    if folder == "text" and target not in {"base", "platform"}:
        return "text/ includes only base/ and platform/"
    if folder == "cli" and (target in {"api", "context", "command", "polling", "main"} or target in COMMANDS):
        return "cli/ includes neither the client, what a command is lent, the poll loop, a command nor main/"
    if folder == "api" and (target in {"context", "command", "polling"} or target in COMMANDS):
        return "api/ is the client: it includes neither context/, what a command is lent nor a command"
    if folder == "command" and (target == "polling" or target in COMMANDS):
        return "command/ is lent to every command: it includes neither the poll loop nor a command"
    if folder == "polling" and target in COMMANDS:
        return "polling/ is shared by two commands: it includes neither"
    if folder in COMMANDS and target in COMMANDS and (folder, header) not in SHARED_BY_COMMANDS:
        return "a command includes no other command's folder, except the staged file"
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
                problems.append(f"{path.relative_to(src)}:{number}: includes {match.group(1)}: {rule}")
    for problem in problems:
        print(problem)
    if not problems:
        print(f"layers: every include under {src} points down")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
