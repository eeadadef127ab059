# Checks shared by the install and package tests. Sourced.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# check_tree ROOT APP_ID BUILD: ROOT is an installed prefix (PREFIX or DESTDIR/usr).
check_tree() {
    local root=$1 app_id=$2 build=$3 f
    for f in bin/kvetlor \
        "share/applications/$app_id.desktop" \
        "share/metainfo/$app_id.metainfo.xml" \
        "share/icons/hicolor/32x32/apps/$app_id.png" \
        "share/icons/hicolor/scalable/apps/$app_id.svg" \
        share/doc/kvetlor/LICENSE \
        share/doc/kvetlor/pro-ucitele.md; do
        [[ -f $root/$f ]] || fail "$f is not installed under $root"
    done
    [[ -x $root/bin/kvetlor ]] || fail "bin/kvetlor is not executable"
    file -b "$root/share/icons/hicolor/32x32/apps/$app_id.png" | grep -q '^PNG image data, 32 x 32' ||
        fail "the 32x32 icon is not a 32 x 32 PNG: $(file -b "$root/share/icons/hicolor/32x32/apps/$app_id.png")"
    file -b "$root/share/icons/hicolor/scalable/apps/$app_id.svg" | grep -q '^SVG Scalable Vector Graphics image' ||
        fail "the scalable icon is not an SVG image"
    [[ $(sed -n 's/^Icon=//p' "$root/share/applications/$app_id.desktop") == "$app_id" ]] ||
        fail "the menu entry does not name the installed icon $app_id"
    # The sample set exactly as the build made it, and nothing of the build tree beside it.
    diff -r "$build/samples/obr" "$root/share/kvetlor/samples/obr" >/dev/null ||
        fail "the installed sample set differs from $build/samples/obr"
    [[ $(ls "$root/share/kvetlor/samples") == obr ]] ||
        fail "share/kvetlor/samples holds more than obr: $(ls "$root/share/kvetlor/samples")"
}

# check_desktop_path FILE DIR: the menu entry starts the program in DIR, which exists.
check_desktop_path() {
    local desktop=$1 dir=$2 path
    path=$(sed -n 's/^Path=//p' "$desktop")
    [[ $path == "$dir" ]] || fail "$desktop has Path=$path, want $dir"
    desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
}
