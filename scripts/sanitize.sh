#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer (the asan preset, into build-asan/) and runs the whole test suite
# there. Any report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$(nproc)"
# The preset sets ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS (with scripts/lsan.supp).
ctest --preset asan -j"$(nproc)"
