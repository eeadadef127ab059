#!/usr/bin/env bash
# pass only prints, so "check && pass || fail" is an if-then-else here.
# shellcheck disable=SC2015
# The quiz on a teacher's own folder under Xvfb and openbox: photographs named as a camera
# names them (N.JPG), given on the command line while the program starts elsewhere; a refused
# folder; a start in a folder without obr/; a folder named as one of Qt's own options, after --,
# is a folder to Qt too. Usage: own-folder.sh KVETLOR MAKE_PICTURES GRAB
set -euo pipefail

if [[ -z ${KVETLOR_E2E_TIMED:-} ]]; then
    export KVETLOR_E2E_TIMED=1
    exec timeout 150 "$0" "$@"
fi

kvetlor=$(realpath "$1") make_pictures=$(realpath "$2") grab=$(realpath "$3")

# shellcheck source=display.sh
source "$(dirname "$(realpath "$0")")/display.sh"
begin_session --runtime
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
start_display "$work"

# Saves what window $1 shows as the PNG $2.
grab_window() {
    local x y w h
    read -r x y w h < <(xwininfo -id "$(window "$1")" | awk '
        /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
        /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}')
    "$grab" "$2" "$x" "$y" "$w" "$h"
}

# A camera's card: every photograph as N.JPG, in a folder whose name is no obr.
camera=$work/Fotky\ z\ louky
"$make_pictures" "$camera"
for f in "$camera"/obr/*/*.jpg; do mv "$f" "${f%.jpg}.JPG"; done
mkdir "$work/elsewhere"

(cd "$work/elsewhere" && exec "$kvetlor" "$camera") >>"$work/kvetlor.log" 2>&1 &
program=$!
wait_for "Start page" && pass "kvetlor FOLDER opens the start window" ||
    fail "no start window for kvetlor FOLDER"
[[ -z $(window kvetlor) ]] && pass "no error box for N.JPG photographs" ||
    fail "an error box came up at start"
wait_active "Start page" && grab_window "Start page" "$work/start.png"
key Return
wait_for Kvetlor || fail "no quiz window after OK"
# A whole round of empty answers: wrong, then NEXT, 36 presses; an error box would swallow them.
for _ in $(seq 36); do key Return; done
wait_for Kvetlor hidden && wait_for "Start page" && pass "a whole round on the camera folder" ||
    fail "36 presses did not end the round"
[[ -z $(window kvetlor) ]] || fail "an error box during the round"
# Alt+F4 closes the window that has the focus: the result panel's, once it has it.
wait_active "Start page" || fail "the result panel never took the focus"
key alt+F4
ended
[[ $rc == 0 ]] && pass "closing ends it with 0" || fail "closing: $rc"
# A program left running would answer the next steps' keys in place of the next one.
[[ $rc == running ]] && kill "$program"

# A folder named -reverse, after --: to Qt it is no option to mirror the windows.
mkdir "$work/-reverse"
ln -s "$camera/obr" "$work/-reverse/obr"
(cd "$work" && exec "$kvetlor" -- -reverse) >>"$work/kvetlor.log" 2>&1 &
program=$!
wait_for "Start page" && wait_active "Start page" || fail "no start window for kvetlor -- -reverse"
grab_window "Start page" "$work/reverse.png"
cmp -s "$work/start.png" "$work/reverse.png" &&
    pass "a folder named -reverse leaves the windows as they are" ||
    fail "the start window differs for a folder named -reverse"
key alt+F4
ended
[[ $rc == 0 ]] || fail "closing after -reverse: $rc"
[[ $rc == running ]] && kill "$program"

# A refused folder: the message on stderr, exit code 2, and no window ever.
mkdir "$work/empty"
rc=0
"$kvetlor" "$work/empty" 2>"$work/refused.log" || rc=$?
[[ $rc == 2 ]] && grep -q "není složka obr" "$work/refused.log" &&
    pass "a folder without obr/ is refused with 2" || fail "refused folder: $rc $(cat "$work/refused.log")"

# No obr/ where the program starts: one box saying so, then the start window and no more boxes.
(cd "$work/empty" && exec "$kvetlor") >>"$work/kvetlor.log" 2>&1 &
program=$!
wait_for kvetlor && pass "one box for the missing obr/" || fail "no box for the missing obr/"
key Return
wait_for "Start page" && pass "the start window after the box" || fail "no start window after the box"
key Return
wait_for Kvetlor || fail "no quiz window after OK"
[[ -z $(window kvetlor) ]] && pass "no box for the photographs of the missing obr/" ||
    fail "a box for a photograph of the missing obr/"
wait_active Kvetlor || fail "the quiz window never took the focus"
key alt+F4
ended
[[ $rc == 0 ]] || fail "closing after the missing obr/: $rc"

[[ $rc == running ]] && kill "$program"
echo "$failures failed"
((failures == 0))
