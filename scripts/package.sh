#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from the build tree (build/, or $BUILD_DIR): configures and builds
# what is missing, then CPack writes $BUILD_DIR/package/miranekuto_<version>_<arch>.deb, with
# stripped programs. The tree must be a release-type build; the default RelWithDebInfo is one,
# so the tree the tests ran in is packaged as it is, without another build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
./scripts/install-deps.sh
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi

setting() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD_DIR/CMakeCache.txt"; }
case "$(setting CMAKE_BUILD_TYPE)" in
  Release | RelWithDebInfo | MinSizeRel) ;;
  *) echo "package.sh: $BUILD_DIR is a $(setting CMAKE_BUILD_TYPE) build; package a release-type one" >&2; exit 1 ;;
esac
for option in MIRA_SANITIZE MIRA_FUZZ; do
  if [ "$(setting "$option")" = ON ]; then
    echo "package.sh: $BUILD_DIR is built with $option; package a plain build" >&2
    exit 1
  fi
done

cmake --build "$BUILD_DIR" -j"$(nproc)"
rm -f "$BUILD_DIR"/package/*.deb
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
ls "$BUILD_DIR"/package/*.deb
