#!/usr/bin/env bash
# pass only prints, so "check && pass || fail" is an if-then-else here.
# shellcheck disable=SC2015
# The real program under Xvfb and openbox, driven by keys and clicks through xdotool.
# Usage: run-windows.sh KVETLOR MAKE_PICTURES GRAB OUTPUT_FOLDER [SAMPLE_SET]
# It plays on SAMPLE_SET when that holds an obr folder, else on pictures that MAKE_PICTURES draws.
# Screenshots land in OUTPUT_FOLDER/screenshots. Every wait is bounded.
set -euo pipefail

if [[ -z ${KVETLOR_E2E_TIMED:-} ]]; then
    export KVETLOR_E2E_TIMED=1
    exec timeout 200 "$0" "$@"
fi

kvetlor=$(realpath "$1") make_pictures=$(realpath "$2") grab=$(realpath "$3")
out=$(realpath "$4")
shots=$out/screenshots
mkdir -p "$shots"

# shellcheck source=display.sh
source "$(dirname "$(realpath "$0")")/display.sh"
begin_session --runtime

# Without a display the program says so in one line and ends with 1.
rc=0
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$kvetlor" 2>&1) || rc=$?
[[ $rc == 1 && $said == "no display: "* && $said != *$'\n'* ]] &&
    pass "without a display: one line and exit code 1" ||
    fail "without a display: exit code $rc, said: $said"

# A platform Qt has no plugin for (as wayland without qt6-wayland) is said in one line, with
# exit code 1, never Qt's abort.
rc=0
said=$(QT_QPA_PLATFORM='nosuchplatform;nor-this:opt' "$kvetlor" 2>&1) || rc=$?
[[ $rc == 1 && $said == "no platform: "*nosuchplatform* && $said != *$'\n'* ]] &&
    pass "a platform without its plugin: one line and exit code 1" ||
    fail "a platform without its plugin: exit code $rc, said: $said"

start_display "$work"

pictures=$work/pictures
"$make_pictures" "$pictures"
if [[ -n ${5:-} && -d $5/obr ]]; then
    pictures=$(realpath "$5")
fi

# Outer size of window $1 as "WxH", the frame that openbox reports included.
outer_size() {
    local id=$1 w h l r t b
    eval "$(xdotool getwindowgeometry --shell "$id")"
    w=$WIDTH h=$HEIGHT
    read -r l r t b < <(frame_of "$id")
    echo "$((w + l + r))x$((h + t + b))"
}
client_size() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "${WIDTH}x${HEIGHT}"
}
# Saves window $2 with its frame as $1, or the whole screen without $2.
shoot() {
    sleep 0.3
    local area=()
    if [[ -n ${2:-} ]]; then
        local l r t b x y w h
        read -r l r t b < <(frame_of "$2")
        read -r x y w h < <(xwininfo -id "$2" | awk '/Absolute upper-left X/ {x = $NF}
            /Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} /Height:/ {h = $NF}
            END {print x, y, w, h}')
        area=($((x - l)) $((y - t)) $((w + l + r)) $((h + t + b)))
    fi
    "$grab" "$shots/$1" "${area[@]}" || fail "screenshot $1"
}
# Starts the program in picture folder $1 (the sample set by default).
launch() {
    (cd "${1:-$pictures}" && exec "$kvetlor") >>"$work/kvetlor.log" 2>&1 &
    program=$!
}
start() {
    launch
    wait_for "Start page" || fail "the start window did not come up"
}
# Starts the program and goes on to the quiz window with OK.
start_quiz() {
    start
    key Return
    wait_for Kvetlor || fail "no quiz window after OK"
}
# Plays the rest of a round by Enter alone, every answer empty: each question takes a wrong
# answer and NEXT, so a whole round is 36 presses. $1 presses were made already. Keys queue up,
# so a slow program only makes the waits longer.
finish_round_by_enter() {
    local left=$((36 - $1))
    for _ in $(seq $((left - 1))); do key Return; done
    sleep 1
    [[ -n $(window Kvetlor) ]] || { fail "the round ended before its 36th press"; return; }
    key Return
    wait_for Kvetlor hidden && wait_for "Start page" ||
        fail "36 presses did not end the round on the result panel"
}

# Start: only the start window, at its client size.
start
[[ -z $(window Kvetlor) ]] && pass "only the start window at start" || fail "the quiz window is shown at start"
form2=$(window "Start page")
[[ $(client_size "$form2") == 386x157 ]] && pass "start window 386x157" ||
    fail "start window is $(client_size "$form2")"
shoot start-window.png "$form2"

# OK shows the quiz window and hides the start window.
key Return
wait_for Kvetlor && wait_for "Start page" hidden && pass "OK shows the quiz window" ||
    fail "OK did not switch to the quiz window"
form1=$(window Kvetlor)
[[ $(client_size "$form1") == 1018x589 ]] && pass "quiz window 1018x589" ||
    fail "quiz window is $(client_size "$form1")"
