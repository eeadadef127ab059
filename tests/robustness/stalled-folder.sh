#!/usr/bin/env bash
# pass only prints, so "check && pass || fail" is an if-then-else here.
# shellcheck disable=SC2015
# The real program under Xvfb and openbox on photographs behind a file system of the test's own
# (kvetlor_stallfs, FUSE), as on a hung or slow network share:
# - reads of item 0's first photograph never return: the windows come and answer at once, the
#   file is given up after 5 s with one box "... neodpovídá.", the round plays on to the result
#   panel, where item 0 is loaded again and its file, still stuck, is told at once; "Konec" ends
#   the program while the read is still stuck;
# - reads at 0.5 s per 128 KiB, with item 0's first photograph 1.5 MB (12 s to read): it comes
#   later, without a box;
# - the folder's listing never comes: kvetlor FOLDER says after 5 s that it does not answer and
#   ends with 2; the status of obr/ never comes: started there, one box says so after 5 s, then
#   the start window.
# Skipped (exit 77) where FUSE cannot be used.
# Usage: stalled-folder.sh KVETLOR MAKE_PICTURES BREAK_FILE SELECTION GRAB STALLFS
set -euo pipefail

if [[ -z ${KVETLOR_STALLED_TIMED:-} ]]; then
    export KVETLOR_STALLED_TIMED=1
    exec timeout 200 "$0" "$@"
fi

kvetlor=$(realpath "$1") make_pictures=$(realpath "$2") break_file=$(realpath "$3")
selection=$(realpath "$4") grab=$(realpath "$5")
export STALLFS=${6:-}
here=$(dirname "$(realpath "$0")")

# shellcheck source=tests/e2e/display.sh
source "$here/../e2e/display.sh"
# shellcheck source=tests/stallfs/stallfs.sh
source "$here/../stallfs/stallfs.sh"
begin_session --runtime
# The mounts go before the scratch folder that holds them.
trap 'stallfs_unmount_all; end_session' EXIT

folder=$work/pictures
"$make_pictures" "$folder"
stalled=$work/stalled
if ! stallfs_mount "$folder" "$stalled" --stall=obr/0/0.jpg 2>"$work/why"; then
    echo "SKIP: $(cat "$work/why")"
    exit 77
fi
start_display "$work"

settle() { sleep 0.4; }

(cd "$stalled" && exec "$kvetlor") >>"$work/kvetlor.log" 2>&1 &
program=$!
pids+=("$program")

wait_for "Start page" && [[ -z $(window kvetlor) ]] &&
    pass "the start window comes while a photograph's read is stalled" ||
    fail "no start window before the stalled read was given up"
key Return
wait_for Kvetlor && [[ -z $(window kvetlor) ]] &&
    pass "OK shows the quiz window while the read is still stalled" ||
    fail "no quiz window while the read was stalled"

shown=()
wait_for kvetlor && read_box "$(window kvetlor)"
[[ ${shown[0]:-} == "Soubor \"$stalled/obr/0/0.jpg\" neodpovídá." ]] &&
    pass "after 5 s one box says the photograph's file does not answer" ||
    fail "no box for the stalled read, or another text: ${shown[0]:-none}"

# The round by Enter alone, each box read and closed first; the round's end loads item 0 again.
for _ in $(seq 120); do
    box=$(window kvetlor)
    if [[ -n $box ]]; then
        read_box "$box"
    elif [[ -n $(window Kvetlor) ]]; then
        key Return
    elif [[ -n $(window "Start page") ]]; then
        break
    fi
    settle
done
sleep 1
while [[ -n $(window kvetlor) ]]; do read_box "$(window kvetlor)"; done
[[ -n $(window "Start page") && -z $(window Kvetlor) ]] &&
    pass "the round was played to the result panel" ||
    fail "the round did not reach the result panel"
expected=(
    "Soubor \"$stalled/obr/0/0.jpg\" neodpovídá."
    "Soubor \"$stalled/obr/0/0.jpg\" neodpovídá."
)
[[ "${shown[*]}" == "${expected[*]}" ]] &&
    pass "one box at question 1 and one when the round's end loads item 0 again, no other" ||
    fail "the boxes said: $(printf '[%s] ' "${shown[@]}")"

