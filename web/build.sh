#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the page: the core compiled to WebAssembly with Debian's emscripten
# (no ports, no network), then web/page.html with the scripts and the
# WebAssembly inlined into one file, OUT_DIR/miranekuto.html.
#   web/build.sh OUT_DIR
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${1:?usage: web/build.sh OUT_DIR}"
mkdir -p "$OUT/obj"
OUT="$(cd "$OUT" && pwd)"
# Debian's emscripten finds its Node modules there.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
# Its cache lives in the system folder; a copy of our own keeps a user's build from needing root.
if [ ! -w /usr/share/emscripten/cache ] && [ -z "${EM_CACHE:-}" ]; then
  export EM_CACHE="$OUT/em-cache"
  [ -d "$EM_CACHE" ] || cp -r /usr/share/emscripten/cache "$EM_CACHE"
fi

cmake -DOUT="$OUT/obj/embedded_atlases.cpp" \
  -DFILES="$ROOT/assets/word_.bmp|$ROOT/assets/suuji.bmp|$ROOT/assets/kigou.bmp" -P "$ROOT/cmake/embed.cmake"

SOURCES=(
  base/error.cpp base/file_io.cpp base/output_file.cpp
  raster/bitmap.cpp raster/blit.cpp raster/bmp_reader.cpp raster/ink_mask.cpp raster/trace.cpp
  text/cp932.cpp text/encoding.cpp text/text_file.cpp
  render/build.cpp render/compose.cpp render/fallback_text.cpp render/fill_plan.cpp render/glyphs.cpp
  render/render_context.cpp render/picture_text.cpp
  writers/bmp_writer.cpp writers/png_writer.cpp writers/svg_writer.cpp writers/picture_writer.cpp
  web/shim/zlib_shim.cpp web/page_core.cpp
)
# The project's version, as the programs are given it.
VERSION="$(sed -n 's/^project(miranekuto VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
FLAGS=(-std=c++20 -O2 -fexceptions -I"$ROOT" -I"$ROOT/web/shim" -DMIRA_VERSION="\"$VERSION\"" -Wall -Wextra)
# Other flags than last time: every object is compiled again.
if [ "$(cat "$OUT/obj/flags" 2>/dev/null)" != "${FLAGS[*]}" ]; then
  rm -f "$OUT"/obj/*.o
  echo "${FLAGS[*]}" >"$OUT/obj/flags"
fi
objects=()
pids=()
for s in "${SOURCES[@]}" "$OUT/obj/embedded_atlases.cpp"; do
  src="$s"; [ -f "$src" ] || src="$ROOT/$s"
  obj="$OUT/obj/$(echo "$s" | tr '/' '_').o"
  objects+=("$obj")
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$ROOT/base" "$ROOT/raster" "$ROOT/text" "$ROOT/render" "$ROOT/writers" "$ROOT/web" -name '*.h' -newer "$obj" -o -name '*.inc' -newer "$obj" | head -1)" ]; then
    em++ "${FLAGS[@]}" -c "$src" -o "$obj" &
    pids+=($!)
    # At most three compilers at once.
    if [ ${#pids[@]} -ge 3 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  fi
done
for p in "${pids[@]}"; do wait "$p"; done

em++ -O2 -fexceptions "${objects[@]}" -o "$OUT/obj/core.js" \
  -sMODULARIZE=1 -sEXPORT_NAME=createMiranekutoCore -sENVIRONMENT=web -sSINGLE_FILE=1 \
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB -sFILESYSTEM=1 \
  -sEXPORTED_FUNCTIONS=_malloc,_free,_mira_error,_mira_out,_mira_out_size,_mira_width,_mira_height,_mira_build,_mira_lines_file,_mira_set_cell_width,_mira_set_color,_mira_load_tile,_mira_read_text,_mira_text,_mira_text_units,_mira_text_bytes,_mira_text_taken,_mira_char_bytes,_mira_shown_units,_mira_decode,_mira_encode \
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,HEAPU8

python3 "$ROOT/web/inline.py" "$ROOT/web/page.html" "$OUT/obj/core.js" "$ROOT/assets/icon.ico" "$OUT/miranekuto.html" \
  "$ROOT/web/pane_text.js" "$ROOT/web/pane_view.js" "$ROOT/web/page.js"

# Beside the page, what installs it as an app and keeps it offline when it is served.
python3 "$ROOT/web/app_files.py" "$ROOT/assets/icon.ico" "$OUT"
cp "$ROOT/web/service-worker.js" "$OUT/service-worker.js"
