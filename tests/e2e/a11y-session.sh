#!/usr/bin/env bash
# Runs a command as a screen reader's session would see it: its own X display and window
# manager, a private D-Bus session with the AT-SPI accessibility bus, Qt's bridge to it on.
# Usage: a11y-session.sh COMMAND [ARGUMENTS...]; exits with the command's code. Bounded in time.
set -euo pipefail

# The session's daemons put their sockets in XDG_RUNTIME_DIR (else in one folder under $HOME
# that parallel runs would share), so each run gets its own before the session starts.
if [[ -z ${KVETLOR_A11Y_SESSION:-} ]]; then
    export KVETLOR_A11Y_SESSION=1
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    rc=0
    timeout 200 dbus-run-session -- "$0" "$@" || rc=$?
    rm -rf "$XDG_RUNTIME_DIR"
    exit "$rc"
fi

here=$(dirname "$(realpath "$0")")
# shellcheck source=display.sh
source "$here/display.sh"
begin_session
start_display "$work"

# The accessibility bus starts on the first request for its address, and its registry on the
# first call to it. Both are started here, before anyone looks for them: a client that finds no
# registry in time aborts. On a busy machine that takes a few tries.
bus=
for _ in $(seq 20); do
    bus=$(timeout 10 dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ') && [[ -n $bus ]] && break
    sleep 0.5
done
[[ -n $bus ]] || harness_trouble "no AT-SPI bus"
registry=
for _ in $(seq 20); do
    timeout 10 dbus-send --bus="$bus" --print-reply --dest=org.a11y.atspi.Registry \
        /org/a11y/atspi/registry org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 &&
        registry=up && break
    sleep 0.5
done
[[ -n $registry ]] || harness_trouble "no AT-SPI registry on $bus"

# Qt talks to the bus only when a screen reader is said to run, unless told always to.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
"$@"