# "Konec" while the read is still stuck: nothing waits for it.
key Tab
key Return
ended
[[ $rc == 0 ]] && pass "Konec ends the program with 0 while reads are stuck" ||
    fail "Konec with stuck reads: $rc"
[[ $rc == running ]] && kill -9 "$program"
stallfs_unmount "$stalled"

# A slow share: item 0's first photograph padded to 1.5 MB, about 12 s to read.
"$break_file" padded "$folder/obr/0/0.jpg"
slow=$work/slow
stallfs_mount "$folder" "$slow" --slow-all || fail "the slow mount failed"
(cd "$slow" && exec "$kvetlor") >>"$work/kvetlor.log" 2>&1 &
program=$!
pids+=("$program")
wait_for "Start page" || fail "no start window on the slow share"
key Return
wait_for Kvetlor || fail "no quiz window on the slow share"
# Image1's place in the window: GroupBox1 at (8, 16), Image1 at (11, 16) in it, 335 × 529.
read -r x y < <(xwininfo -id "$(window Kvetlor)" |
    awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}')
area=($((x + 19)) $((y + 32)) 335 529)
"$grab" "$work/before.png" "${area[@]}"
came=
for _ in $(seq 60); do
    sleep 0.5
    [[ -z $(window kvetlor) ]] || break
    "$grab" "$work/now.png" "${area[@]}"
    cmp -s "$work/before.png" "$work/now.png" || { came=yes; break; }
done
[[ -n $came && -z $(window kvetlor) ]] &&
    pass "on the slow share the large photograph comes later, without a box" ||
    fail "the slow photograph did not come (box: $(window kvetlor))"
wait_active Kvetlor || fail "the quiz window never took the focus on the slow share"
key alt+F4
ended
[[ $rc == 0 ]] && pass "the quiz window closes with 0 on the slow share" || fail "closing: $rc"
[[ $rc == running ]] && kill -9 "$program"

stallfs_unmount "$slow"

unlisted=$work/unlisted
stallfs_mount "$folder" "$unlisted" --stall=opendir:. || fail "the unlisted mount failed"
rc=0
timeout 30 "$kvetlor" "$unlisted" >"$work/unlisted.log" 2>&1 || rc=$?
[[ $rc == 2 ]] && grep -q "^kvetlor: Složka „$unlisted“ neodpovídá. " "$work/unlisted.log" &&
    pass "kvetlor FOLDER whose listing stalls ends with 2: the folder does not answer" ||
    fail "kvetlor FOLDER whose listing stalls: $rc $(cat "$work/unlisted.log")"
stallfs_unmount "$unlisted"

silent=$work/silent
stallfs_mount "$folder" "$silent" --stall=getattr:obr || fail "the silent mount failed"
# Without LeakSanitizer's check at exit in a sanitizer build: it stops every thread first, and
# the thread whose look at obr/ the mount keeps waiting never stops, so the check would hang
# the exit that this test watches. Every other run here keeps the check.
(cd "$silent" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" exec "$kvetlor") \
    >>"$work/kvetlor.log" 2>&1 &
program=$!
pids+=("$program")
shown=()
wait_for kvetlor && read_box "$(window kvetlor)"
[[ ${shown[0]:-} == "Složka „$silent/obr“ neodpovídá, proto kvíz poběží bez fotografií." ]] &&
    pass "started where obr/ does not answer, one box says so" ||
    fail "no box for the silent obr/, or another text: ${shown[0]:-none}"
wait_for "Start page" && [[ -z $(window kvetlor) ]] &&
    pass "then the start window, without a box per photograph" ||
    fail "no start window after the silent obr/"
wait_active "Start page" || fail "the start window never took the focus"
key alt+F4
ended
[[ $rc == 0 ]] || fail "closing after the silent obr/: $rc"
[[ $rc == running ]] && kill -9 "$program"

echo "$failures failed"
((failures == 0))
