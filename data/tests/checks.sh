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
        "share/icons/hicolor/scalable/apps/$app_id.svg" \
        share/doc/kvetlor/copyright \
        share/doc/kvetlor/pro-ucitele.md share/doc/kvetlor/screenshots/review.png \
        share/man/man1/kvetlor.1.gz share/man/cs/man1/kvetlor.1.gz; do
        [[ -f $root/$f ]] || fail "$f is not installed under $root"
    done
    [[ -x $root/bin/kvetlor ]] || fail "bin/kvetlor is not executable"
    local size png
    for size in 16 22 24 32 48 64 128 256; do
        png=$root/share/icons/hicolor/${size}x$size/apps/$app_id.png
        [[ -f $png ]] || fail "no $size px icon: $png"
        file -b "$png" | grep -q "^PNG image data, $size x $size," ||
            fail "the ${size}x$size icon is not a $size x $size PNG: $(file -b "$png")"
    done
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

# check_man_pages ROOT: both manual pages render without a warning from man or groff, in their
# language, with every section a user looks for.
check_man_pages() {
    local root=$1 page text warnings lang sections
    for lang in en cs; do
        if [[ $lang == en ]]; then
            page=$root/share/man/man1/kvetlor.1.gz
            sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "PICTURE FOLDER" KEYS "EXIT STATUS")
        else
            page=$root/share/man/cs/man1/kvetlor.1.gz
            sections=(JMÉNO POUŽITÍ POPIS VOLBY "SLOŽKA S FOTOGRAFIEMI" KLÁVESY "NÁVRATOVÝ KÓD")
        fi
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "man -l $page warns: $warnings"
        text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
        for section in "${sections[@]}"; do
            grep -qx "$section" <<<"$text" || fail "$page has no section $section"
        done
        for option in --choose-folder --help --version; do
            grep -q -- "$option" <<<"$text" || fail "$page does not name $option"
        done
        grep -q 'obr/2/N.jpg' <<<"$text" || fail "$page does not show the picture folders"
    done
}

# check_desktop_path FILE DIR: the menu entry starts the program in DIR, which exists.
check_desktop_path() {
    local desktop=$1 dir=$2 path
    path=$(sed -n 's/^Path=//p' "$desktop")
    [[ $path == "$dir" ]] || fail "$desktop has Path=$path, want $dir"
    desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
}

# in_own_session FOLDER COMMAND [ARG...]: runs COMMAND in a desktop session of its own, inside
# FOLDER (tests/own-session.sh).
in_own_session() {
    "$(dirname "${BASH_SOURCE[0]}")/../../tests/own-session.sh" "$@"
}
