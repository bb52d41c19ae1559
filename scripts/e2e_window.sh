#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real-window check: starts miranekuto under Xvfb, types into the pane,
# switches to 8-pixel cells and saves the picture from the menu with xdotool,
# and checks from screenshots that the glyphs appear in the drawing area, that
# the pane widens and the glyphs narrow, that ImageMagick reads the saved
# file, and that the drawing area's context menu puts exactly the picture
# shown on the clipboard (PNG and BMP). Exits non-zero on failure.
# Usage: scripts/e2e_window.sh [path/to/miranekuto]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$root/build/ui/miranekuto}
[[ -x $exe ]] || { echo "e2e: no program at $exe" >&2; exit 1; }
work=$(mktemp -d)
pids=()
cleanup() {
    # E2E_KEEP=folder keeps the screenshots.
    [[ -n ${E2E_KEEP:-} ]] && cp "$work"/*.png "$E2E_KEEP"/ 2>/dev/null
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "e2e: $*" >&2
    exit 1
}

# A free display of our own.
for n in $(seq 70 99); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { display=:$n; break; }
done
[[ -n ${display:-} ]] || fail "no free X display"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# Waits up to 10 s for the window; prints its id.
window_appears() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --name "ミラネクト文字" 2>/dev/null | head -1) && [[ -n $id ]] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Started with standard error closed, the window still appears: what Qt and
# the program write to standard error never reaches the X server's socket.
env -u QT_QPA_PLATFORM "$exe" 2>&- >/dev/null &
closed_pid=$!
pids+=($closed_pid)
window_appears >/dev/null || fail "the window started with standard error closed did not appear"
kill "$closed_pid"
wait "$closed_pid" 2>/dev/null || true
for _ in $(seq 50); do xdotool search --name "ミラネクト文字" >/dev/null 2>&1 || break; sleep 0.1; done

env -u QT_QPA_PLATFORM "$exe" >"$work/app.log" 2>&1 &
pids+=($!)
win=$(window_appears) || fail "the window did not appear"
sleep 0.5

# The client area: 688 × 434 below the menu bar; without a window manager
# the window has no frame.
eval "$(xdotool getwindowgeometry --shell "$win")"
(( WIDTH == 688 )) || fail "window width $WIDTH, expected 688"
cx=$X
cy=$((Y + HEIGHT - 434))
menu_y=$((Y + (HEIGHT - 434) / 2))

shot() { import -window root "$work/$1.png"; }
# Mean brightness (0 black .. 1 white) of a w × h region at client (x, y).
mean() {
    convert "$work/$1.png" -crop "$2x$3+$((cx + $4))+$((cy + $5))" +repage -colorspace Gray \
        -format "%[fx:mean]" info:
}
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
# Takes screenshot $1 until region ($2 × $3 at $4, $5) is darker than $6, for
# up to five seconds: the machine may be busy.
settle() {
    for _ in $(seq 25); do
        shot "$1"
        below "$(mean "$@" | tail -1)" "$6" && return 0
        sleep 0.2
    done
    return 1
}

settle start 300 16 0 0 0.97 || fail "no glyphs of the initial text"
below "$(mean start 48 16 0 64)" 1 && fail "row 5 is not empty at start"

# Right click → 画像をコピー: the clipboard holds the drawing area's pixels,
# 516 × 434, as PNG and as BMP.
xdotool mousemove $((cx + 300)) $((cy + 300)) click 3
sleep 0.8
shot context_menu
xdotool mousemove $((cx + 330)) $((cy + 312)) click 1
sleep 0.5
targets=$(timeout 5 xclip -selection clipboard -t TARGETS -o 2>/dev/null || true)
for form in png bmp; do
    grep -qx "image/$form" <<<"$targets" || fail "the clipboard offers no image/$form (it offers: $targets)"
    timeout 5 xclip -selection clipboard -t "image/$form" -o >"$work/clip.$form" || fail "cannot read the clipboard's image/$form"
done
shot copied
convert "$work/copied.png" -crop "516x434+$cx+$cy" +repage "$work/area.png"
for form in png bmp; do
    [[ $(identify -format "%wx%h" "$work/clip.$form") == "516x434" ]] || fail "the clipboard's $form is $(identify "$work/clip.$form" 2>&1)"
    differ=$(compare -metric AE "$work/clip.$form" "$work/area.png" null: 2>&1 || true)
    [[ $differ == 0 ]] || fail "the clipboard's $form differs from the drawing area in $differ pixels"
done

# Type three letters at the end of the text: a new row of three glyphs.
xdotool mousemove $((cx + 600)) $((cy + 200)) click 1
xdotool key --window "$win" ctrl+End
xdotool type --delay 30 "ABC"
settle typed 48 16 0 64 0.97 || fail "typing did not draw glyphs in row 5"
below "$(mean typed 48 16 0 64)" 0.2 && fail "row 5 is all ink"

# The second row at 16-pixel cells spans 416 pixels; the pane's frame is at 516.
below "$(mean typed 100 16 250 16)" 0.97 || fail "no glyphs right of x 250 in row 2"
below "$(mean typed 1 300 344 100)" 0.99 && fail "something at x 344 before the switch"

# 文字のサイズ → 8 from the menu; a busy machine may open the menu late, so
# the choice is tried up to three times.
switched=""
for _ in 1 2 3; do
    xdotool mousemove $((cx + 190)) "$menu_y" click 1
    sleep 0.8
    shot menu
    xdotool mousemove $((cx + 160)) $((cy + 12)) click 1
    settle narrow 1 300 344 100 0.99 && { switched=1; break; }
    xdotool key Escape
done
[[ -n $switched ]] || fail "the pane did not widen to 344 pixels"
below "$(mean narrow 80 16 250 16)" 1 && fail "row 2 still reaches past x 250"
below "$(mean narrow 200 16 0 16)" 0.97 || fail "no narrow glyphs in row 2"
below "$(mean narrow 24 16 0 64)" 0.97 || fail "the typed glyphs are gone"

# ファイル → ビットマップデータとして出力, a name without extension: another
# program reads the picture, 344 × 434 now.
saved=$work/saved
for _ in 1 2 3; do
    xdotool mousemove $((cx + 40)) "$menu_y" click 1
    sleep 0.8
    xdotool mousemove $((cx + 80)) $((cy + 34)) click 1
    sleep 1.5
    xdotool type --delay 20 "$saved"
    xdotool key Return
    for _ in $(seq 25); do [[ -s $saved ]] && break; sleep 0.2; done
    [[ -s $saved ]] && break
    xdotool key Escape Escape
done
[[ -s $saved ]] || fail "the picture was not saved"
[[ $(identify -format "%wx%h" "$saved") == "344x434" ]] || fail "identify reads $(identify "$saved" 2>&1)"

echo "e2e: window check passed"
