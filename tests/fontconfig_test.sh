#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Debian's fontconfig rejects bitmap faces (70-no-bitmaps.conf); the rule we install lets it
# take the two OTB faces, and still no PCF file nor any other bitmap face. Then Pango, as GTK
# programs draw text, writes every character of each TrueType and OTB file at 16 and 32 pixels
# exactly as the renderer draws it: the same advances, the same line, the same pixels.
# Usage: fontconfig_test.sh SOURCE_DIR RENDERER
set -euo pipefail
src=$1
render=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/fonts"
# What the install puts under share/fonts.
cp "$src"/assets/font/*.ttf "$src"/assets/font/*.otb "$src"/assets/font/*.pcf "$work/fonts/"
rule=$src/dist/fontconfig/69-miranekuto-bitmaps.conf
conf=/usr/share/fontconfig/conf.avail

# A fontconfig configuration of the fonts in folder $1 with Debian's rejection of bitmap faces
# and its enlargement of them to the size asked, after the includes given.
configure() {
  local folder=$1
  shift
  {
    echo '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd"><fontconfig>'
    echo "<dir>$folder</dir><cachedir>$work/cache</cachedir>"
    for include in "$@" $conf/10-scale-bitmap-fonts.conf $conf/70-no-bitmaps.conf; do
      echo "<include>$include</include>"
    done
    echo '</fontconfig>'
  } >"$work/fonts.conf"
}

# The font files fontconfig lists, after the includes given.
listed() {
  configure "$work/fonts" "$@"
  FONTCONFIG_FILE=$work/fonts.conf fc-list --format '%{file|basename} %{family}\n' | sort | paste -sd ' '
}

fail() {
  echo "$*" >&2
  exit 1
}

check() {
  local what=$1 want=$2 got
  shift 2
  got=$(listed "$@")
  [ "$got" = "$want" ] || fail "$what: expected '$want', got '$got'"
}

check "without the rule" \
  "Miranekuto-Narrow.ttf Miranekuto Narrow Miranekuto.ttf Miranekuto"
check "with the rule" \
  "Miranekuto-Narrow.otb Miranekuto Narrow Miranekuto-Narrow.ttf Miranekuto Narrow Miranekuto.otb Miranekuto Miranekuto.ttf Miranekuto" \
  "$rule"

# Every character of the fonts (the katakana ﾒﾄｻｵｼ in UTF-8), on two lines: the line's
# height shows in the picture's.
printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789&=\xef\xbe\x92\xef\xbe\x84\xef\xbd\xbb\xef\xbd\xb5\xef\xbd\xbc\nabcdefghijklmnopqrstuvwxyz\n' >"$work/text.txt"
for cell in 16 8; do
  for scale in 1 2; do
    "$render" --cell $cell --scale $scale -o "$work/tool-$cell-$scale.png" "$work/text.txt"
  done
done
for file in Miranekuto.ttf Miranekuto-Narrow.ttf Miranekuto.otb Miranekuto-Narrow.otb; do
  # Each file alone, so Pango can take no other.
  rm -rf "$work/one"
  mkdir "$work/one"
  cp "$src/assets/font/$file" "$work/one/"
  configure "$work/one" "$rule"
  family=Miranekuto cell=16
  if [[ $file == *Narrow* ]]; then family="Miranekuto Narrow" cell=8; fi
  for scale in 1 2; do
    size=$((16 * scale))
    FONTCONFIG_FILE=$work/fonts.conf pango-view -q --pixels --margin=0 --font="$family $size" \
      -o "$work/pango.png" "$work/text.txt"
    tool=$work/tool-$cell-$scale.png
    want=$(identify -format %wx%h "$tool") got=$(identify -format %wx%h "$work/pango.png")
    [ "$got" = "$want" ] || fail "Pango draws $file at $size px as $got pixels, the renderer $want"
    differ=$(compare -metric AE "$tool" "$work/pango.png" null: 2>&1) || true
    [ "$differ" = 0 ] || fail "Pango draws $file at $size px with $differ pixels unlike the renderer's"
  done
done
