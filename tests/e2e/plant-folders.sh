#!/usr/bin/env bash
# pass only prints, so "check && pass || fail" is an if-then-else here.
# shellcheck disable=SC2015
# A teacher's folder kept as she keeps it, under Xvfb and openbox: a folder per plant named after
# it, one without its accents, photographs named as a phone names them, two plants without any.
# kvetlor --check reports them; the quiz tells them once before the start window and plays a
# round of the sixteen others. Usage: plant-folders.sh KVETLOR MAKE_PICTURES
set -euo pipefail

if [[ -z ${KVETLOR_E2E_TIMED:-} ]]; then
    export KVETLOR_E2E_TIMED=1
    exec timeout 150 "$0" "$@"
fi

kvetlor=$(realpath "$1") make_pictures=$(realpath "$2")

# shellcheck source=display.sh
source "$(dirname "$(realpath "$0")")/display.sh"
begin_session --runtime
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

# Tolice (11) and (vikev ptačí) (16) have no photographs; Jetel luční is written without accents.
plants=$work/Bobovité
"$make_pictures" --plant-folders "$plants" 11 16
mv "$plants/Jetel luční" "$plants/jetel lucni"
mkdir "$work/elsewhere"

# Without a display at all: the report on standard output, exit 1 for the missing plants.
rc=0
(unset DISPLAY WAYLAND_DISPLAY; cd "$work/elsewhere" && exec "$kvetlor" --check "$plants") \
    >"$work/check.out" 2>"$work/check.err" || rc=$?
[[ $rc == 1 ]] && pass "--check ends with 1 when plants have no photographs" ||
    fail "--check: exit $rc, $(cat "$work/check.err")"
grep -q "Tolice, (vikev ptačí)" "$work/check.out" &&
    pass "--check names the plants without photographs" ||
    fail "--check output: $(cat "$work/check.out")"
grep -q "jetel lucni" "$work/check.out" && pass "--check tells the folder matched without accents" ||
    fail "--check does not mention the folder without accents"

start_display "$work"
(cd "$work/elsewhere" && exec "$kvetlor" "$plants") >>"$work/kvetlor.log" 2>&1 &
program=$!
# The summary box comes before the start window, which shows once it is dismissed.
wait_for kvetlor && pass "one summary box at start" || fail "no summary box at start"
[[ -z $(window "Start page") ]] && pass "the summary comes before the start window" ||
    fail "the start window came before the summary"
wait_active kvetlor || fail "the summary box never took the focus"
key Return
wait_for kvetlor hidden || fail "the summary box did not close"
wait_for "Start page" && wait_active "Start page" && pass "the start window after the summary" ||
    fail "no start window after the summary"
key Return
wait_for Kvetlor || fail "no quiz window after OK"
wait_active Kvetlor || fail "the quiz window never took the focus"
# Sixteen questions answered empty: wrong, then NEXT (after the last, Start page), 32 presses.
for _ in $(seq 31); do key Return; done
[[ -n $(window Kvetlor) ]] && pass "the round is still on after 31 presses" ||
    fail "the round ended before its sixteenth question"
key Return
wait_for Kvetlor hidden && wait_for "Start page" && pass "a round of sixteen questions" ||
    fail "32 presses did not end the round"
[[ -z $(window kvetlor) ]] && pass "no error box during the round" || fail "an error box during the round"
wait_active "Start page" || fail "the result panel never took the focus"
key alt+F4
ended
[[ $rc == 0 ]] && pass "closing ends it with 0" || fail "closing: $rc"
[[ $rc == running ]] && kill "$program"

# With every plant's photographs there, the check is complete.
"$make_pictures" --plant-folders "$work/complete"
rc=0
"$kvetlor" --check "$work/complete" >"$work/check.out" 2>&1 || rc=$?
[[ $rc == 0 ]] && pass "--check ends with 0 on a complete folder" ||
    fail "--check on a complete folder: $rc $(cat "$work/check.out")"
# A folder of neither kind is refused with 2.
mkdir "$work/empty"
rc=0
"$kvetlor" --check "$work/empty" >"$work/check.out" 2>&1 || rc=$?
[[ $rc == 2 ]] && pass "--check refuses a folder without photographs with 2" ||
    fail "--check on an empty folder: $rc"

echo "$failures failed"
((failures == 0))
