#!/usr/bin/env bash
# pass only prints, so "check && pass || fail" is an if-then-else here.
# shellcheck disable=SC2015
# The installed menu entry's action "Vlastní fotografie…", started as a launcher starts it: its
# Exec line with BIN_DIR first on PATH, in the entry's Path=, under Xvfb and openbox. Cancelling
# the chooser ends with 0; a refused folder shows a box and the chooser again; the good folder
# starts the quiz. Usage: desktop-action.sh DESKTOP_FILE BIN_DIR GOOD_FOLDER
set -euo pipefail

if [[ -z ${KVETLOR_E2E_TIMED:-} ]]; then
    export KVETLOR_E2E_TIMED=1
    exec timeout 120 "$0" "$@"
fi

desktop=$(realpath "$1") bin=$(realpath "$2") good=$(realpath "$3")
chooser="Vyberte složku s vlastními fotografiemi"

# shellcheck source=display.sh
source "$(dirname "$(realpath "$0")")/display.sh"
begin_session --runtime
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"

desktop-file-validate "$desktop" && pass "the entry validates" || fail "desktop-file-validate"
grep -q '^MimeType=' "$desktop" && fail "the entry registers for file types" ||
    pass "no MimeType: never the way folders open"
[[ $(sed -n 's/^Actions=//p' "$desktop") == "own-photographs;" ]] || fail "Actions= lists no own-photographs"
# The action's group, up to the next group.
action=$(sed -n '/^\[Desktop Action own-photographs\]$/,/^\[/p' "$desktop")
[[ $(sed -n 's/^Name=//p' <<<"$action") == "Vlastní fotografie…" ]] &&
    pass "the action is called Vlastní fotografie…" || fail "action name: $action"
exec_line=$(sed -n 's/^Exec=//p' <<<"$action")
[[ $exec_line == "kvetlor --choose-folder" ]] || fail "action Exec=$exec_line"
path=$(sed -n '0,/^\[Desktop Action/s/^Path=//p' "$desktop")

start_display "$work"
launch_action() {
    # The Exec line split into words as the launcher does; it holds no quoting.
    read -r -a words <<<"$exec_line"
    (cd "${path:-$HOME}" && PATH=$bin:$PATH exec "${words[@]}") >>"$work/kvetlor.log" 2>&1 &
    program=$!
}
# Types folder $1 into the chooser's name field and accepts it.
choose() {
    wait_for "$chooser" || { fail "no chooser"; return; }
    xdotool windowactivate --sync "$(window "$chooser")" 2>/dev/null || true
    key ctrl+a
    xdotool type --delay 20 "$1"
    key Return
}

launch_action
wait_for "$chooser" && pass "the action opens the folder chooser" || fail "no folder chooser"
key Escape
ended
[[ $rc == 0 ]] && pass "cancelling the chooser ends with 0" || fail "cancelling: $rc"

mkdir "$work/empty"
launch_action
choose "$work/empty"
wait_for kvetlor && pass "a refused folder is explained in a box" || fail "no box for the refused folder"
key Return
choose "$good"
wait_for "Start page" && pass "the good folder starts the quiz" || fail "no start window after the good folder"
[[ -z $(window kvetlor) ]] || fail "an error box on the good folder"
wait_active "Start page" || fail "the start window never took the focus"
key alt+F4
ended
[[ $rc == 0 ]] || fail "closing: $rc"

[[ $rc == running ]] && kill "$program"
echo "$failures failed"
((failures == 0))
