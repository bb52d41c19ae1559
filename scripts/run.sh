#!/usr/bin/env bash
# Installs what is missing, builds, and renders the sample text with the
# command-line renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
mkdir -p out
build/cli/miranekuto-render assets/sample.txt -o out/sample.bmp
build/cli/miranekuto-render assets/sample.txt --scale 2 -o out/sample.png
echo "The sample text is rendered in $(pwd)/out/sample.bmp (and enlarged in out/sample.png)."
