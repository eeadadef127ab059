#!/usr/bin/env bash
# pass only prints, so "check && pass || fail" is an if-then-else here.
# shellcheck disable=SC2015
# The windows on small screens and at the desktop's scales, each on an X display of its own under
# openbox with a top panel as GNOME's (27 pixels): a school laptop's 1366x768 at 100, 125 and
# 150 % (Xft.dpi 96, 120, 144) and at twice the scale, and 2560x1600 at QT_SCALE_FACTOR 1.25
# and 2. The real program's windows are measured
# from outside, in the screen's pixels; FIT_TESTS (ui_screen_fit_tests) looks inside: the review,
# its enlarged view, the texts and the photographs' decoding.
# Usage: fit-screen.sh KVETLOR MAKE_PICTURES FIT_TESTS
set -euo pipefail

if [[ -z ${KVETLOR_E2E_TIMED:-} ]]; then
    export KVETLOR_E2E_TIMED=1
    exec timeout 550 "$0" "$@"
fi

kvetlor=$(realpath "$1") make_pictures=$(realpath "$2") fit_tests=$(realpath "$3")

# shellcheck source=display.sh
source "$(dirname "$(realpath "$0")")/display.sh"
begin_session --runtime
export QT_QPA_PLATFORM=xcb
"$make_pictures" "$work/pictures"

# The geometry of X window $1 as "x y w h l r t b": its client area's position and size on the
# screen, and the frame openbox draws around it.
geometry_of() {
    local x y w h
    read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF}
        /Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} /Height:/ {h = $NF}
        END {print x, y, w, h}')
    echo "$x $y $w $h $(frame_of "$1")"
}
# Whether the rectangle "x y w h" lies in the free area "$area_x $area_y $area_w $area_h".
inside_area() {
    local x y w h
    read -r x y w h <<<"$1"
    ((x >= area_x && y >= area_y && x + w <= area_x + area_w && y + h <= area_y + area_h))
}
# Whether window $1, frame included, lies on the screen's free area; says where. A window
# resized after it is shown is given a moment to settle.
on_screen() {
    local what=$1 id x y w h l r t b
    for _ in $(seq 30); do
        id=$(window "$what")
        [[ -n $id ]] || { sleep 0.1; continue; }
        read -r x y w h l r t b < <(geometry_of "$id")
        inside_area "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))" && break
        sleep 0.1
    done
    client="$w $h" outer="$((w + l + r)) $((h + t + b))"
    echo "  $what: client ${w}x${h} at $x,$y, outer $((w + l + r))x$((h + t + b)) at $((x - l)),$((y - t))"
    inside_area "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# A panel along the top of the screen, $1 pixels high, that the window manager keeps free of
# windows, as a desktop's top bar.
top_panel() {
    local id try workarea= panel
    xmessage -geometry "${screen_w}x$1+0+0" -title Panel panel 2>"$work/panel.log" &
    panel=$!
    pids+=("$panel")
    # The window manager takes the strip in its own time, slower on a loaded machine; the strut
    # is set again on each panel window shown so far, in case the first look found none mapped.
    # On a loaded machine openbox can drop the panel's first map request, leaving it unmapped
    # and unmanaged (no WM_STATE), so that no strut of it is ever read: it is asked again.
    for try in $(seq 300); do
        if ((try % 20 == 1)); then
            for id in $(xdotool search --name '^Panel$' 2>/dev/null); do
                xprop -id "$id" -f _NET_WM_STRUT_PARTIAL 32c \
                    -set _NET_WM_STRUT_PARTIAL "0,0,$1,0,0,0,0,0,0,$((screen_w - 1)),0,0" || true
                if ((try > 1)) && ! xprop -id "$id" WM_STATE 2>/dev/null | grep -q window; then
                    xdotool windowmap "$id" 2>/dev/null || true
                fi
            done
        fi
        workarea=$(xprop -root _NET_WORKAREA 2>/dev/null | sed 's/.*= //; s/,//g')
        [[ $workarea == "0 $1 "* ]] && break
        sleep 0.1
    done
    if [[ $workarea != "0 $1 "* ]]; then
        fail "the panel's strip of $1 pixels was never reserved (work area: $workarea)"
        kill -0 "$panel" 2>/dev/null || echo "  the panel ended: $(cat "$work/panel.log")"
        for id in $(xdotool search --name '^Panel$' 2>/dev/null); do
            echo "  panel window $id: $(xwininfo -id "$id" | grep -E 'Map State|geometry')"
            xprop -id "$id" _NET_WM_STRUT_PARTIAL WM_STATE | sed 's/^/    /'
        done
        explain "no strip reserved"
    fi
    read -r area_x area_y area_w area_h _ <<<"$workarea"
    echo "  free area ${area_w}x$area_h at $area_x,$area_y"
}

# Whether the size "W H" ($1) is the designer's $2 x $3 at the desktop's scale $factor: exact at
# 100 %; above it, to the rounding of the client's edges and of the frame, which openbox draws in
# whole screen pixels and Qt takes in its own.
designed_size() {
    local w h
    read -r w h <<<"$1"
    awk -v w="$w" -v h="$h" -v dw="$2" -v dh="$3" -v f="$factor" 'BEGIN {
        ew = dw * f; eh = dh * f; d = 2 * (f - 1) + 0.5
        exit !(w - ew <= d && ew - w <= d && h - eh <= d && eh - h <= d) }'
}

