# shellcheck shell=bash
# Sourced by the end-to-end scripts: a scratch folder and an X display of the test's own, under a
# window manager.

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# harness_trouble REASON: the environment failed (no X server, no window manager, no bus). Before
# anything of the program was tested, that is the harness's own trouble, which window-test.sh
# tries once more (exit 75); once a program ran or a check failed, it is a failure like any other.
harness_trouble() {
    if ((failures == 0)) && [[ -z ${program:-} ]]; then
        echo "HARNESS: $*"
        exit 75
    fi
    echo "FAIL: $*"
    exit 1
}

# begin_session [--runtime]: makes the scratch folder $work; at exit it is removed and the
# processes listed in the array pids are killed. With --runtime the program's runtime folder
# (XDG_RUNTIME_DIR) is a private one inside it, so parallel runs share no sockets.
# The logs in $work outlive it in $KVETLOR_TEST_LOGS, where window-test.sh shows them when the
# test fails. Each start of a program appends to its log (>>), so that a later start does not
# hide what an earlier one printed, such as a sanitizer's report.
pids=()
begin_session() {
    work=$(realpath "$(mktemp -d)")
    trap end_session EXIT
    if [[ ${1:-} == --runtime ]]; then
        export XDG_RUNTIME_DIR=$work/runtime
        mkdir -m 700 "$XDG_RUNTIME_DIR"
    fi
}
end_session() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    if [[ -n ${KVETLOR_TEST_LOGS:-} ]]; then
        local kept log
        kept=$(mktemp -d "$KVETLOR_TEST_LOGS/session.XXXXXX")
        while IFS= read -r log; do
            mkdir -p "$kept/$(dirname "$log")"
            cp "$work/$log" "$kept/$log"
        done < <(cd "$work" && find . -maxdepth 3 -type f -name '*.log' 2>/dev/null)
    fi
    rm -rf "$work"
}

# start_display WORK [WIDTHxHEIGHT]: starts Xvfb (1280x1024 by default) on a display it picks
# itself, so parallel runs never collide, and openbox on it; exports DISPLAY and adds both
# processes to the array pids. Logs go to WORK.
start_display() {
    local work=$1 size=${2:-1280x1024}
    rm -f "$work/display"
    # -noreset: by default the server resets when its last client leaves, and drops any client
    # that connected meanwhile (xorg/xserver#1102). openbox, started beside our first probes of
    # the display, once failed to open it so here; a reset would also lose the Xft.dpi a test set.
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/xvfb.log" &
    pids+=($!)
    for _ in $(seq 100); do
        [[ -s $work/display ]] && break
        sleep 0.1
    done
    [[ -s $work/display ]] || { cat "$work/xvfb.log"; harness_trouble "Xvfb did not start"; }
    DISPLAY=:$(head -n1 "$work/display")
    export DISPLAY

    # Until openbox manages windows: one mapped while it starts may never be managed. An openbox
    # that could not open the display all the same is started again.
    local wm try
    for try in $(seq 200); do
        if [[ -z ${wm:-} ]] || ! kill -0 "$wm" 2>/dev/null; then
            [[ -n ${wm:-} ]] && echo "openbox ended at start: $(tail -n 1 "$work/openbox.log")"
            ((try < 150)) || break
            openbox --sm-disable >"$work/openbox.log" 2>&1 &
            wm=$!
            pids+=("$wm")
        fi
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
            keys_reach_openbox "$work"
            return 0
        fi
        sleep 0.1
    done
    xprop -root >/dev/null 2>&1 || harness_trouble "the display $DISPLAY could not be opened"
    tail -n 5 "$work/openbox.log"
    harness_trouble "openbox did not come up on $DISPLAY"
}

# The first key that xdotool sends on a new display switches the server's core keyboard to the
# XTEST device; the window manager, told that the keyboard changed, grabs its keys again, and a
# key pressed meanwhile is lost: now and then the first Alt+F4 of a test closed nothing. So a
# window of the harness's own is closed by Alt+F4 first, as often as it takes.
keys_reach_openbox() {
    local work=$1 probe try id
    xmessage -title kvetlor-harness-probe probe >"$work/probe.log" 2>&1 &
    probe=$!
    pids+=("$probe")
    for try in $(seq 10); do
        id=$(window kvetlor-harness-probe)
        if [[ -n $id && $(xdotool getactivewindow 2>/dev/null) == "$id" ]]; then
            xdotool key --clearmodifiers alt+F4
        fi
        for _ in $(seq 20); do
            kill -0 "$probe" 2>/dev/null || { wait "$probe" 2>/dev/null || true; return 0; }
            sleep 0.1
        done
    done
    harness_trouble "openbox did not close a window of the harness's own by Alt+F4"
}

