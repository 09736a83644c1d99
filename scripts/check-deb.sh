#!/usr/bin/env bash
# Checks a Debian package of the tool as a user meets it: lintian finds no
# error in it; installed with apt-get, the installed /usr/bin/vask-ci passes
# hardening-check and its --help ends with 0 and prints exactly what
# EXPECTED_PROGRAM --help prints; then
# the package is purged with anything its installation brought in, and the
# machine's installed packages are checked to be what they were before.
#
#   scripts/check-deb.sh DEB [EXPECTED_PROGRAM]
#
# EXPECTED_PROGRAM defaults to the program scripts/release-deb.sh built the
# package from (vask-ci in VASK_DEB_BUILD_DIR, default build-deb/ in the
# checkout). Installing needs root. A package of the same name that is
# installed already is left alone: the check refuses to start.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: scripts/check-deb.sh DEB [EXPECTED_PROGRAM]" >&2
  exit 2
fi
deb=$(realpath "$1")
expected=${2:-${VASK_DEB_BUILD_DIR:-$root/build-deb}/vask-ci}
installed_program=/usr/bin/vask-ci
fail() {
  echo "check-deb.sh: $*" >&2
  exit 1
}
[ -f "$deb" ] || fail "no package at $deb"
[ -x "$expected" ] || fail "no program to compare with at $expected"
[ "$(id -u)" -eq 0 ] || fail "installing $deb needs root"
package=$(dpkg-deb -f "$deb" Package)
if dpkg-query -W -f='${db:Status-Abbrev}\n' "$package" 2>/dev/null | grep -qv '^un'; then
  fail "$package is installed already; this check would remove it, so it does not start"
fi

echo "== lintian $deb"
# Warnings and notes are shown; only errors fail the check.
if ! lintian --fail-on error "$deb"; then
  fail "lintian reports errors in $deb"
fi

installed_packages() {
  dpkg-query -W -f='${binary:Package}\t${Version}\t${db:Status-Abbrev}\n' | LC_ALL=C sort
}
package_names() { cut -f1 "$1"; }
work=$(mktemp -d)
# What the installation adds (the package, and any dependency apt had to
# bring) is purged again, on every way out; nothing else is touched.
: >"$work/added"
purge_added() {
  if [ -s "$work/added" ]; then
    # shellcheck disable=SC2046 # one package name a line, none with spaces
    apt-get purge -y -qq -o DPkg::Lock::Timeout=300 $(cat "$work/added") >/dev/null
    : >"$work/added"
  fi
}
cleanup() {
  purge_added || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== installing $deb"
installed_packages >"$work/before"
status=0
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.log" 2>&1 || status=$?
installed_packages >"$work/installed"
LC_ALL=C comm -13 <(package_names "$work/before") <(package_names "$work/installed") >"$work/added"
if [ "$status" -ne 0 ]; then
  cat "$work/apt.log" >&2
  fail "apt-get could not install $deb"
fi
owner=$(dpkg-query -S "$installed_program" 2>/dev/null | cut -d: -f1 || true)
[ "$owner" = "$package" ] || fail "$installed_program does not belong to $package after the installation"

echo "== hardening-check --nocfprotection $installed_program"
# The control-flow line is left out: Debian 12's C start files carry no CET
# marking, so no program linked with them gets it.
hardening-check --nocfprotection "$installed_program" || fail "$installed_program lacks a protection"

echo "== $installed_program --help"
# The installed program runs as the machine would start it: no variables
# from this shell reach its loader.
status=0
env -i PATH=/usr/bin:/bin "$installed_program" --help </dev/null >"$work/help" 2>"$work/help.err" || status=$?
"$expected" --help </dev/null >"$work/expected"
if [ "$status" -ne 0 ] || [ -s "$work/help.err" ]; then
  cat "$work/help.err" >&2
  fail "$installed_program --help ended with $status"
fi
if ! cmp -s "$work/expected" "$work/help"; then
  diff -u --label "$expected --help" --label "$installed_program --help" "$work/expected" "$work/help" >&2 || true
  fail "$installed_program --help differs from $expected --help"
fi
cat "$work/help"

echo "== purging $package and what its installation added"
cp "$work/added" "$work/purged"
purge_added
installed_packages >"$work/after"
# Every package the machine had is still there in the same version and
# state, and nothing the installation added is left.
if [ -n "$(LC_ALL=C comm -23 "$work/before" "$work/after")" ] ||
   [ -n "$(LC_ALL=C comm -12 "$work/purged" <(package_names "$work/after"))" ]; then
  diff -u --label before --label after "$work/before" "$work/after" >&2 || true
  fail "the installed packages are not what they were before the check"
fi
echo "check-deb.sh: $deb passes"