# run_case SIZE DPI SCALE EXPECT: one screen; SCALE "-" for none; EXPECT designed or shrunk.
run_case() {
    local size=$1 dpi=$2 scale=$3 expect=$4 name id
    name="$size at Xft.dpi $dpi"
    [[ $scale == - ]] || name+=", QT_SCALE_FACTOR $scale"
    echo "== $name"
    local first=${#pids[@]}
    start_display "$work" "$size"
    screen_w=${size%x*}
    top_panel 27
    xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
    if [[ $scale == - ]]; then unset QT_SCALE_FACTOR; else export QT_SCALE_FACTOR=$scale; fi
    factor=$(awk -v d="$dpi" -v s="${scale/#-/1}" 'BEGIN {print d / 96 * s}')

    (cd "$work/pictures" && exec "$kvetlor") >>"$work/kvetlor.log" 2>&1 &
    program=$!
    if wait_for "Start page"; then
        on_screen "Start page" && pass "$name: start window on the screen" ||
            fail "$name: start window off the screen"
        if [[ $expect == designed ]]; then
            designed_size "$client" 386 157 && pass "$name: start window 386x157 as designed" ||
                fail "$name: start window not 386x157"
        fi
        wait_active "Start page" || fail "$name: the start window never took the focus"
        key Return
    else
        fail "$name: no start window"
    fi
    if wait_for Kvetlor; then
        on_screen Kvetlor && pass "$name: quiz window on the screen" ||
            fail "$name: quiz window off the screen"
        if [[ $expect == designed ]]; then
            designed_size "$client" 1018 589 && pass "$name: quiz window 1018x589 as designed" ||
                fail "$name: quiz window not 1018x589"
        fi
        # The first photograph, in the middle of its box at any scale (its box is the left
        # third of the window); the picture view fills the screen.
        id=$(window Kvetlor)
        read -r x y w h _ < <(geometry_of "$id")
        xdotool mousemove $((x + w * 186 / 1018)) $((y + h * 296 / 589)) click 1
        if wait_for Detajl; then
            sleep 0.5
            read -r x y w h l r t b < <(geometry_of "$(window Detajl)")
            echo "  picture view: outer $((w + l + r))x$((h + t + b)) at $((x - l)),$((y - t))"
            [[ "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))" == \
                "$area_x $area_y $area_w $area_h" ]] &&
                pass "$name: the picture view fills the free area" ||
                fail "$name: the picture view does not fill the free area"
            key Escape
            wait_for Detajl hidden || fail "$name: the picture view stayed"
        else
            fail "$name: no picture view"
        fi
        wait_active Kvetlor || fail "$name: the quiz window never took the focus back"
        # A whole round of empty answers, 36 presses, to the result panel.
        for _ in $(seq 36); do key Return; done
        if wait_for Kvetlor hidden && wait_for "Start page"; then
            on_screen "Start page" && pass "$name: result panel on the screen" ||
                fail "$name: result panel off the screen"
            if [[ $expect == designed ]]; then
                designed_size "$outer" 392 183 &&
                    pass "$name: result panel outer 392x183 as designed" ||
                    fail "$name: result panel outer not 392x183"
            fi
        else
            fail "$name: 36 presses did not end the round"
        fi
    else
        fail "$name: no quiz window"
    fi
    stop_program

    # Inside the program: the review and its enlarged view, the texts, the photographs.
    KVETLOR_FIT=$expect "$fit_tests" >"$work/fit.log" 2>&1 && pass "$name: $fit_tests" ||
        fail "$name: ui_screen_fit_tests: $(grep -E 'FAIL|Loc|Actual|Expected' "$work/fit.log" | head -n 8)"
    grep -E '^QINFO' "$work/fit.log" | sed 's/^QINFO *: *[^ ]* /  /' || true

    # This screen's X server and window manager go; the next case starts its own.
    for p in "${pids[@]:first}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]:first}"; do wait "$p" 2>/dev/null || true; done
    pids=("${pids[@]:0:first}")
}

run_case 1366x768 96 - designed
run_case 1366x768 120 - shrunk
run_case 1366x768 144 - shrunk
run_case 1366x768 96 2 shrunk
run_case 2560x1600 96 1.25 designed
run_case 2560x1600 96 2 designed

echo "$failures failed"
((failures == 0))
