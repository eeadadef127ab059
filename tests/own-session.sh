#!/usr/bin/env bash
# Runs a command in a desktop session of its own: a home, a runtime folder (mode 700) and XDG
# folders inside FOLDER, and a D-Bus session bus that ends with it. Neither the developer's
# session nor another copy of the suite beside it then reaches the program, nor the program them:
# no display, bus, accessibility bus, cache or settings of theirs.
# Usage: own-session.sh FOLDER COMMAND [ARG...]; exits with the command's code.
set -euo pipefail
home=$1/home runtime=$1/runtime
shift
mkdir -p "$home"
mkdir -p "$runtime"
chmod 700 "$runtime"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS SESSION_MANAGER \
    XAUTHORITY XDG_SESSION_ID XDG_SESSION_TYPE
export HOME=$home XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$home/.config \
    XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache XDG_STATE_HOME=$home/.local/state
exec dbus-run-session -- "$@"
