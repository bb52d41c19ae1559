#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's pictures again from a build: the screenshots of the window
# and of the page on a phone (dist/screenshots/, by make_appstream_screenshots.sh)
# and the pictures of the README's three examples (docs/images/example-*.png),
# squeezed with optipng. Exits non-zero when any of them cannot be made.
# Usage: scripts/make_screenshots.sh [BUILD_DIR]   (default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$root/docs/images
render=$build/cli/miranekuto-render
window=$build/ui/miranekuto
page=$build/web/miranekuto.html
for f in "$render" "$window" "$page"; do
    [[ -e $f ]] || { echo "make_screenshots: $f is missing; build first (scripts/build.sh)" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The README's examples, run as the README writes them, in a folder holding
# the sample text.
cp "$root/assets/sample.txt" "$work/"
(
    cd "$work"
    PATH=$(dirname "$render"):$PATH
    echo 'Hello, World! 123' | miranekuto-render --scale 2 -o hello.png
    printf 'MIRANEKUTO &=ﾒﾄｻｵｼ\nIN 8-PIXEL CELLS\n' |
        miranekuto-render --cell 8 --char-color 1d4ed8 --back-color fef3c7 --scale 3 -o narrow.png
    miranekuto-render sample.txt --char-color ffffff --back-color 1e293b -o sample.png
)
for name in hello narrow sample; do
    cp "$work/$name.png" "$out/example-$name.png"
done

# The window and the page on a phone: the screenshots the AppStream file shows too.
"$root/scripts/make_appstream_screenshots.sh" "$build" >/dev/null

# The examples keep the text they carry.
optipng -quiet -o5 "$out"/example-*.png
ls -l "$out" "$root/dist/screenshots"
