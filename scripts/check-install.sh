#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the install and the Debian packages. An install into a temporary prefix from the build
# tree (build/, or $BUILD_DIR, already built by scripts/test.sh) passes the desktop's validators,
# puts the icons where the theme looks, has manuals that render without warnings and programs
# that run from there, and its manifest removes all of it. Then dpkg-buildpackage builds the
# source and binary packages twice, from copies of the tree in two folders (the first running
# the package's tests, the second with nocheck), and both builds give the same bytes; lintian
# (pedantic, with info and experimental tags) on the source and binary packages and
# hardening-check find nothing; the packages install onto this machine, the installed programs
# render and open the window, the package's own tests (debian/tests) pass, the manuals read in
# the C locale and in Japanese, the font is the system's, and a purge leaves nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
BUILD_DIR=${BUILD_DIR:-build}
ID=org.miranekuto.miranekuto
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
PACKAGES=(miranekuto fonts-miranekuto miranekuto-dbgsym)
work=$(mktemp -d)
pids=()
installed=false
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if $installed; then apt_get purge -y -qq "${PACKAGES[@]}" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-install: $*" >&2; exit 1; }
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"; }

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
    [ -z "$warnings" ] || fail "$page: $warnings"
    warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  fi
  [ -z "$warnings" ] || fail "$page: $warnings"
  warnings=$(mandoc -Tlint -W warning "$page" 2>&1) || fail "mandoc -Tlint $page: $warnings"
}

echo "== install into a temporary prefix"
cmake --build "$BUILD_DIR" -j"$(nproc)"  # nothing to do after scripts/test.sh
prefix=$work/prefix
cmake --install "$BUILD_DIR" --prefix "$prefix" >/dev/null
desktop-file-validate "$prefix/share/applications/$ID.desktop"
metainfo=$prefix/share/metainfo/$ID.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null || appstreamcli validate --no-net --pedantic "$metainfo"
# appstream-glib, as software centres read it, wants a <url>: the file has one (and the
# screenshots) only when the project has a web address (cmake/install.cmake).
if grep -q '<url type="homepage">' "$metainfo"; then
  appstream-util validate --nonet "$metainfo"
else
  appstream-util validate-relax --nonet "$metainfo"
fi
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

echo "== the Debian packages, built twice"
[ "$(dpkg-parsechangelog -SVersion)" = "$VERSION" ] ||
  fail "debian/changelog is at $(dpkg-parsechangelog -SVersion), the project at $VERSION"
started=$SECONDS
BUILD_DIR=$work/second DEB_BUILD_OPTIONS=nocheck ./scripts/package.sh >"$work/second.log" 2>&1 &
second=$!
pids+=("$second")
./scripts/package.sh >/dev/null
wait "$second" || fail "the second package build failed: $(tail -n 20 "$work/second.log")"
echo "two package builds: $((SECONDS - started)) s"
out=$BUILD_DIR/package
deb=$out/miranekuto_${VERSION}_$(dpkg --print-architecture).deb
font=$out/fonts-miranekuto_${VERSION}_all.deb
dbgsym=$out/miranekuto-dbgsym_${VERSION}_$(dpkg --print-architecture).deb
dsc=$out/miranekuto_$VERSION.dsc
changes=$out/miranekuto_${VERSION}_$(dpkg --print-architecture).changes
grep -q '^100% tests passed' "$out/dpkg-buildpackage.log" || fail "the package build ran no test"
for file in "$dsc" "$out/miranekuto_$VERSION.tar.xz" "$deb" "$font" "$dbgsym"; do
  [ -f "$file" ] || fail "package.sh made no $file"
  other=$work/second/package/${file##*/}
  [ "$(sha256sum <"$file")" = "$(sha256sum <"$other")" ] ||
    fail "${file##*/} differs between two builds of one tree (diffoscope $file $other)"
done

dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\|Recommends\):/\1:/p'
depends=$(dpkg-deb --field "$deb" Depends)
for dep in fonts-ipafont-mincho qt6-translations-l10n libqt6widgets6 zlib1g libdeflate0 libc6; do
  grep -q "\\b$dep\\b" <<<"$depends" || fail "$deb does not depend on $dep: $depends"
done
[ "$(dpkg-deb --field "$deb" Recommends)" = "fonts-miranekuto, xfonts-efont-unicode" ] ||
  fail "$deb does not recommend the font and the pane's face: $(dpkg-deb --field "$deb" Recommends)"
