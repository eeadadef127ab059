#!/usr/bin/env bash
# pass only prints, so "check && pass || fail" is an if-then-else here.
# shellcheck disable=SC2015
# Without a D-Bus session bus the program starts and ends as usual and leaves no process behind:
# no dbus-launch or dbus-daemon that Qt's autolaunch would start. The program's processes and
# whatever they spawn are recognised by a mark in their environment.
# Usage: no-session-bus.sh KVETLOR MAKE_PICTURES
set -euo pipefail

if [[ -z ${KVETLOR_NOBUS_TIMED:-} ]]; then
    export KVETLOR_NOBUS_TIMED=1
    exec timeout 100 "$0" "$@"
fi

kvetlor=$(realpath "$1") make_pictures=$(realpath "$2")

# shellcheck source=tests/e2e/display.sh
source "$(dirname "$(realpath "$0")")/../e2e/display.sh"
begin_session --runtime
start_display "$work"

folder=$work/pictures
"$make_pictures" "$folder"
mark=KVETLOR_NOBUS_MARK=$$-$RANDOM
# The processes whose environment holds the mark, but for this script's own.
marked() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        [[ $pid == "$$" || $pid == "$BASHPID" ]] && continue
        { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qx "$mark" && echo "$pid"
    done
    return 0
}

(cd "$folder" && exec env -u DBUS_SESSION_BUS_ADDRESS "$mark" "$kvetlor") >>"$work/kvetlor.log" 2>&1 &
program=$!
pids+=("$program")
wait_for "Start page" && pass "the start window comes without a session bus" ||
    fail "no start window without a session bus"
wait_active "Start page" || fail "the start window never took the focus"
key alt+F4
ended
[[ $rc == 0 ]] && pass "it ends with 0" || fail "it ended with $rc"
[[ $rc == running ]] && kill "$program"
sleep 1
left=$(marked)
if [[ -z $left ]]; then
    pass "no process is left behind"
else
    fail "processes left behind: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
    # shellcheck disable=SC2086
    kill $left 2>/dev/null || true
fi
echo "$failures failed"
((failures == 0))
