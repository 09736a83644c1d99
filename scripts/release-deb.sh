#!/usr/bin/env bash
# Builds the Debian package of the tool the Debian way: linked against
# Debian's own shared libcurl, OpenSSL and libidn2, so that the machine's
# security updates reach it; compiled with the flags of dpkg-buildflags (all
# hardening features on); its Depends computed by dpkg-shlibdeps; stripped,
# with the debug information in a separate -dbgsym package beside it.
#
#   scripts/release-deb.sh OUT_DIR [CMAKE_ARGUMENTS...]
#
# Writes OUT_DIR/vask-ci_<version>_<arch>.deb and
# OUT_DIR/vask-ci-dbgsym_<version>_<arch>.ddeb and prints the path of the
# .deb, and nothing else, on standard output. The arguments after OUT_DIR go
# to the CMake configure step (-DVASK_SERVICE_HOST=..., -DVASK_ROOT_CERTS=...).
#
# The same checkout gives the same bytes wherever it and the build tree are,
# whatever the umask, time zone and locale: every time stamp is
# SOURCE_DATE_EPOCH (default: the time of the last commit; the settings are
# scripts/release-env.sh's), paths in the debug information are mapped to
# fixed names, and files get fixed modes and owners.
#
# Environment:
#   VASK_DEB_BUILD_DIR   the build tree (default: build-deb/ in the checkout);
#                        check-deb.sh compares with the program built there
#   VASK_DEB_MAINTAINER  the Maintainer field (default: the author of the
#                        last commit)
#   SOURCE_DATE_EPOCH    the time of every file and of the changelog entry
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
templates=$root/packaging/debian

