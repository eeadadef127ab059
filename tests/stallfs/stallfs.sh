# shellcheck shell=bash
# Sourced by the end-to-end scripts: mounts kvetlor_stallfs, the tests' FUSE mirror of a folder
# whose reads stall (--stall=REL) or crawl (--slow=REL, --slow-all), and unmounts it, never
# hanging. Call both in the script's own shell, not in $(...) or a pipeline: the daemon is a child
# of the shell that mounts, and ends with it.
#
#   STALLFS=/path/to/kvetlor_stallfs
#   trap 'stallfs_unmount_all; rm -rf "$work"' EXIT     # unmount before removing anything
#   stallfs_mount "$folder" "$work/mnt" --stall=obr/0/0.jpg 2>"$work/why" ||
#       { echo "SKIP: $(cat "$work/why")"; exit 77; }
#   ... "$work/mnt/obr/0/0.jpg" ...
#   stallfs_unmount "$work/mnt"

declare -gA stallfs_pids=() # mount point → daemon

# The mount point's full path, found without looking into the mount itself (which may be dead).
stallfs_place() { echo "$(realpath -m "$(dirname "$1")")/$(basename "$1")"; }

# stallfs_mount SOURCE MOUNTPOINT [ARGS...]: mounts and waits (10 s at most) until it serves.
# Returns 1 with the reason on stderr where it cannot: the program not built, no /dev/fuse, no
# fusermount3, or the mount refused.
stallfs_mount() {
    local source=$1 mnt
    mnt=$(stallfs_place "$2")
    shift 2
    if [[ -z ${STALLFS:-} || ! -x $STALLFS ]]; then
        echo "no kvetlor_stallfs at '${STALLFS:-}' (built only where pkg-config finds fuse3)" >&2
        return 1
    fi
    if ! { : <>/dev/fuse; } 2>/dev/null; then
        echo "no FUSE here: /dev/fuse cannot be opened" >&2
        return 1
    fi
    if ! command -v fusermount3 >/dev/null; then
        echo "no fusermount3 on PATH (package fuse3)" >&2
        return 1
    fi
    mkdir -p "$mnt"
    local said log
    said=$(mktemp) log=$(mktemp)
    "$STALLFS" "$source" "$mnt" "$@" <"/dev/null" >"$said" 2>"$log" &
    stallfs_pids[$mnt]=$!
    local i
    for ((i = 0; i < 100; i++)); do
        if grep -qx mounted "$said"; then
            rm -f "$said" "$log"
            return 0
        fi
        kill -0 "${stallfs_pids[$mnt]}" 2>/dev/null || break
        sleep 0.1
    done
    echo "kvetlor_stallfs could not mount $mnt: $(cat "$log")" >&2
    rm -f "$said" "$log"
    stallfs_unmount "$mnt"
    return 1
}

# stallfs_unmount MOUNTPOINT: kills the daemon, which fails every read still waiting on it, and
# detaches the mount. Safe to call twice, or for a mount that never came up.
stallfs_unmount() {
    local mnt pid
    mnt=$(stallfs_place "$1")
    pid=${stallfs_pids[$mnt]:-}
    if [[ -n $pid ]]; then
        kill -9 "$pid" 2>/dev/null || true
        { wait "$pid"; } 2>/dev/null || true
        unset "stallfs_pids[$mnt]"
    fi
    fusermount3 -u -z "$mnt" 2>/dev/null || true
}

# Every mount this shell made: for the EXIT trap.
stallfs_unmount_all() {
    local mnt
    for mnt in "${!stallfs_pids[@]}"; do stallfs_unmount "$mnt"; done
}
