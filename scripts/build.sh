#!/usr/bin/env bash
# Installs what is missing and builds the project with the dev preset into
# build/ (or $BUILD_DIR). Further arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake --preset dev -B "$BUILD_DIR" "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
