#!/usr/bin/env bash
# pass only prints, so "check && pass || fail" is an if-then-else here.
# shellcheck disable=SC2015
# What window-test.sh forgives and what it never does, on stand-ins for the program started the
# way the end-to-end scripts start it (display.sh, its output in $work/kvetlor.log): a crash, a
# sanitizer report far above the log's end, "terminate called" in a run that passed, and the
# harness's own trouble before and after the program ran. Usage: window-test-check.sh
set -uo pipefail
here=$(dirname "$(realpath "$0")")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The stand-in session: an X display under openbox, then PROGRAM (a shell snippet) started as the
# scripts start the program, and "FAIL" unless it ends with 0. With "trouble" the harness fails
# first, the first time only, before (or, with "trouble-after", after) the program runs.
cat >"$scratch/session.sh" <<'EOF'
#!/usr/bin/env bash
set -uo pipefail
source "$1/e2e/display.sh"
mode=$2 snippet=$3 marker=$4
begin_session --runtime
start_display "$work"
if [[ $mode == trouble && ! -e $marker ]]; then
    touch "$marker"
    harness_trouble "a stand-in's display went away"
fi
bash -c "$snippet" >"$work/kvetlor.log" 2>&1 &
program=$!
ended
if [[ $mode == trouble-after && ! -e $marker ]]; then
    touch "$marker"
    harness_trouble "a stand-in's display went away late"
fi
[[ $rc == 0 ]] && pass "the stand-in ended with 0" || fail "the stand-in ended with $rc"
exit $((failures > 0))
EOF
chmod +x "$scratch/session.sh"

# A report as AddressSanitizer prints it, its headline and 60 lines of stack, then 250 lines
# more of the program's output, as when its threads go on writing: far above the log's end.
asan='echo "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010"
for i in $(seq 60); do echo "    #$i 0x4005d0 in frame$i"; done
echo "SUMMARY: AddressSanitizer: heap-use-after-free (kvetlor+0x4005d0)"
for i in $(seq 250); do echo "a later line $i"; done; exit 1'

# case NAME MODE SNIPPET WANT_RC RETRIED SHOWN: runs the stand-in through window-test.sh; expects
# exit code 0 or not (WANT_RC "0" or "!0"), a second attempt or none, and SHOWN (a grep pattern)
# in what it printed.
case_() {
    local name=$1 mode=$2 snippet=$3 want=$4 retried=$5 shown=$6 rc=0 out
    out=$scratch/$name.out
    KVETLOR_TEST_NAME=$name KVETLOR_TEST_REPORTS=$scratch/reports \
        "$here/window-test.sh" "$scratch/session.sh" "$here" "$mode" "$snippet" \
        "$scratch/$name.marker" >"$out" 2>&1 || rc=$?
    if [[ $want == 0 ]]; then ((rc == 0)); else ((rc != 0)); fi &&
        pass "$name: exit code $rc" || fail "$name: exit code $rc, not $want"
    if [[ $retried == retried ]]; then
        grep -q 'a second attempt follows' "$out" && [[ -s $scratch/reports/$name.retry ]] &&
            pass "$name: tried again, with a note" || fail "$name: not tried again"
    else
        ! grep -q 'a second attempt follows' "$out" && [[ ! -e $scratch/reports/$name.retry ]] &&
            pass "$name: never tried again" || fail "$name: tried again"
    fi
    grep -qE -- "$shown" "$out" && pass "$name: shows /$shown/" ||
        { fail "$name: does not show /$shown/"; sed 's/^/    /' "$out"; }
}

case_ crash once 'kill -SEGV $$' '!0' once 'died of signal 11'
case_ asan once "$asan" '!0' once '^==4242==ERROR: AddressSanitizer: heap-use-after-free'
case_ terminate once 'echo "terminate called after throwing an instance of std::bad_alloc"' \
    '!0' once 'a fault in the program'
case_ trouble trouble 'exit 0' 0 retried 'display went away'
case_ trouble-after trouble-after 'exit 0' '!0' once "FAIL: a stand-in's display went away late"
case_ trouble-then-asan trouble "$asan" '!0' retried 'SUMMARY: AddressSanitizer'
[[ $(grep -c '^==4242==ERROR' "$scratch/reports/asan.failed" 2>/dev/null) == 1 ]] &&
    pass "the sanitizer report is in the note for the CI summary" ||
    fail "no sanitizer report in $scratch/reports/asan.failed"

echo "$failures failed"
exit $((failures > 0))
