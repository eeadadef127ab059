#!/usr/bin/env bash
# Runs a test that drives real windows, and once more when that fails, as Qt's own CI does with
# its window tests: on a machine busy with other tests, a window manager or X server now and then
# takes longer than any wait allows, while a fault in the program fails both attempts. The first
# attempt's output stays in the log, and in $KVETLOR_FIRST_ATTEMPTS/$KVETLOR_TEST_NAME.log when
# those are set (ctest shows no output of a test that passed), so a failure that went away is
# still seen. A sanitizer's report is a fault whatever the timing, and is never tried again.
# KVETLOR_ONE_TRY=1 turns the second attempt off, for chasing a failure that comes and goes.
# Usage: second-try.sh COMMAND [ARG...]
set -uo pipefail

first=$(mktemp)
trap 'rm -f "$first"' EXIT
# Where a failed first attempt is kept; what an earlier run of this test left there is not this
# run's.
kept=
if [[ -n ${KVETLOR_FIRST_ATTEMPTS:-} && -n ${KVETLOR_TEST_NAME:-} ]]; then
    kept=$KVETLOR_FIRST_ATTEMPTS/$KVETLOR_TEST_NAME.log
    rm -f "$kept"
fi
"$@" 2>&1 | tee "$first"
rc=${PIPESTATUS[0]}
# 77: skipped, as ctest is told for the tests that need something the machine lacks.
if ((rc == 0 || rc == 77)) || [[ -n ${KVETLOR_ONE_TRY:-} ]] ||
    grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|WARNING: ThreadSanitizer' "$first"; then
    exit "$rc"
fi
echo "=== second-try: the first attempt failed with exit code $rc; the second follows"
if [[ -n $kept ]]; then
    mkdir -p "$KVETLOR_FIRST_ATTEMPTS"
    cp "$first" "$kept"
fi
"$@"
rc=$?
echo "=== second-try: the second attempt ended with exit code $rc"
exit "$rc"
