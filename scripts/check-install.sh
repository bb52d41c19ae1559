#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the install and the Debian package made from the build tree (build/, or $BUILD_DIR,
# already built by scripts/test.sh): an install into a temporary prefix passes the desktop's
# validators, puts the icons where the theme looks, has manuals that render without warnings
# and programs that run from there, and its manifest removes all of it; the package holds the
# files and dependencies it should, stripped, and lintian finds no error in it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
ID=org.miranekuto.miranekuto
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

# Prints what a program said, and fails unless it said exactly what is expected.
expect_output() {
  local want=$1
  shift
  local got
  got=$("$@" 2>&1) || fail "$* failed: $got"
  [ "$got" = "$want" ] || fail "$*: expected '$want', got '$got'"
}

check_programs() {
  local bin=$1
  expect_output "miranekuto-render $VERSION" "$bin/miranekuto-render" --version
  expect_output "miranekuto $VERSION" env -u DISPLAY -u WAYLAND_DISPLAY "$bin/miranekuto" --version
  # The renderer draws from the prefix alone: a UTF-8 Japanese text, as the same text in
  # code page 932 gives it.
  printf 'ミラネクトABC\n' >"$work/utf8.txt"
  printf '\x83\x7e\x83\x89\x83\x6c\x83\x4e\x83\x67ABC\n' >"$work/cp932.txt"
  "$bin/miranekuto-render" -o "$work/utf8.bmp" "$work/utf8.txt"
  "$bin/miranekuto-render" -o "$work/cp932.bmp" "$work/cp932.txt"
  cmp -s "$work/utf8.bmp" "$work/cp932.bmp" || fail "$bin/miranekuto-render: a UTF-8 text renders unlike its code page 932 form"
}

