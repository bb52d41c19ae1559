#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (the fuzz preset, into build-fuzz/) and
# runs each for the given number of seconds (default 60) over its seed corpus.
# Fails on any crash, leak or sanitizer report, and then shows the fuzzer's whole output.
# New inputs go to a scratch corpus under build-fuzz/, never into the project.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
./scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"
for target in bmp_reader text build picture_reader; do
  work=build-fuzz/corpus/$target
  log=build-fuzz/$target.log
  mkdir -p "$work"
  seeds=(fuzz/corpus/$target)
  if [ "$target" = bmp_reader ] && [ -d ../shared/bmpsuite ]; then seeds+=(../shared/bmpsuite/g ../shared/bmpsuite/q ../shared/bmpsuite/b); fi
  echo "== $target: ${SECONDS_EACH}s"
  if ! ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
      build-fuzz/fuzz/${target}_fuzz -detect_leaks=1 -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix=build-fuzz/ -print_final_stats=1 "$work" "${seeds[@]}" >"$log" 2>&1; then
    cat "$log"
    echo "== $target failed; the input that did it is in build-fuzz/ (crash-*, leak-*, timeout-*, oom-*)" >&2
    exit 1
  fi
  tail -n 12 "$log"
done
