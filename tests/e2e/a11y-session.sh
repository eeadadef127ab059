#!/usr/bin/env bash
# Runs a command as a screen reader's session would see it: its own X display and window
# manager, a private D-Bus session with the AT-SPI accessibility bus, Qt's bridge to it on.
# Usage: a11y-session.sh COMMAND [ARGUMENTS...]; exits with the command's code. Bounded in time.
set -euo pipefail

if [[ -z ${KVETLOR_A11Y_SESSION:-} ]]; then
    export KVETLOR_A11Y_SESSION=1
    exec timeout 200 dbus-run-session -- "$0" "$@"
fi

here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=display.sh
source "$here/display.sh"
start_display "$work"

# The accessibility bus starts on the first request for its address: ask now, so that it is
# there (with the registry behind it) before the program looks for it.
timeout 20 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null || { echo "FAIL: no AT-SPI bus"; exit 1; }

# Qt talks to the bus only when a screen reader is said to run, unless told always to.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
"$@"