# The menu entry's command, with the programs of $1 first in PATH, opens a UTF-8 Japanese text
# under Xvfb: the top of the drawing area shows exactly what the renderer draws of it.
check_window() {
  local bin=$1 entry=$2 display="" n win="" command
  for n in $(seq 70 99); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { display=:$n; break; }
  done
  [ -n "$display" ] || fail "no free X display"
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  command=$(sed -n 's/^Exec=//p' "$entry")
  command=${command/\%f/$work/utf8.txt}
  # shellcheck disable=SC2086 # the entry's command line, split as the desktop splits it
  (cd / && DISPLAY=$display PATH="$bin:$PATH" exec env -u QT_QPA_PLATFORM $command >"$work/window.log" 2>&1) &
  pids+=($!)
  "$bin/miranekuto-render" --size 516x48 -o "$work/top.png" "$work/utf8.txt"
  for _ in $(seq 50); do
    win=$(DISPLAY=$display xdotool search --name "ミラネクト文字" 2>/dev/null | head -1) && [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || fail "the menu entry's command ($command) opened no window: $(cat "$work/window.log")"
  # The client area is the window's bottom 434 rows, below the menu bar (no window manager, no frame).
  for _ in $(seq 25); do
    eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$win")"
    DISPLAY=$display import -window "$win" "$work/window.png"
    convert "$work/window.png" -crop "516x48+0+$((HEIGHT - 434))" +repage "$work/shown.png"
    [ "$(compare -metric AE "$work/top.png" "$work/shown.png" null: 2>&1)" = 0 ] && return 0
    sleep 0.2
  done
  cp "$work/window.png" /tmp/check-install-window.png
  fail "the window does not show the UTF-8 text as the renderer draws it (see /tmp/check-install-window.png)"
}

# A manual that man and mandoc both render without a warning. A Japanese one is set with
# groff's Japanese macros, which break lines between Japanese characters, as man does in a
# Japanese locale (this machine has none).
check_manual() {
  local page=$1 warnings
  if [[ $page == */ja/* ]]; then
    warnings=$(zcat -f "$page" | groff -mja -man -ww -k -Tutf8 -z 2>&1)
  else
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  fi
  [ -z "$warnings" ] || fail "$page: $warnings"
  warnings=$(mandoc -Tlint -W warning "$page" 2>&1) || fail "mandoc -Tlint $page: $warnings"
}

echo "== install into a temporary prefix"
cmake --build "$BUILD_DIR" -j"$(nproc)"  # nothing to do after scripts/test.sh
prefix=$work/prefix
cmake --install "$BUILD_DIR" --prefix "$prefix" >/dev/null
desktop-file-validate "$prefix/share/applications/$ID.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$ID.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$ID.metainfo.xml"
for size in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x$size/apps/$ID.png
  file -b "$icon" | grep -q "^PNG image data, $size x $size," || fail "$icon is not a $size × $size PNG"
done
rsvg-convert "$prefix/share/icons/hicolor/scalable/apps/$ID.svg" >/dev/null
for page in miranekuto miranekuto-render; do
  check_manual "$prefix/share/man/man1/$page.1.gz"
  check_manual "$prefix/share/man/ja/man1/$page.1.gz"
done
bash -n "$prefix/share/bash-completion/completions/miranekuto-render"
for doc in copyright changelog.gz; do
  [ -f "$prefix/share/doc/miranekuto/$doc" ] || fail "no share/doc/miranekuto/$doc"
done
if [ -f assets/font/Miranekuto.ttf ]; then
  cmp -s assets/font/Miranekuto.ttf "$prefix/share/fonts/truetype/miranekuto/Miranekuto.ttf" ||
    fail "the font is not installed in share/fonts/truetype/miranekuto"
fi
if [ -f "$BUILD_DIR/web/miranekuto.html" ]; then
  cmp -s "$BUILD_DIR/web/miranekuto.html" "$prefix/share/miranekuto/web/miranekuto.html" ||
    fail "the web page is not installed in share/miranekuto/web"
fi
check_programs "$prefix/bin"

echo "== uninstall through install_manifest.txt"
xargs -d '\n' rm -f <"$BUILD_DIR/install_manifest.txt"
left=$(find "$prefix" -not -type d)
[ -z "$left" ] || fail "the manifest left: $left"

echo "== the Debian package"
deb=$(./scripts/package.sh | tail -n 1)
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\):/\1:/p'
depends=$(dpkg-deb --field "$deb" Depends)
for dep in fonts-ipafont-mincho qt6-translations-l10n libqt6widgets6 libpng16-16 libc6; do
  grep -q "\\b$dep\\b" <<<"$depends" || fail "$deb does not depend on $dep: $depends"
done
[ "$(dpkg-deb --field "$deb" Recommends)" = xfonts-efont-unicode ] || fail "$deb does not recommend the pane's face"
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/miranekuto /usr/bin/miranekuto-render \
  /usr/share/applications/$ID.desktop /usr/share/metainfo/$ID.metainfo.xml \
  /usr/share/icons/hicolor/16x16/apps/$ID.png /usr/share/icons/hicolor/256x256/apps/$ID.png \
  /usr/share/icons/hicolor/scalable/apps/$ID.svg \
  /usr/share/man/man1/miranekuto.1.gz /usr/share/man/man1/miranekuto-render.1.gz \
  /usr/share/man/ja/man1/miranekuto.1.gz /usr/share/man/ja/man1/miranekuto-render.1.gz \
  /usr/share/bash-completion/completions/miranekuto-render \
  /usr/share/doc/miranekuto/copyright /usr/share/doc/miranekuto/changelog.gz \
  /usr/share/miranekuto/web/miranekuto.html; do
  grep -qxF "$path" "$work/contents" || fail "$deb lacks $path"
done
dpkg-deb -x "$deb" "$work/root"
for program in miranekuto miranekuto-render; do
  file -b "$work/root/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped in $deb"
done
check_programs "$work/root/usr/bin"
check_window "$work/root/usr/bin" "$work/root/usr/share/applications/$ID.desktop"
# Errors fail; warnings are listed for the reader.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "check-install: all good ($deb)"
