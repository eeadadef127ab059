#!/usr/bin/env bash
# Runs a test that drives real windows, in a session of its own (own-session.sh: its own HOME,
# XDG folders and D-Bus session bus, and a TMPDIR) (the display is the test's own through display.sh), so that two
# copies of the suite on one machine, or the developer's own desktop, never meet it.
#
# A second attempt is made only when the harness says that the environment failed before the
# program was tested: the harness exits with HARNESS_TROUBLE after a line "HARNESS: reason".
# Never after the program died of a signal, left a core, printed a sanitizer report,
# "terminate called" or a Qt fatal message, nor after any failed check of it: those are faults,
# and a fault that shows in one run of three must turn CI red.
#
# When the test fails, what the programs printed is shown: every sanitizer report, each
# "terminate called" and Qt fatal message with what follows it, and the last 200 lines of each
# log. A second attempt and a failure each leave a note in $KVETLOR_TEST_REPORTS (when it and
# $KVETLOR_TEST_NAME are set), which .ci/run lists in its summary.
# Usage: window-test.sh [--once] COMMAND [ARG...]; --once: never a second attempt (for a test
# with no harness of its own, such as the offscreen soak).
set -uo pipefail

once=
[[ ${1:-} == --once ]] && { once=1; shift; }

# The harness's own code for "the environment failed", from sysexits.h's EX_TEMPFAIL; display.sh
# exits with it.
readonly HARNESS_TROUBLE=75
# What in a program's output is a fault, whatever the test concluded.
readonly FAULT='ERROR: (Address|Leak)Sanitizer|WARNING: ThreadSanitizer|runtime error:|terminate called|^Qt fatal: |died of signal|core dumped'

here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvetlor-window-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

note=
if [[ -n ${KVETLOR_TEST_REPORTS:-} && -n ${KVETLOR_TEST_NAME:-} ]]; then
    mkdir -p "$KVETLOR_TEST_REPORTS"
    note=$KVETLOR_TEST_REPORTS/$KVETLOR_TEST_NAME
    # What an earlier run of this test left is not this run's.
    rm -f "$note".retry "$note".failed
fi

# attempt N COMMAND...: runs the command in session N; its output is in $scratch/N/output.
attempt() {
    local dir=$scratch/$1
    shift
    mkdir -p "$dir"/{tmp,logs}
    # Qt prints fatal messages bare, then aborts; marked, they can be told from the rest.
    TMPDIR=$dir/tmp KVETLOR_TEST_LOGS=$dir/logs \
        QT_MESSAGE_PATTERN='%{if-fatal}Qt fatal: %{endif}%{if-category}%{category}: %{endif}%{message}' \
        "$here/own-session.sh" "$dir" "$@" 2>&1 | tee "$dir/output"
    return "${PIPESTATUS[0]}"
}

# Every file the attempt's programs wrote their output to: the logs display.sh kept, and any
# *.log left in the attempt's TMPDIR.
program_logs() {
    find "$scratch/$1/logs" "$scratch/$1/tmp" -type f -name '*.log' ! -name 'xvfb.log' \
        2>/dev/null | sort
}

faults_in() {
    local dir=$scratch/$1
    grep -lE "$FAULT" "$dir/output" $(program_logs "$1") 2>/dev/null
    find "$dir" -type f \( -name core -o -name 'core.[0-9]*' \) 2>/dev/null
}

# What the programs of attempt $1 printed, as far as it tells why it failed.
explain_attempt() {
    local log
    while IFS= read -r log; do
        echo "=== window-test: ${log#"$scratch/$1/"}"
        # Above the last 200 lines: each sanitizer report whole, from its headline to its
        # summary, and each terminate and Qt fatal message with the lines after it.
        head -n -200 "$log" | awk '/ERROR: (Address|Leak)Sanitizer|WARNING: ThreadSanitizer/ { report = 1 }
             report { print; if (/^SUMMARY: /) { report = 0; print "" }; next }
             /runtime error:|terminate called|^Qt fatal: / { after = 6 }
             after > 0 { print; after-- }'
        echo "--- the last 200 lines:"
        tail -n 200 "$log"
    done < <(program_logs "$1")
}

attempt 1 "$@"
rc=$?
faults=$(faults_in 1)
if ((rc == 0 || rc == 77)) && [[ -z $faults ]]; then
    exit "$rc"
fi
reason=$(grep -m1 '^HARNESS: ' "$scratch/1/output")
if ((rc != HARNESS_TROUBLE)) || [[ -z $reason || -n $faults || -n $once ]]; then
    ((rc == 0 || rc == 77 || rc == HARNESS_TROUBLE)) && rc=1
    [[ -n $faults ]] && echo "=== window-test: a fault in the program's output: $(echo $faults)"
    explain_attempt 1 | tee ${note:+"$note.failed"}
    exit "$rc"
fi

echo "=== window-test: the environment failed (${reason#HARNESS: }); a second attempt follows"
[[ -n $note ]] && { echo "${reason#HARNESS: }"; cat "$scratch/1/output"; } >"$note.retry"
attempt 2 "$@"
rc=$?
faults=$(faults_in 2)
echo "=== window-test: the second attempt ended with exit code $rc"
if ((rc != 0 && rc != 77)) || [[ -n $faults ]]; then
    ((rc == 0 || rc == 77)) && rc=1
    explain_attempt 2 | tee ${note:+"$note.failed"}
fi
exit "$rc"