shoot quiz-window.png "$form1"

# The place of the correction panel (GroupBox3) on the screen, saved as $1: plain orange while
# it is hidden.
correction_area() {
    eval "$(xdotool getwindowgeometry --shell "$form1")"
    "$grab" "$work/$1" $((X + 808)) $((Y + 224)) 185 89 || fail "screenshot $1"
}

# An empty answer is wrong: the correction panel comes.
correction_area no-correction.png
key Return
sleep 0.3
correction_area correction.png
cmp -s "$work/no-correction.png" "$work/correction.png" &&
    fail "an empty answer showed no correction" || pass "an empty answer shows the correction"
shoot correction.png "$form1"

# A click on the first photograph opens the picture view; a click on it closes it again.
eval "$(xdotool getwindowgeometry --shell "$form1")"
xdotool mousemove $((X + 8 + 11 + 167)) $((Y + 16 + 16 + 264)) click 1
if wait_for Detajl; then
    pass "a click on a photograph opens the picture view"
    shoot picture-view.png
    xdotool mousemove 640 540 click 1
    wait_for Detajl hidden && pass "a click on the enlarged photograph closes it" ||
        fail "the picture view stayed"
else
    fail "no picture view"
fi

# The rest of the round by Enter alone.
finish_round_by_enter 1
[[ -n $(window "Start page") && -z $(window Kvetlor) ]] &&
    pass "a whole round by keys ends on the result panel" ||
    fail "a whole round by keys did not end on the result panel"
form2=$(window "Start page")
# The window is shown first and then sized, so give the window system a moment.
for _ in $(seq 50); do
    [[ $(outer_size "$form2") == 392x183 ]] && break
    sleep 0.1
done
[[ $(outer_size "$form2") == 392x183 ]] && pass "result panel outer 392x183" ||
    fail "result panel outer size is $(outer_size "$form2")"
shoot result-panel.png "$form2"

# Minimising does not end the program; closing the start window does, with exit code 0.
xdotool windowminimize "$form2"
sleep 0.5
kill -0 "$program" 2>/dev/null && pass "minimising keeps the program" || fail "minimising ended it"
# Alt+F4 goes to the window that has the focus: bring the start window back until it has it
# (under load the first activation can come before the window is mapped again).
for _ in 1 2 3; do
    xdotool windowactivate --sync "$form2" 2>/dev/null || xdotool windowmap "$form2"
    wait_active "Start page" && break
done
key alt+F4
ended
[[ $rc == 0 ]] && pass "closing the start window ends the program with 0" ||
    fail "closing the start window: $rc"
# A program left running would answer the next steps' keys in place of the next one.
[[ $rc == running ]] && kill "$program"

# Closing the quiz window ends the program too.
start_quiz
wait_active Kvetlor || fail "the quiz window never took the focus"
key alt+F4
ended
[[ $rc == 0 ]] && pass "closing the quiz window ends the program with 0" ||
    fail "closing the quiz window: $rc"
[[ $rc == running ]] && kill "$program"

# "Konec": after a panel change the focus is on the window, so Tab reaches Konec first.
start_quiz
finish_round_by_enter 0
key Tab
key Return
ended
[[ $rc == 0 ]] && pass "Konec ends the program with 0" || fail "Konec: $rc"

# A missing photograph of item 0 is reported in a box titled after the program file, before
# the start window comes; the program still starts.
cp -r "$work/pictures" "$work/broken"
rm "$work/broken/obr/0/0.jpg"
launch "$work/broken"
if wait_for kvetlor; then
    pass "the missing photograph is reported in a box titled kvetlor"
    [[ -z $(window "Start page") ]] && pass "before the start window" ||
        fail "the start window came before the error box"
    shoot error-box.png "$(window kvetlor)"
    key Return
    wait_for "Start page" && pass "the program starts after the box" || fail "no start window"
else
    fail "no error box for the missing photograph"
fi
wait_active "Start page" || fail "the start window never took the focus after the box"
key alt+F4
ended
[[ $rc == 0 ]] || fail "closing after the error box: $rc"
[[ $rc == running ]] && kill "$program"

# At twice the scale a quiz window larger than the screen keeps its title bar on the screen.
QT_SCALE_FACTOR=2 start_quiz
read -r l r t b < <(frame_of "$(window Kvetlor)")
eval "$(xdotool getwindowgeometry --shell "$(window Kvetlor)")"
((X - l >= 0 && Y - t >= 0)) && pass "at scale 2 the quiz window's title bar is on the screen" ||
    fail "at scale 2 the quiz window's frame starts at ($((X - l)), $((Y - t)))"
wait_active Kvetlor || fail "the quiz window never took the focus at scale 2"
key alt+F4
ended

[[ $rc == running ]] && kill "$program"
echo "$failures failed"
((failures == 0))