if [ $# -lt 1 ]; then
  echo "usage: scripts/release-deb.sh OUT_DIR [CMAKE_ARGUMENTS...]" >&2
  exit 2
fi
out=$1
shift

# Standard output carries the package's path only; everything the tools
# say goes to standard error.
exec 3>&1 1>&2

. "$root/scripts/release-env.sh"
arch=$(dpkg --print-architecture)
maintainer=${VASK_DEB_MAINTAINER:-$(git -C "$root" log -1 --format='%an <%ae>')}
commit=$(git -C "$root" rev-parse --short=12 HEAD 2>/dev/null || true)

mkdir -p "$out"
out=$(cd "$out" && pwd)
build=${VASK_DEB_BUILD_DIR:-$root/build-deb}
mkdir -p "$build"
build=$(cd "$build" && pwd)

# Debian's compiler and linker flags, read in the checkout so that its own
# path is mapped to "." in the debug information; the build tree is mapped
# to a fixed name after it (the later map wins for paths under both).
eval "$(cd "$root" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
CXXFLAGS="$CXXFLAGS -ffile-prefix-map=$build=build-deb"

echo "== the Debian package: building in $build"
configure_afresh "$build"
# shellcheck disable=SC2153 # CPPFLAGS and LDFLAGS come from dpkg-buildflags
cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DVASK_BUILD_TESTS=OFF -DVASK_SELF_CONTAINED_PREFIX= \
  "-DCMAKE_CXX_FLAGS=$CPPFLAGS $CXXFLAGS" "-DCMAKE_EXE_LINKER_FLAGS=$LDFLAGS" \
  "$@" >/dev/null
cmake --build "$build" --target vask-ci vask-ci-manual-page -j "$(nproc)"
input() { "$root/scripts/release-input.sh" "$build" "$1"; }
version=$(input VASK_VERSION)

# The package trees, laid out as dpkg-shlibdeps and dpkg-gencontrol expect
# them: debian/control and debian/changelog beside debian/<package>/.
stage=$build/deb
rm -rf "$stage"
pkg=$stage/debian/vask-ci
dbg=$stage/debian/vask-ci-dbgsym
mkdir -p "$pkg/DEBIAN" "$dbg/DEBIAN"
DESTDIR=$pkg cmake --install "$build" --prefix /usr >/dev/null
program=$pkg/usr/bin/vask-ci

# Stripped as Debian strips programs; the debug information goes to the
# path a debugger looks under for the program's build ID.
build_id=$(readelf -n "$program" | sed -n 's/^ *Build ID: *\([0-9a-f]*\)$/\1/p')
if [ -z "$build_id" ]; then
  echo "release-deb.sh: $program carries no build ID" >&2
  exit 1
fi
debug_file=$dbg/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
mkdir -p "$(dirname "$debug_file")"
objcopy --only-keep-debug --compress-debug-sections "$program" "$debug_file"
strip --remove-section=.comment --remove-section=.note "$program"
objcopy --add-gnu-debuglink="$debug_file" "$program"

# A value put into a template by sed, with the characters sed would read.
sed_value() { printf '%s' "$1" | sed 's/[&|\\]/\\&/g'; }
sed "s|@MAINTAINER@|$(sed_value "$maintainer")|" "$templates/control" >"$stage/debian/control"
{
  echo "vask-ci ($version) unstable; urgency=medium"
  echo
  echo "  * vask ci $version${commit:+, built from commit $commit}."
  echo
  echo " -- $maintainer  $(date -u -d "@$SOURCE_DATE_EPOCH" -R)"
} >"$stage/debian/changelog"

doc=$pkg/usr/share/doc/vask-ci
mkdir -p "$doc"
gzip -9n <"$stage/debian/changelog" >"$doc/changelog.gz"

# The copyright file names the tool's own code (no license granted) and what
# is compiled into the program: the JSON library and the root certificates.
roots=$(input VASK_ROOT_CERTS)
if [ "$roots" = "$(input VASK_SYSTEM_ROOT_CERTS)" ]; then
  sed -e "s|@CA_CERTIFICATES_VERSION@|$(dpkg-query -W -f='${Version}' ca-certificates)|" \
    -e "s|@ROOT_CERTIFICATES_FILE@|$(sed_value "${roots#/}")|" "$templates/roots-ca-certificates" >"$stage/roots"
else
  sed "s|@ROOT_CERTIFICATES_FILE@|$(sed_value "${roots#/}")|" "$templates/roots-other" >"$stage/roots"
fi
awk -v roots="$stage/roots" '
  $0 == "@ROOT_CERTIFICATES@" { while ((getline line < roots) > 0) print line; next }
  { print }' "$templates/copyright.in" |
  sed "s|@NLOHMANN_JSON_VERSION@|$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)|" >"$doc/copyright"

# The manual page is the program's own help, the top level and each command,
# written from the same grammar (src/cli/manual_page.h).
mkdir -p "$pkg/usr/share/man/man1"
"$build/vask-ci-manual-page" "$version" "$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)" |
  gzip -9n >"$pkg/usr/share/man/man1/vask-ci.1.gz"

mkdir -p "$dbg/usr/share/doc"
ln -s vask-ci "$dbg/usr/share/doc/vask-ci-dbgsym"

# Modes and times that depend on nothing of the machine or the moment.
for tree in "$pkg" "$dbg"; do
  find "$tree" -type d -exec chmod 0755 {} +
  find "$tree" -type f -exec chmod 0644 {} +
done
chmod 0755 "$program"

(
  cd "$stage"
  dpkg-shlibdeps -Tdebian/vask-ci.substvars "debian/vask-ci/usr/bin/vask-ci"
  dpkg-gencontrol -pvask-ci -Pdebian/vask-ci -Tdebian/vask-ci.substvars -fdebian/files
  # The debug package is derived from the program's, as debhelper does it.
  dpkg-gencontrol -pvask-ci -Pdebian/vask-ci-dbgsym -Tdebian/vask-ci.substvars -fdebian/files \
    -DPackage=vask-ci-dbgsym -DSection=debug -DPriority=optional \
    "-DDepends=vask-ci (= $version)" "-DDescription=debug symbols for vask-ci" \
    -DAuto-Built-Package=debug-symbols "-DBuild-Ids=$build_id" -DPackage-Type=ddeb
)
for tree in "$pkg" "$dbg"; do
  (cd "$tree" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0r md5sum) >"$tree/DEBIAN/md5sums"
  chmod 0644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"
  find "$tree" -newermt "@$SOURCE_DATE_EPOCH" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
done

deb=$out/vask-ci_${version}_${arch}.deb
ddeb=$out/vask-ci-dbgsym_${version}_${arch}.ddeb
# One compressor thread: the stream must not depend on the machine's cores.
dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$pkg" "$deb" >/dev/null
dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$dbg" "$ddeb" >/dev/null
echo "$deb" >&3
