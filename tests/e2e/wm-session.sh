#!/usr/bin/env bash
# Runs a command on an X display of its own under openbox, where windows have real frames and a
# window manager places, maximises and activates them. Usage: wm-session.sh COMMAND [ARGUMENTS...];
# exits with the command's code. Bounded in time.
set -euo pipefail

if [[ -z ${KVETLOR_WM_SESSION:-} ]]; then
    export KVETLOR_WM_SESSION=1
    exec timeout 200 "$0" "$@"
fi

# shellcheck source=display.sh
source "$(dirname "$(realpath "$0")")/display.sh"
begin_session --runtime
start_display "$work"
export QT_QPA_PLATFORM=xcb
"$@"
