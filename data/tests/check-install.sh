#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and checks that the desktop finds everything:
# the program, its menu entry pointing at the installed sample set and its action starting the
# folder chooser, metainfo, icons.
set -euo pipefail
build=$1 app_id=$2 scratch=$3
here=$(dirname "$0")
# shellcheck source=checks.sh
source "$here/checks.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    fail "cmake --install failed: $(cat "$scratch/install.log")"

check_tree "$prefix" "$app_id" "$build"
check_man_pages "$prefix"
check_desktop_path "$prefix/share/applications/$app_id.desktop" "$prefix/share/kvetlor/samples"

# The menu entry's action "Vlastní fotografie…" as a launcher starts it: the folder chooser.
in_own_session "$scratch/session" "$here/../../tests/e2e/desktop-action.sh" \
    "$prefix/share/applications/$app_id.desktop" "$prefix/bin" "$prefix/share/kvetlor/samples" ||
    fail "the menu entry's action"

# The whole tree: the metainfo, its desktop entry and the icon it names must agree.
appstreamcli validate-tree --no-net --pedantic "$prefix" || fail "appstreamcli validate-tree"
echo "install into $prefix: ok"
