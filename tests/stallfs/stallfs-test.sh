#!/usr/bin/env bash
# The shell helpers of kvetlor_stallfs: a mount mirrors its folder, a stalled read waits, and
# unmounting lets the waiting reader go with an error and leaves nothing mounted.
# Usage: stallfs-test.sh KVETLOR_STALLFS. Exit 77 (skipped) where FUSE cannot be used here.
set -euo pipefail
STALLFS=$1
# shellcheck source=tests/stallfs/stallfs.sh
source "$(dirname "$(realpath "$0")")/stallfs.sh"

work=$(realpath "$(mktemp -d)")
trap 'stallfs_unmount_all; rmdir "$work/mnt" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/src"
head -c 200000 /dev/urandom >"$work/src/plain.jpg"
cp "$work/src/plain.jpg" "$work/src/stalled.jpg"

if ! stallfs_mount "$work/src" "$work/mnt" --stall=stalled.jpg 2>"$work/why"; then
    echo "SKIP: $(cat "$work/why")"
    exit 77
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmp -s "$work/src/plain.jpg" "$work/mnt/plain.jpg" || fail "the plain file reads back changed"
cat "$work/mnt/stalled.jpg" >/dev/null 2>&1 &
reader=$!
sleep 1
kill -0 "$reader" 2>/dev/null || fail "the stalled read returned within 1 s"

stallfs_unmount "$work/mnt"
# A reader still waiting after the unmount would hang here, until ctest's timeout.
if wait "$reader"; then fail "the stalled read succeeded"; fi
if mountpoint -q "$work/mnt"; then fail "still mounted"; fi
# Twice is harmless.
stallfs_unmount "$work/mnt"

((failures == 0)) && echo "ok: stallfs helpers"
exit $((failures > 0))
