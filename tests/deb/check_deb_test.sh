#!/usr/bin/env bash
# scripts/check-deb.sh on canned packages of the same name, each holding a
# /usr/bin/vask-ci, a small hardened C program that prints one line as its
# help: a package lintian finds an error in
# is refused before anything is installed; a program whose help differs
# from the expected one fails the check with the difference shown; the same
# package checked against the same help passes. After each, the package is
# not installed. Installing needs root, so without it (or without apt-get,
# lintian, hardening-check or a C compiler) the test is skipped.
#   check_deb_test.sh CHECK_DEB_SCRIPT
set -uo pipefail
check_deb=$1
tools_missing() {
  local tool
  for tool in apt-get lintian hardening-check cc; do
    command -v "$tool" >/dev/null || return 0
  done
  return 1
}
if [ "$(id -u)" -ne 0 ] || tools_missing; then
  echo "skipped: needs root, apt-get, lintian, hardening-check and a C compiler"
  exit 77
fi
if dpkg-query -W -f='${db:Status-Abbrev}\n' vask-ci 2>/dev/null | grep -qv '^un'; then
  echo "skipped: vask-ci is installed on this machine, and the check leaves it alone"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The protections hardening-check looks for: a fortified call, a protected
# stack frame, position independence, read-only relocations bound at start.
cat >"$scratch/canned.c" <<'C'
#include <stdio.h>
int main(int argc, char **argv) {
  char line[64];
  snprintf(line, sizeof line, "help of the canned %s", argc > 5 ? argv[5] : "package");
  printf("%s\n", line);
  return 0;
}
C
cc -s -O2 -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fPIE -pie -Wl,-z,relro,-z,now \
  -o "$scratch/canned" "$scratch/canned.c" || exit 1

# canned_package NAME WITH_COPYRIGHT(yes|no)
canned_package() {
  local tree=$scratch/$1
  mkdir -p "$tree/DEBIAN" "$tree/usr/bin" "$tree/usr/share/doc/vask-ci"
  install -m 0755 "$scratch/canned" "$tree/usr/bin/vask-ci"
  printf 'vask-ci (0.0.0) unstable; urgency=medium\n\n  * Canned.\n\n -- Canned Package <canned@example.org>  Thu, 01 Jan 2026 00:00:00 +0000\n' |
    gzip -9n >"$tree/usr/share/doc/vask-ci/changelog.gz"
  if [ "$2" = yes ]; then
    printf 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\nFiles: *\nCopyright: none\nLicense: NOASSERTION\n None.\n' \
      >"$tree/usr/share/doc/vask-ci/copyright"
  fi
  printf '%s\n' 'Package: vask-ci' 'Version: 0.0.0' "Architecture: $(dpkg --print-architecture)" 'Depends: libc6' \
    'Maintainer: Canned Package <canned@example.org>' 'Section: devel' 'Priority: optional' \
    'Description: canned package for the test of the package check' \
    ' It installs a program that prints one line.' >"$tree/DEBIAN/control"
  dpkg-deb --root-owner-group --build "$tree" "$scratch/$1.deb" >/dev/null
}
canned_package clean yes
canned_package without-copyright no
printf '#!/bin/sh\necho "help of the canned package"\n' >"$scratch/same-help"
printf '#!/bin/sh\necho "help of another program"\n' >"$scratch/other-help"
chmod 0755 "$scratch/same-help" "$scratch/other-help"

failures=0
# expect DEB EXPECTED_PROGRAM STATUS LAST_LINE_OF_STANDARD_ERROR [TEXT_IN_THE_OUTPUT]
expect() {
  local deb=$scratch/$1 program=$scratch/$2 status=0 last
  "$check_deb" "$deb" "$program" >"$scratch/out" 2>"$scratch/err" || status=$?
  last=$(grep -v '^running with root privileges' "$scratch/err" | tail -n 1)
  if [ "$status" -ne "$3" ] || [ "$last" != "$4" ] ||
     { [ -n "${5:-}" ] && ! grep -qxF -- "$5" "$scratch/out" "$scratch/err"; }; then
    echo "FAIL: check-deb.sh $1 $2: expected status $3, last line \"$4\"${5:+ and the line \"$5\"}; got $status:"
    sed 's/^/  out| /' "$scratch/out"
    sed 's/^/  err| /' "$scratch/err"
    failures=$((failures + 1))
  fi
  if dpkg-query -W -f='${db:Status-Abbrev}\n' vask-ci 2>/dev/null | grep -qv '^un'; then
    echo "FAIL: check-deb.sh $1 $2 left vask-ci installed"
    apt-get purge -y -qq vask-ci >/dev/null
    failures=$((failures + 1))
  fi
}
expect without-copyright.deb same-help 1 \
  "check-deb.sh: lintian reports errors in $scratch/without-copyright.deb" \
  "E: vask-ci: no-copyright-file"
expect clean.deb other-help 1 \
  "check-deb.sh: /usr/bin/vask-ci --help differs from $scratch/other-help --help" \
  "+help of the canned package"
expect clean.deb same-help 0 \
  "" \
  "check-deb.sh: $scratch/clean.deb passes"
exit $((failures > 0))