contents() { dpkg-deb --contents "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
contents "$deb" >"$work/contents"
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
! grep -q '^/usr/share/fonts/' "$work/contents" || fail "$deb holds a font: it belongs in ${font##*/}"
contents "$font" >"$work/font-contents"
for path in /usr/share/fonts/truetype/miranekuto/Miranekuto.ttf /usr/share/fonts/truetype/miranekuto/Miranekuto-Narrow.ttf \
  /usr/share/fonts/opentype/miranekuto/Miranekuto.otb /usr/share/fonts/X11/misc/Miranekuto.pcf.gz \
  /usr/share/fontconfig/conf.avail/69-miranekuto-bitmaps.conf /usr/share/miranekuto/fonts/Miranekuto.bdf \
  /usr/share/miranekuto/fonts/Miranekuto.woff2 /usr/share/doc/fonts-miranekuto/copyright; do
  grep -qxF "$path" "$work/font-contents" || fail "$font lacks $path"
done
dpkg-deb -x "$font" "$work/font"
grep -q '^License: OFL-1.1$' "$work/font/usr/share/doc/fonts-miranekuto/copyright" &&
  grep -q 'SIL OPEN FONT LICENSE Version 1.1' "$work/font/usr/share/doc/fonts-miranekuto/copyright" ||
  fail "$font has no OFL-1.1 text in its copyright"

# Stripped and hardened programs, and the debug information of each in the -dbgsym package.
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -x "$dbgsym" "$work/dbgsym"
for program in miranekuto miranekuto-render; do
  binary=$work/root/usr/bin/$program
  file -b "$binary" | grep -q ', stripped' || fail "$program is not stripped in $deb"
  # Debian 12's C start files (crt1.o, crti.o) carry no control-flow-protection mark, so no
  # program linked there has one (/usr/bin/ls neither); every other check counts.
  hardening-check --nocfprotection "$binary" >"$work/hardening" || fail "$program: $(cat "$work/hardening")"
  id=$(readelf -n "$binary" | sed -n 's/^ *Build ID: *//p')
  [ -f "$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
    fail "$dbgsym holds no debug information for $program (build id $id)"
done

# Every tag, pedantic and info ones too, fails; an override in debian/*.lintian-overrides says why.
if ! lintian --pedantic -I -E --fail-on error,warning,info,pedantic,experimental --tag-display-limit 0 \
  "$changes" >"$work/lintian" 2>&1; then
  grep -v '^running with root privileges' "$work/lintian" >&2
  fail "lintian finds the tags above"
fi

echo "== the packages installed"
for package in "${PACKAGES[@]}"; do
  ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    fail "$package is installed already: the check would leave this machine without it"
done
installed=true
apt_get install -y -qq --no-install-recommends "$(realpath "$deb")" "$(realpath "$font")" "$(realpath "$dbgsym")" \
  >"$work/apt.log" 2>&1 || fail "the packages do not install: $(cat "$work/apt.log")"
check_programs /usr/bin
check_window /usr/bin /usr/share/applications/$ID.desktop
# The package's own tests, as autopkgtest runs them on the installed packages.
for test in render-and-read window; do
  mkdir -p "$work/autopkgtest-$test"
  (cd / && AUTOPKGTEST_TMP=$work/autopkgtest-$test timeout 120 "$root/debian/tests/$test") \
    >"$work/autopkgtest.log" 2>&1 || fail "debian/tests/$test failed: $(cat "$work/autopkgtest.log")"
done
# bash completes every option of --help, and the value after "--cell=".
completes() {
  bash -c 'source /usr/share/bash-completion/completions/miranekuto-render
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _miranekuto_render; echo "${COMPREPLY[*]}"' - "$@"
}
for option in $(miranekuto-render --help | grep -o -- '--[a-z0-9-]*[a-z0-9]' | sort -u); do
  grep -qw -- "$option" <<<"$(completes miranekuto-render --)" || fail "bash does not complete $option"
done
[ "$(completes miranekuto-render --cell = "")" = "16 8" ] || fail "bash does not complete --cell=: $(completes miranekuto-render --cell = "")"
fc-list : family | grep -qx Miranekuto || fail "fontconfig does not find the installed font Miranekuto"
# The manuals by name, as a user reads them: in the C locale (ASCII) and in Japanese.
mkdir -p "$work/locale"
localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8"
for page in miranekuto miranekuto-render; do
  for locale in C ja_JP.UTF-8; do
    text=$(LOCPATH=$work/locale LC_ALL=$locale MANWIDTH=80 man --warnings "$page" 2>"$work/man.err") ||
      fail "man $page ($locale) failed: $(cat "$work/man.err")"
    [ ! -s "$work/man.err" ] || fail "man $page ($locale): $(cat "$work/man.err")"
    if [ "$locale" = C ]; then
      ! LC_ALL=C grep -q '[^ -~]' <<<"$text" || fail "man $page (C) is not plain ASCII"
    else
      grep -q 'ミラネクト文字' <<<"$text" || fail "man $page ($locale) is not the Japanese manual"
    fi
  done
done
LC_ALL=C MANWIDTH=80 man miranekuto | grep -q 'opens the window "Miranekuto moji"' ||
  fail "man miranekuto in the C locale names the window without its caption"

echo "== purged"
for package in "${PACKAGES[@]}"; do dpkg-query -L "$package"; done | sort -u >"$work/files"
apt_get purge -y -qq "${PACKAGES[@]}" >"$work/apt.log" 2>&1 || fail "the purge failed: $(cat "$work/apt.log")"
installed=false
for package in "${PACKAGES[@]}"; do
  ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed || fail "$package is still installed"
done
left=$(while read -r path; do [ -d "$path" ] || [ ! -e "$path" ] || echo "$path"; done <"$work/files")
[ -z "$left" ] || fail "the purge left: $left"
for folder in /usr/share/doc/miranekuto /usr/share/doc/fonts-miranekuto /usr/share/fonts/truetype/miranekuto; do
  [ ! -e "$folder" ] || fail "the purge left $folder"
done
echo "check-install: all good ($deb, $font, $dbgsym)"
