#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lighthouse's accessibility score of the page as served (a phone, then a
# desktop), with the system's Chromium. Lighthouse comes from npm into a
# temporary folder (it needs the network once; it is no part of the build).
#   web/tests/lighthouse.sh [BUILD_WEB_DIR]
set -euo pipefail
WEB="$(cd "${1:-build/web}" && pwd)"
WORK="$(mktemp -d)"
trap 'kill "$SERVER" 2>/dev/null || true; rm -rf "$WORK"' EXIT
(cd "$WORK" && npm install --silent --no-audit --no-fund lighthouse >/dev/null)
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$WEB" >"$WORK/server.log" 2>&1 &
SERVER=$!
for _ in $(seq 50); do grep -q "port" "$WORK/server.log" && break; sleep 0.1; done
PORT="$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$WORK/server.log" | head -1)"
for preset in mobile desktop; do
  extra=(); [ "$preset" = desktop ] && extra=(--preset=desktop)
  CHROME_PATH=/usr/bin/chromium "$WORK/node_modules/.bin/lighthouse" "http://127.0.0.1:$PORT/miranekuto.html" \
    --only-categories=accessibility "${extra[@]}" --quiet --output=json --output-path="$WORK/$preset.json" \
    --chrome-flags="--headless=new --no-sandbox --disable-gpu"
  python3 - "$WORK/$preset.json" "$preset" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
print(f"{sys.argv[2]}: accessibility {round(report['categories']['accessibility']['score'] * 100)}")
for key, audit in report["audits"].items():
    if audit.get("score") is not None and audit["score"] < 1 and audit.get("scoreDisplayMode") == "binary":
        print(f"  {key}: {audit.get('title')}")
PY
done
