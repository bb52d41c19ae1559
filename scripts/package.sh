#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian source package and the binary packages with dpkg-buildpackage (debian/),
# from a copy of the source tree in $BUILD_DIR/debian-src (build/, or $BUILD_DIR), so the tree
# itself gains no build files; the build runs the test suite's part without display (unless
# DEB_BUILD_OPTIONS has nocheck). Everything lands in $BUILD_DIR/package/, and the binary
# packages' paths are printed:
#   miranekuto_<version>.dsc, .tar.xz       the source package
#   miranekuto_<version>_<arch>.deb         the two programs and what the desktop needs
#   fonts-miranekuto_<version>_all.deb      the script's fonts
#   miranekuto-dbgsym_<version>_<arch>.deb  the programs' debug information
#   miranekuto_<version>_<arch>.changes     all of them, for lintian
# Every date in them is the last commit's, so two builds of one tree give the same bytes.
# JOBS (default 3) is how many compilers run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-3}
./scripts/install-deps.sh
mkdir -p "$BUILD_DIR"
build=$(cd "$BUILD_DIR" && pwd)
stage=$build/debian-src
out=$build/package

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || dpkg-parsechangelog -STimestamp)
fi
export SOURCE_DATE_EPOCH

# The files git knows of or would add (tracked or new, not ignored), as they are now.
rm -rf "$stage"
mkdir -p "$stage/miranekuto"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
  done |
  tar --null --files-from=- -cf - | tar -xf - -C "$stage/miranekuto"

log=$stage/dpkg-buildpackage.log
if ! (cd "$stage/miranekuto" &&
  DEB_BUILD_OPTIONS="parallel=$JOBS ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc) >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "package.sh: dpkg-buildpackage failed; its whole output is in $log" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out"
mv "$stage"/*.deb "$stage"/*.dsc "$stage"/*.tar.* "$stage"/*.buildinfo "$stage"/*.changes "$log" "$out"/
rm -rf "$stage"
ls "$out"/*.deb
