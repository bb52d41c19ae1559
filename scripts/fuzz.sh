#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of
# seconds (default 60) over its seed corpus. Fails on any crash or sanitizer report.
# New inputs go to a scratch corpus under build-fuzz/, never into the project.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
./scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRA_FUZZ=ON \
  -DMIRA_BUILD_UI=OFF -DMIRA_BUILD_TESTS=OFF -DMIRA_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target bmp_reader_fuzz text_fuzz build_fuzz
for target in bmp_reader text build; do
  work=build-fuzz/corpus/$target
  mkdir -p "$work"
  seeds=(fuzz/corpus/$target)
  if [ "$target" = bmp_reader ] && [ -d ../shared/bmpsuite ]; then seeds+=(../shared/bmpsuite/g ../shared/bmpsuite/q ../shared/bmpsuite/b); fi
  echo "== $target: ${SECONDS_EACH}s"
  build-fuzz/fuzz/${target}_fuzz -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix=build-fuzz/ -print_final_stats=1 "$work" "${seeds[@]}" 2>&1 | tail -n 12
done
