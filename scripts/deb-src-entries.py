#!/usr/bin/env python3
"""Writes the deb-src entries that match the machine's configured deb entries.

    deb-src-entries.py [PATH...]

Reads apt's source lists (default: /etc/apt/sources.list and the *.list and
*.sources files of /etc/apt/sources.list.d; a directory argument stands for
those files in it) and prints one deb822 paragraph with "Types: deb-src" for
each enabled deb entry: the same URIs, suites and components, and the same
Signed-By keyrings, so source packages come from exactly the archives and
suites (security updates included) that binary packages come from. Entries
that are already deb-src are kept as they are; duplicates are printed once.

The output is meant for a file named *.sources in a private apt directory.
Exits 1 with a message on standard error when no deb entry is found.
"""
import os
import sys

DEFAULT_PATHS = ["/etc/apt/sources.list", "/etc/apt/sources.list.d"]


def expand(paths):
    """Files to read, in apt's order: a directory gives its *.list and
    *.sources files sorted by name; other names in it are not apt's."""
    files = []
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                if name.endswith(".list") or name.endswith(".sources"):
                    files.append(os.path.join(path, name))
        elif os.path.exists(path):
            files.append(path)
    return files


def one_line_entries(text):
    """Entries of the one-line form: type [options] uri suite [component...]."""
    for raw in text.splitlines():
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        kind, _, rest = line.partition(" ")
        rest = rest.strip()
        options = {}
        if rest.startswith("["):
            inside, _, rest = rest[1:].partition("]")
            for option in inside.split():
                key, _, value = option.partition("=")
                options[key.lower()] = value
        words = rest.split()
        if kind not in ("deb", "deb-src") or len(words) < 2:
            continue
        entry = {"types": kind, "uris": words[0], "suites": words[1],
                 "components": " ".join(words[2:])}
        if "signed-by" in options:
            entry["signed-by"] = options["signed-by"].replace(",", " ")
        if "trusted" in options:
            entry["trusted"] = options["trusted"]
        yield entry


def deb822_paragraphs(text):
    """Paragraphs of the deb822 form as field -> value, keeping a multi-line
    value (an inline key in Signed-By) with its continuation lines."""
    fields, last = {}, None
    for raw in text.splitlines() + [""]:
        if raw.startswith("#"):
            continue
        if not raw.strip():
            if fields:
                yield fields
            fields, last = {}, None
        elif raw[0] in " \t" and last is not None:
            fields[last] += "\n" + raw.rstrip()
        else:
            key, _, value = raw.partition(":")
            last = key.strip().lower()
            fields[last] = value.strip()


def deb822_entries(text):
    for fields in deb822_paragraphs(text):
        if fields.get("enabled", "yes").lower() == "no":
            continue
        for kind in fields.get("types", "").split():
            if kind in ("deb", "deb-src") and fields.get("uris") and fields.get("suites"):
                entry = {"types": kind, "uris": fields["uris"], "suites": fields["suites"],
                         "components": fields.get("components", "")}
                for key in ("signed-by", "trusted"):
                    if key in fields:
                        entry[key] = fields[key]
                yield entry


def render(entry):
    lines = ["Types: deb-src",
             "URIs: " + entry["uris"],
             "Suites: " + entry["suites"]]
    if entry["components"]:
        lines.append("Components: " + entry["components"])
    if "signed-by" in entry:
        # An inline key starts on the next line.
        value = entry["signed-by"]
        lines.append("Signed-By:" + ("" if value.startswith("\n") else " ") + value)
    if "trusted" in entry:
        lines.append("Trusted: " + entry["trusted"])
    return "\n".join(lines) + "\n"


def main(argv):
    paragraphs = []
    for path in expand(argv or DEFAULT_PATHS):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        parse = deb822_entries if path.endswith(".sources") else one_line_entries
        for entry in parse(text):
            paragraph = render(entry)
            if paragraph not in paragraphs:
                paragraphs.append(paragraph)
    if not paragraphs:
        sys.stderr.write("deb-src-entries: no deb entry in " + " ".join(argv or DEFAULT_PATHS) + "\n")
        return 1
    sys.stdout.write("\n".join(paragraphs))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
