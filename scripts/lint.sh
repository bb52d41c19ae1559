#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything with clang-tidy run on each source (the lint preset; the
# checks are in .clang-tidy) and checks that the tree follows .clang-format.
# Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset lint >/dev/null
cmake --build --preset lint -j"$(nproc)"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "lint: clean"
