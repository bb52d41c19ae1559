#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's pictures again from a build: the window under Xvfb with
# a window manager (docs/images/window.png), the web page in headless Chromium
# at a phone's size (docs/images/page-phone.png), and the pictures of the
# README's three examples (docs/images/example-*.png), each squeezed with
# optipng. Exits non-zero when any of them cannot be made.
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
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "make_screenshots: $*" >&2
    exit 1
}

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

# The window on a display of its own, with openbox to give it a frame.
for n in $(seq 70 99); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { display=:$n; break; }
done
[[ -n ${display:-} ]] || fail "no free X display"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
env -u QT_QPA_PLATFORM "$window" >"$work/window.log" 2>&1 &
pids+=($!)
win=""
for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name "ミラネクト文字" 2>/dev/null | head -1) && [[ -n $win ]] && break
    sleep 0.1
done
[[ -n $win ]] || fail "the window did not appear: $(cat "$work/window.log")"
# Time to paint its first picture and for openbox to draw the frame.
sleep 1.5
import -frame -window "$win" "$work/window.png"
cp "$work/window.png" "$out/window.png"

# The page in headless Chromium, as a phone of 360 × 640 CSS pixels shows it
# (the system's Python, which has Selenium).
/usr/bin/python3 - "$page" "$out/page-phone.png" <<'EOF'
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

page, target = sys.argv[1:3]
options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
            "--no-first-run", "--disable-background-networking", "--disable-component-update"):
    options.add_argument(arg)
options.add_experimental_option("mobileEmulation", {
    "deviceMetrics": {"width": 360, "height": 640, "pixelRatio": 1, "touch": True}})
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    driver.get("file://" + page)
    for _ in range(200):
        if driver.execute_script("return !!(window.miranekuto && window.miranekuto.ready)"):
            break
        time.sleep(0.05)
    else:
        sys.exit("make_screenshots: the page did not start")
    time.sleep(0.5)
    driver.save_screenshot(target)
finally:
    driver.quit()
EOF

# The screenshots lose their metadata; the examples keep the text they carry.
optipng -quiet -o5 -strip all "$out/window.png" "$out/page-phone.png"
optipng -quiet -o5 "$out"/example-*.png
ls -l "$out"
