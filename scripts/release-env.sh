# shellcheck shell=bash
# The settings every step of a release runs under, read with `.` by
# scripts/release.sh and scripts/release-deb.sh (which also runs alone), so
# that a release and a package made by itself are made the same way.
#
# Nothing written depends on the caller's umask, time zone or locale. The
# locale is C.UTF-8: byte order wherever the tools sort or compare, and the
# program's help, which the manual page carries, read as the UTF-8 it is.
umask 022
export TZ=UTC LC_ALL=C.UTF-8
unset LANGUAGE
# SOURCE_DATE_EPOCH stands for every time written: by default the last
# commit's, so the same commit gives the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$(dirname "${BASH_SOURCE[0]}")/.." log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH

# A build tree is configured afresh each time, so that no setting of an
# earlier run (another service host) stays in its cache. What was compiled
# stays.
configure_afresh() { rm -f "$1/CMakeCache.txt"; }
