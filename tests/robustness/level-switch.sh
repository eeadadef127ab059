#!/usr/bin/env bash
# pass only prints, so "check && pass || fail" is an if-then-else here.
# shellcheck disable=SC2015
# The level chosen after "Znovu" holds although an error box takes the focus on the way into the
# quiz window: with obr/0/0.jpg a 0-byte file, every round's first question reports "JPEG error
# #42." as the quiz window comes up. The level switches each round, twenty times each way, and
# each time the quiz window must show the answer control of the level just chosen.
# Usage: level-switch.sh KVETLOR MAKE_PICTURES GRAB
set -euo pipefail

if [[ -z ${KVETLOR_LEVELS_TIMED:-} ]]; then
    export KVETLOR_LEVELS_TIMED=1
    exec timeout 400 "$0" "$@"
fi

kvetlor=$(realpath "$1") make_pictures=$(realpath "$2") grab=$(realpath "$3")

# shellcheck source=tests/e2e/display.sh
source "$(dirname "$(realpath "$0")")/../e2e/display.sh"
begin_session --runtime
start_display "$work"

folder=$work/pictures
"$make_pictures" "$folder"
: >"$folder/obr/0/0.jpg"
(cd "$folder" && exec "$kvetlor") >>"$work/kvetlor.log" 2>&1 &
program=$!
pids+=("$program")

# The client area's top left corner of the window titled $1, on the screen, as "x y".
client_origin() {
    xwininfo -id "$(window "$1")" |
        awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}'
}
# A click at client position x y of the window titled $1.
click_in() {
    local x y
    read -r x y < <(client_origin "$1")
    xdotool mousemove $((x + $2)) $((y + $3)) click 1
    sleep 0.2
}
# The level the quiz window shows: Edit1 (white) for "Pokročilý", the orange list otherwise.
shown_level() {
    local x y
    read -r x y < <(client_origin Kvetlor)
    # GroupBox2 at (808, 16), Edit1 and ComboBox1 at (16, 40) in it.
    if [[ $("$grab" - $((x + 808 + 16 + 60)) $((y + 16 + 40 + 13)) 1 1) == "#ffffff" ]]; then
        echo advanced
    else
        echo beginner
    fi
}

wait_for "Start page" || { fail "no start window"; exit 1; }
# RadioButton1 and RadioButton2 in GroupBox1 at (24, 24).
declare -A radio=([beginner]=$((24 + 32 + 8)) [advanced]=$((24 + 72 + 8)))
wrong=0
level=beginner
for round in $(seq 40); do
    # Alternate, so that each way is taken twenty times.
    [[ $level == beginner ]] && level=advanced || level=beginner
    click_in "Start page" $((24 + 16 + 8)) "${radio[$level]}"
    xdotool key --clearmodifiers Return
    wait_for Kvetlor || { fail "round $round: no quiz window"; break; }
    if wait_for kvetlor; then
        xdotool key --clearmodifiers Return
        wait_for kvetlor hidden || { fail "round $round: the error box stayed"; break; }
    else
        fail "round $round: no error box for the empty photograph"
        break
    fi
    sleep 0.3
    shown=$(shown_level)
    if [[ $shown != "$level" ]]; then
        wrong=$((wrong + 1))
        echo "round $round: chose $level, the quiz window shows $shown"
    fi
    # A whole round of empty answers: 18 wrong answers and their NEXT.
    # shellcheck disable=SC2046
    xdotool key --clearmodifiers --delay 15 $(printf 'Return %.0s' $(seq 36))
    wait_for Kvetlor hidden && wait_for "Start page" || { fail "round $round did not end"; break; }
    xdotool key --clearmodifiers Return # Znovu
    sleep 0.3
done
((wrong == 0)) && pass "the chosen level held in all 40 switches" ||
    fail "$wrong of 40 switches showed the previous level"
kill "$program" 2>/dev/null || true
echo "$failures failed"
((failures == 0))
