#!/usr/bin/env bash
# start-under-xvfb.sh PROGRAM SCRATCH: starts PROGRAM in the current folder on a private
# Xvfb with openbox, waits for its "Start page" window, closes that window with Alt+F4
# and expects the program to end with status 0. Every wait is bounded.
set -euo pipefail
binary=$1 scratch=$2
log=$scratch/xvfb
mkdir -p "$log"

# shellcheck source=../../tests/e2e/display.sh
source "$(dirname "$(realpath "$0")")/../../tests/e2e/display.sh"

cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- program output:" >&2
    cat "$log/program.log" >&2 2>/dev/null || true
    exit 1
}

HOME=$log XDG_CONFIG_HOME=$log/config start_display "$log"

"$binary" >"$log/program.log" 2>&1 &
# explain reads the process as $program and the logs from $work.
# shellcheck disable=SC2034
program=$! work=$log
pids+=("$program")

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Start page$' | head -1) ||
    fail "no \"Start page\" window within 30 s"
echo "start window: $window on $DISPLAY"

# Alt+F4 goes to the window that has the focus: only once the start window has it (under load
# the window manager can take a moment after the activation).
timeout 10 xdotool windowactivate --sync "$window" || fail "could not activate the start window"
wait_active "Start page" || fail "the start window never took the focus"
xdotool key --clearmodifiers alt+F4
for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program" 2>/dev/null; then
    # Where each thread waits, before the log: what a failure on a busy machine is told by.
    explain "still running" >&2
    fail "the program still runs 10 s after its start window was closed"
fi
status=0
wait "$program" || status=$?
((status == 0)) || fail "the program ended with status $status"
echo "closed, status 0"
