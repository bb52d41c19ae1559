#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command where assistive technology listens, as a screen reader's
# desktop has it: an X server of its own (Xvfb), a session bus, and the
# accessibility bus switched on, so that Qt's widgets tell their accessibility
# events (on the offscreen platform, and with the bus off, Qt tells none).
# Usage: tests/ui/with_accessibility_bus.sh COMMAND [ARGUMENTS...]
set -euo pipefail
work=$(mktemp -d)
xvfb=
cleanup() {
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || { echo "with_accessibility_bus: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb
exec 3>&-
dbus-run-session -- sh -c '
    dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
    exec "$@"' sh "$@"
