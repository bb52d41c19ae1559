#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the core and
# window tests, then the real-window check under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
ctest --preset dev -j"$(nproc)"
./scripts/e2e_window.sh build/ui/miranekuto
