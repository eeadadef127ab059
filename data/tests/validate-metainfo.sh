#!/usr/bin/env bash
# Validates a metainfo file pedantically: every remark fails it, infos and pedantic ones too.
# AppStream before 1.0 (Debian 12 has 0.16) does not know the <developer id=...> element yet
# and calls it an unknown tag; for those versions that one remark is let through.
set -euo pipefail
# The remarks and the version are read below in the tool's English; what it validates does not
# depend on its language.
export LC_ALL=C.UTF-8 LANGUAGE=
file=$1
out=$(appstreamcli validate --no-net --pedantic --explain "$file" 2>&1) || {
    echo "$out"
    exit 1
}
echo "$out"
remarks=$(grep -E '^(E|W|I|P): ' <<<"$out" || true)
if [[ $(appstreamcli --version) == "AppStream version: 0."* ]]; then
    remarks=$(grep -Ev '^I: [^ ]+: unknown-tag developer$' <<<"$remarks" || true)
fi
if [[ -n $remarks ]]; then
    echo "FAIL: $remarks" >&2
    exit 1
fi
