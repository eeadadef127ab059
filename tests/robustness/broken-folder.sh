#!/usr/bin/env bash
# pass only prints, so "check && pass || fail" is an if-then-else here.
# shellcheck disable=SC2015
# The real program under Xvfb and openbox on a picture folder with every kind of bad file: it
# starts, shows one error box per fault with its text, a whole round can be played, and it ends
# with exit code 0.
# Usage: broken-folder.sh KVETLOR MAKE_PICTURES BREAK_FILE SELECTION OUTPUT_FOLDER
#
# The boxes' texts are read the way a user would copy them: a triple click on the message selects
# it, and SELECTION prints the X selection. Every wait is bounded.
set -euo pipefail

if [[ -z ${KVETLOR_BROKEN_TIMED:-} ]]; then
    export KVETLOR_BROKEN_TIMED=1
    exec timeout 200 "$0" "$@"
fi

kvetlor=$(realpath "$1") make_pictures=$(realpath "$2") break_file=$(realpath "$3")
selection=$(realpath "$4") out=$(realpath "$5")
mkdir -p "$out"

# shellcheck source=tests/e2e/display.sh
source "$(dirname "$(realpath "$0")")/../e2e/display.sh"
begin_session --runtime
start_display "$work"

# A sound folder, then one fault per file. Item 0 stays sound, so the round has its 18 questions.
folder=$work/pictures
"$make_pictures" "$folder"
rm "$folder/obr/0/4.jpg"
printf 'no photograph here\n' >"$folder/obr/0/6.jpg"
: >"$folder/obr/0/11.jpg"
"$break_file" cut-scan "$folder/obr/2/12.jpg"
"$break_file" cut-headers "$folder/obr/2/13.jpg"
rm "$folder/obr/2/14.jpg" && mkdir "$folder/obr/2/14.jpg"
rm "$folder/obr/2/15.jpg" && mkfifo "$folder/obr/2/15.jpg"
"$break_file" huge-header "$folder/obr/2/16.jpg"

# The system's text for the errno named ENAME, in the user's language as the program shows it:
# taken from the locale settings the program starts with, C where they name no locale there is.
system_message() {
    python3 -c '
import errno, locale, os, sys
try:
    locale.setlocale(locale.LC_ALL, "")
except locale.Error:
    pass
print(os.strerror(getattr(errno, sys.argv[1])))' "$1"
}

# What the boxes must say, in any order: the file cut in its image data shows without a box.
expected=(
    "Cannot open file \"$folder/obr/0/4.jpg\". $(system_message ENOENT)."
    "JPEG error #53."
    "JPEG error #42."
    "JPEG error #51."
    "Cannot open file \"$folder/obr/2/14.jpg\". $(system_message EISDIR)."
    "Cannot open file \"$folder/obr/2/15.jpg\". $(system_message EOPNOTSUPP)."
    "JPEG error #41."
)

key() { xdotool key --clearmodifiers "$@"; }
# Lets the program handle the last key: the loads, the first paint and any box it brings, which
# comes from the workers a moment after the key. Returns as soon as a box shows, else after
# KVETLOR_SETTLE_TENTHS tenths of a second at least (more in a sanitizer build, which is slower).
settle() {
    local i
    for ((i = 0; i < ${KVETLOR_SETTLE_TENTHS:-4}; i++)); do
        [[ -n $(window kvetlor) ]] && return 0
        sleep 0.1
    done
}

shown=()

(cd "$folder" && exec "$kvetlor") >>"$work/kvetlor.log" 2>&1 &
program=$!

wait_for "Start page" && pass "the program starts on the broken folder" ||
    fail "no start window"
[[ -z $(window kvetlor) ]] && pass "no error box at start: item 0 is sound" ||
    fail "an error box at start"
key Return
wait_for Kvetlor && pass "OK shows the quiz window" || fail "no quiz window after OK"
settle

# The round by Enter alone: every answer empty, so each question is a correction and NEXT; a box
# that comes up is read and closed first.
presses=0
for _ in $(seq 120); do
    box=$(window kvetlor)
    if [[ -n $box ]]; then
        read_box "$box"
        settle
    elif [[ -n $(window Kvetlor) ]]; then
        key Return
        presses=$((presses + 1))
        settle
    elif [[ -n $(window "Start page") ]]; then
        break
    else
        sleep 0.1
    fi
done
if [[ -n $(window "Start page") && -z $(window Kvetlor) ]]; then
    pass "the round was played to the result panel ($presses presses, ${#shown[@]} boxes)"
else
    fail "the round did not reach the result panel"
fi

# Each expected text exactly once, and nothing else.
missing=0
for text in "${expected[@]}"; do
    found=-1
    for i in "${!shown[@]}"; do
        [[ ${shown[$i]} == "$text" ]] && { found=$i; break; }
    done
    if ((found < 0)); then
        fail "no box said: $text"
        missing=1
    else
        unset "shown[$found]"
    fi
done
((missing == 0)) && pass "every fault was reported once, in a box titled kvetlor, with its text"
for text in "${shown[@]}"; do fail "unexpected box: $text"; done

# "Konec": the focus is on the window after the panel change, so Tab reaches Konec first.
key Tab
key Return
ended
if [[ $rc == 0 ]]; then
    pass "Konec ends the program with 0"
else
    fail "Konec: $rc"
    [[ $rc == running ]] && kill "$program"
fi

echo "$failures failed"
((failures == 0))
