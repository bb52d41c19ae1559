#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and starts the window. Without a display it
# renders the sample text with the command-line renderer instead.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/ui/miranekuto
fi
mkdir -p out
build/cli/miranekuto-render assets/sample.txt -o out/sample.bmp
build/cli/miranekuto-render assets/sample.txt --scale 2 -o out/sample.png
echo "No display to open the window on; the sample text is rendered in $(pwd)/out/sample.bmp (enlarged: out/sample.png)."
echo "On a desktop, this command starts the window: build/ui/miranekuto"
