#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Debian's fontconfig rejects bitmap faces (70-no-bitmaps.conf); the rule we install lets it
# take the two OTB faces, and still no PCF file nor any other bitmap face.
# Usage: fontconfig_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/fonts"
# What the install puts under share/fonts.
cp "$src"/assets/font/*.ttf "$src"/assets/font/*.otb "$src"/assets/font/*.pcf "$work/fonts/"

# The font files fontconfig lists with Debian's rejection of bitmap faces, after the includes given.
listed() {
  {
    echo '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd"><fontconfig>'
    echo "<dir>$work/fonts</dir><cachedir>$work/cache</cachedir>"
    for conf in "$@"; do echo "<include>$conf</include>"; done
    echo '<include>/usr/share/fontconfig/conf.avail/70-no-bitmaps.conf</include></fontconfig>'
  } >"$work/fonts.conf"
  FONTCONFIG_FILE=$work/fonts.conf fc-list --format '%{file|basename} %{family}\n' | sort | paste -sd ' '
}

check() {
  local what=$1 want=$2 got
  shift 2
  got=$(listed "$@")
  if [ "$got" != "$want" ]; then
    echo "$what: expected '$want', got '$got'" >&2
    exit 1
  fi
}

check "without the rule" \
  "Miranekuto-Narrow.ttf Miranekuto Narrow Miranekuto.ttf Miranekuto"
check "with the rule" \
  "Miranekuto-Narrow.otb Miranekuto Narrow Miranekuto-Narrow.ttf Miranekuto Narrow Miranekuto.otb Miranekuto Miranekuto.ttf Miranekuto" \
  "$src/dist/fontconfig/69-miranekuto-bitmaps.conf"
