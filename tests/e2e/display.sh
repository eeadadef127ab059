# shellcheck shell=bash
# Sourced by the end-to-end scripts: a scratch folder and an X display of the test's own, under a
# window manager.

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# begin_session: makes the scratch folder $work; at exit it is removed and the processes listed
# in the array pids are killed.
pids=()
begin_session() {
    work=$(realpath "$(mktemp -d)")
    trap end_session EXIT
}
end_session() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}

# start_display WORK: starts Xvfb on a display it picks itself, so parallel runs never collide,
# and openbox on it; exports DISPLAY and adds both processes to the array pids. Logs go to WORK.
start_display() {
    local work=$1
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    for _ in $(seq 100); do
        [[ -s $work/display ]] && break
        sleep 0.1
    done
    [[ -s $work/display ]] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    DISPLAY=:$(head -n1 "$work/display")
    export DISPLAY

    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
}
