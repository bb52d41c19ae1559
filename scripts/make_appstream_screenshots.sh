#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the screenshots the AppStream file shows again from a build, into dist/screenshots/:
# the window under Xvfb with a window manager's frame (window.png), and the web page in
# headless Chromium as a desktop browser (page-desktop.png) and as a phone (page-phone.png)
# shows it, each squeezed with optipng.
# Usage: scripts/make_appstream_screenshots.sh [BUILD_DIR]   (default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$root/dist/screenshots
window=$build/ui/miranekuto
page=$build/web/miranekuto.html
for f in "$window" "$page"; do
  [[ -e $f ]] || { echo "make_appstream_screenshots: $f is missing; build first" >&2; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "make_appstream_screenshots: $*" >&2
  exit 1
}
mkdir -p "$out"

# The window on a display of its own, framed by openbox, with its first picture painted.
display=""
for n in $(seq 70 99); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { display=:$n; break; }
done
[[ -n $display ]] || fail "no free X display"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
(cd / && exec env -u QT_QPA_PLATFORM "$window" >"$work/window.log" 2>&1) &
pids+=($!)
win=""
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --name "ミラネクト文字" 2>/dev/null | head -1) && [[ -n $win ]] && break
  sleep 0.1
done
[[ -n $win ]] || fail "the window did not appear: $(cat "$work/window.log")"
sleep 1.5
import -frame -window "$win" "$out/window.png"

# The page as web/tests/screenshots.py photographs it in Chromium: a desktop window and a phone
# (360 × 640 at a device pixel ratio of 2).
/usr/bin/python3 "$root/web/tests/screenshots.py" "$page" "$work/page" chromium >/dev/null
cp "$work/page/chromium-desktop.png" "$out/page-desktop.png"
cp "$work/page/chromium-phone-360x640@2.png" "$out/page-phone.png"

optipng -quiet -o5 -strip all "$out"/*.png
file "$out"/*.png