# The frame of window $1 as "left right top bottom"; openbox may take a moment to set it.
frame_of() {
    local line
    for _ in $(seq 50); do
        line=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null || true)
        if [[ $line == *=* ]]; then
            echo "${line#*= }" | tr -d ,
            return
        fi
        sleep 0.1
    done
    echo 0 0 0 0
}

# The visible window titled exactly $1 (xdotool's own match ignores case, and the error boxes'
# title "kvetlor" differs from the quiz window's "Kvetlor" only in case), or nothing.
window() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
        [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$1" ]] && { echo "$id"; return 0; }
    done
    return 0
}
# Waits up to 20 s until window $1 is shown (or, with "hidden", gone); false on time-out. As long
# as wait_active: on a busy machine the program can take seconds to start or to catch up with
# keys sent ahead, and no caller waits for a window that should not come.
wait_for() {
    local want=${2:-shown} id
    for _ in $(seq 200); do
        id=$(window "$1")
        if [[ $want == shown && -n $id ]] || [[ $want == hidden && -z $id ]]; then return 0; fi
        sleep 0.1
    done
    return 1
}

# Waits up to 20 s until the window titled $1 has the keyboard focus, so that keys sent next reach
# it and not the window the window manager focused before; false on time-out. Longer than the
# other waits: on a machine busy with other tests, openbox can take over 10 s to hand it over.
wait_active() {
    local id
    for _ in $(seq 200); do
        id=$(window "$1")
        [[ -n $id && $(xdotool getactivewindow 2>/dev/null) == "$id" ]] && return 0
        sleep 0.1
    done
    explain "no focus on \"$1\""
    return 1
}

# explain WHAT: when a wait runs out, what the display and the program were doing, so that a
# failure seen once on a busy machine can be told from the log alone: the windows shown, which
# one has the focus, and where each of the program's threads is.
# shellcheck disable=SC2154
explain() {
    echo "--- $1: visible windows (id, name); active: $(xdotool getactivewindow 2>/dev/null || echo none)"
    local id
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        echo "    $id $(xdotool getwindowname "$id" 2>/dev/null)"
    done
    if [[ -n ${program:-} ]] && kill -0 "$program" 2>/dev/null && command -v gdb >/dev/null; then
        timeout 60 gdb -p "$program" -batch -nx -ex "thread apply all bt 12" 2>/dev/null |
            grep -E '^(Thread|#)' | sed 's/^/    /'
    fi
    tail -n 5 "$work/openbox.log" 2>/dev/null | sed 's/^/    openbox: /'
}
# A key press, with a moment for the program to take it.
key() { xdotool key --clearmodifiers "$@"; sleep 0.15; }
# Waits up to 20 s for the program whose process is $program to end and sets rc to its exit
# code, or to "running". A death by a signal is said so, which window-test.sh never forgives.
# shellcheck disable=SC2154
ended() {
    rc=running
    for _ in $(seq 200); do
        if ! kill -0 "$program" 2>/dev/null; then
            rc=0
            wait "$program" || rc=$?
            break
        fi
        sleep 0.1
    done
    [[ $rc == running ]] && explain "still running"
    died_of_signal "$rc"
}
# Ends the program whose process is $program, if it still runs; a death of its own is said so.
# shellcheck disable=SC2154
stop_program() {
    local code=0
    if kill "$program" 2>/dev/null; then
        wait "$program" 2>/dev/null || true
    else
        wait "$program" 2>/dev/null || code=$?
        died_of_signal "$code"
    fi
}
# died_of_signal RC: says so when a program's exit code RC (from wait) is a death by a signal.
died_of_signal() {
    [[ $1 =~ ^[0-9]+$ ]] && (($1 > 128)) || return 0
    echo "the program died of signal $(($1 - 128)) ($(kill -l "$(($1 - 128))" 2>/dev/null))"
}

# read_box ID: reads the text of error box ID the way a user would copy it (a triple click on the
# message selects it, and the program $selection prints the X selection), appends it to the array
# shown, and closes the box with Enter.
# shellcheck disable=SC2154
read_box() {
    local id=$1 text=
    for _ in 1 2 3; do
        "$selection" clear 2>/dev/null
        # Inside the message, right of the stop icon, on its first line. xdotool's absolute
        # window position is off by the frame, so the point is given relative to the box.
        xdotool mousemove --window "$id" 90 16
        sleep 0.2
        xdotool click --repeat 3 --delay 100 1
        sleep 0.3
        text=$(timeout 10 "$selection" 2>/dev/null || true)
        [[ -n $text ]] && break
        # Past the double-click time, so the next clicks start a new count.
        sleep 0.6
    done
    shown+=("$text")
    xdotool key --clearmodifiers Return
    for _ in $(seq 50); do
        xwininfo -id "$id" 2>/dev/null | grep -q IsViewable || return 0
        sleep 0.1
    done
    fail "error box $id did not close"
}
