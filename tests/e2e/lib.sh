# Helpers for end-to-end runs of the tutor programs: a private X server, the program as its own process,
# real pointer and key events (xdotool), screen captures read back pixel by pixel (ImageMagick's import).
# Source it from bash; every wait polls a condition with a time limit, none sleeps a fixed time.
#
#   e2e_start_x                       private Xvfb (1280x1024x24); exports DISPLAY; stopped at exit
#   e2e_start DIR PROGRAM [ARG...]    starts PROGRAM (a path) in DIR; stdout/stderr to $E2E_OUT/$E2E_ERR
#   e2e_wait_window TITLE             waits until the main window is mapped and drawn; sets E2E_WIN,
#                                     E2E_X, E2E_Y (its top-left corner on the screen)
#   e2e_move X Y, e2e_click X Y [B], e2e_drag X1 Y1 X2 Y2, e2e_key KEY [X Y]
#                                     real events at main-window coordinates (KEY as xdotool names it;
#                                     keys go to the window under the pointer, at (X, Y) if given)
#   e2e_menu X Y ROW                  opens the right-button menu of the sub-window under (X, Y) and
#                                     picks entry ROW (0 = the first entry, the title)
#   e2e_capture                       captures the screen into $E2E_SHOT (raw RGB, 3 bytes a pixel)
#   e2e_pixel X Y                     prints "R G B" of the last capture at main-window (X, Y)
#   e2e_pixel_is X Y R G B [TOL]      true when that pixel is R G B within TOL per channel (default 0)
#   e2e_count X Y W H EXPR            counts pixels of the last capture in the box for which the awk
#                                     expression EXPR on r, g, b holds
#   e2e_region_hash X Y W H           a fingerprint of the box in the last capture
#   e2e_box_hash X Y W H              the same in one process, for large boxes and tight loops (its
#                                     prints are not those of e2e_region_hash)
#   e2e_resize_matches_fresh TITLE W H DIR PROGRAM [ARG...]
#                                     resizes the running program's main window to W x H and checks
#                                     that once the screen settles it shows what a fresh start at that
#                                     size shows; ends the resized run with Escape, leaves the fresh one
#   e2e_wait_for SECONDS CMD [ARG...] repeats capture + CMD until CMD succeeds; fails after SECONDS
#   e2e_wait_stable                   waits until two captures in a row are identical (at most
#                                     $E2E_STABLE_LIMIT seconds, 20 by default)
#   e2e_wait_still SECONDS            waits until the captures have stayed identical for SECONDS (at
#                                     most $E2E_STABLE_LIMIT seconds, 20 by default)
#   e2e_wait_exit [SECONDS]           waits for the program to end; sets E2E_STATUS
#   e2e_fail MESSAGE                  reports and ends the script with status 1
#
# Screen and capture size are fixed: 1280 x 1024. Coordinates are integers.

E2E_SCREEN_W=1280
E2E_SCREEN_H=1024
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/e2e.XXXXXX")
E2E_SHOT="$E2E_TMP/shot.rgb"
E2E_OUT="$E2E_TMP/stdout"
E2E_ERR="$E2E_TMP/stderr"
E2E_XVFB_PID=
E2E_PID=
E2E_STATUS=
E2E_WIN=
E2E_X=0
E2E_Y=0
export LIBGL_ALWAYS_SOFTWARE=1

e2e_cleanup()
{
    if [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null; then
        kill "$E2E_PID" 2>/dev/null || true
        wait "$E2E_PID" 2>/dev/null || true
    fi
    if [ -n "$E2E_XVFB_PID" ]; then
        kill "$E2E_XVFB_PID" 2>/dev/null || true
        wait "$E2E_XVFB_PID" 2>/dev/null || true
    fi
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

e2e_fail()
{
    echo "FAIL: $*" >&2
    if [ -s "$E2E_ERR" ]; then
        echo "--- program stderr:" >&2
        tail -20 "$E2E_ERR" >&2
    fi
    exit 1
}

# Seconds since the epoch with fractions, for time limits.
e2e_now()
{
    date +%s.%N
}

e2e_elapsed_over()
{
    awk -v start="$1" -v now="$(e2e_now)" -v limit="$2" 'BEGIN { exit !(now - start > limit) }'
}

e2e_start_x()
{
    local fifo="$E2E_TMP/displayfd"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN_W}x${E2E_SCREEN_H}x24" -nolisten tcp 3>"$fifo" 2>"$E2E_TMP/xvfb.log" &
    E2E_XVFB_PID=$!
    local display
    if ! read -r -t 30 display <"$fifo"; then
        e2e_fail "Xvfb did not report a display"
    fi
    export DISPLAY=":$display"
}

e2e_start()
{
    local dir=$1
    shift
    (cd "$dir" && exec "$@") >"$E2E_OUT" 2>"$E2E_ERR" &
    E2E_PID=$!
}

e2e_capture()
{
    # A capture can fail while windows come and go; the caller's wait simply tries again.
    import -window root -depth 8 "rgb:$E2E_SHOT.new" 2>/dev/null && mv "$E2E_SHOT.new" "$E2E_SHOT"
}

e2e_pixel()
{
    local x=$((E2E_X + $1)) y=$((E2E_Y + $2))
    od -An -tu1 -v -j $(((y * E2E_SCREEN_W + x) * 3)) -N3 "$E2E_SHOT" | awk '{ print $1, $2, $3 }'
}

e2e_count()
{
    local x=$((E2E_X + $1)) y=$((E2E_Y + $2)) w=$3 h=$4 expr=$5 row
    for ((row = y; row < y + h; row++)); do
        od -An -tu1 -v -w3 -j $(((row * E2E_SCREEN_W + x) * 3)) -N $((w * 3)) "$E2E_SHOT"
    done | awk "{ r = \$1; g = \$2; b = \$3; if ($expr) n++ } END { print n + 0 }"
}

e2e_wait_for()
{
    local limit=$1
    shift
    local start
    start=$(e2e_now)
    while true; do
        if e2e_capture && "$@"; then
            return 0
        fi
        if [ -n "$E2E_PID" ] && ! kill -0 "$E2E_PID" 2>/dev/null; then
            e2e_fail "the program ended while waiting for: $*"
        fi
        if e2e_elapsed_over "$start" "$limit"; then
            e2e_fail "timed out after ${limit}s waiting for: $*"
        fi
    done
}

e2e_wait_stable()
{
    local start previous="$E2E_TMP/previous.rgb"
    start=$(e2e_now)
    e2e_capture || true
    while true; do
        cp "$E2E_SHOT" "$previous" 2>/dev/null || true
        if e2e_capture && cmp -s "$E2E_SHOT" "$previous"; then
            return 0
        fi
        if e2e_elapsed_over "$start" "${E2E_STABLE_LIMIT:-20}"; then
            e2e_fail "the screen did not settle within ${E2E_STABLE_LIMIT:-20}s"
        fi
    done
}

# Two captures in a row can agree while a loaded machine holds the program back between two of its
# windows' redraws; a screen that stays the same for a while has settled.
e2e_wait_still()
{
    local span=$1 start since previous="$E2E_TMP/still.rgb"
    start=$(e2e_now)
    until e2e_capture; do
        if e2e_elapsed_over "$start" "${E2E_STABLE_LIMIT:-20}"; then
            e2e_fail "no capture of the screen within ${E2E_STABLE_LIMIT:-20}s"
        fi
    done
    cp "$E2E_SHOT" "$previous"
    since=$(e2e_now)
    until e2e_elapsed_over "$since" "$span"; do
        if e2e_capture && ! cmp -s "$E2E_SHOT" "$previous"; then
            cp "$E2E_SHOT" "$previous"
            since=$(e2e_now)
        fi
        if e2e_elapsed_over "$start" "${E2E_STABLE_LIMIT:-20}"; then
            e2e_fail "the screen did not stay still for ${span}s within ${E2E_STABLE_LIMIT:-20}s"
        fi
    done
}

# True when the pixel at main-window (X, Y) is R G B within TOL on each channel (default 0).
e2e_pixel_is()
{
    local got tol=${6:-0}
    got=$(e2e_pixel "$1" "$2")
    awk -v got="$got" -v r="$3" -v g="$4" -v b="$5" -v tol="$tol" 'BEGIN {
        split(got, c, " ")
        d1 = c[1] - r; d2 = c[2] - g; d3 = c[3] - b
        exit !(d1 <= tol && -d1 <= tol && d2 <= tol && -d2 <= tol && d3 <= tol && -d3 <= tol)
    }'
}

e2e_window_mapped()
{
    local id
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] || return 1
    E2E_WIN=$id
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y)=')"
    E2E_X=$X
    E2E_Y=$Y
}

# The main window is drawn once its light grey background (0.8 of full) shows in its top-left margin.
e2e_main_drawn()
{
    e2e_pixel_is 5 5 204 204 204 1
}

e2e_wait_window()
{
    local title=$1 start
    start=$(e2e_now)
    until e2e_window_mapped "$title"; do
        if [ -n "$E2E_PID" ] && ! kill -0 "$E2E_PID" 2>/dev/null; then
            # How it ended (a status above 128 is a signal) and what it printed on standard output,
            # which the failure does not show otherwise.
            local status=0
            wait "$E2E_PID" || status=$?
            if [ -s "$E2E_OUT" ]; then
                echo "--- program stdout:" >&2
                tail -20 "$E2E_OUT" >&2
            fi
            e2e_fail "the program ended (status $status) before its window \"$title\" was mapped"
        fi
        if e2e_elapsed_over "$start" 30; then
            e2e_fail "no window \"$title\" within 30s"
        fi
    done
    e2e_wait_for 30 e2e_main_drawn
}

e2e_move()
{
    xdotool mousemove --sync $((E2E_X + $1)) $((E2E_Y + $2))
}

e2e_click()
{
    e2e_move "$1" "$2"
    xdotool click "${3:-1}"
}

e2e_drag()
{
    e2e_move "$1" "$2"
    xdotool mousedown 1
    # One intermediate step, so the program sees motion with the button held before the end point.
    xdotool mousemove --sync $((E2E_X + ($1 + $3) / 2)) $((E2E_Y + ($2 + $4) / 2))
    xdotool mousemove --sync $((E2E_X + $3)) $((E2E_Y + $4))
    xdotool mouseup 1
}

e2e_key()
{
    if [ $# -ge 3 ]; then
        e2e_move "$2" "$3"
    fi
    xdotool key "$1"
}

e2e_menu_window()
{
    local id
    id=$(xdotool search --onlyvisible --name '^freeglut menu$' 2>/dev/null | head -1)
    [ -n "$id" ] || return 1
    E2E_MENU=$id
}

e2e_menu()
{
    local x=$1 y=$2 row=$3 start
    # A pop-up menu does not take a synthetic press-drag-release: a click opens it and it stays open.
    e2e_click "$x" "$y" 3
    start=$(e2e_now)
    until e2e_menu_window; do
        if e2e_elapsed_over "$start" 20; then
            e2e_fail "no menu opened at $x,$y"
        fi
    done
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$E2E_MENU" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    # Rows are 25 pixels high below a 2-pixel border; aim at the middle of the row.
    local px=$((X + WIDTH / 2)) py=$((Y + 2 + row * 25 + 12))
    xdotool mousemove --sync "$px" "$py"
    xdotool click 1
    start=$(e2e_now)
    while e2e_menu_window; do
        if e2e_elapsed_over "$start" 20; then
            e2e_fail "the menu did not close after picking row $row"
        fi
    done
}

e2e_wait_exit()
{
    local limit=${1:-30} start
    start=$(e2e_now)
    while kill -0 "$E2E_PID" 2>/dev/null; do
        if e2e_elapsed_over "$start" "$limit"; then
            e2e_fail "the program did not end within ${limit}s"
        fi
        sleep 0.05
    done
    E2E_STATUS=0
    wait "$E2E_PID" || E2E_STATUS=$?
    E2E_PID=
}

# A fingerprint of the box in the last capture: equal boxes give equal prints.
e2e_region_hash()
{
    local x=$((E2E_X + $1)) y=$((E2E_Y + $2)) w=$3 h=$4 row
    for ((row = y; row < y + h; row++)); do
        od -An -tu1 -v -j $(((row * E2E_SCREEN_W + x) * 3)) -N $((w * 3)) "$E2E_SHOT"
    done | md5sum | cut -d' ' -f1
}

# A fingerprint of the main window's W x H rectangle in the last capture.
e2e_window_hash()
{
    convert -size "${E2E_SCREEN_W}x${E2E_SCREEN_H}" -depth 8 "rgb:$E2E_SHOT" -crop "$1x$2+$E2E_X+$E2E_Y" +repage rgb:- |
        md5sum | cut -d' ' -f1
}

e2e_window_size_is()
{
    local WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$E2E_WIN" | grep -E '^(WIDTH|HEIGHT)=')"
    [ "$WIDTH" -eq "$1" ] && [ "$HEIGHT" -eq "$2" ]
}

e2e_resize_matches_fresh()
{
    local title=$1 w=$2 h=$3
    shift 3
    xdotool windowsize "$E2E_WIN" "$w" "$h"
    e2e_wait_for 20 e2e_window_size_is "$w" "$h"
    # No input follows the resize: what settles is all the program draws of itself.
    e2e_wait_still 1
    local resized
    resized=$(e2e_window_hash "$w" "$h")
    e2e_key Escape 5 5
    e2e_wait_exit 20
    # The fresh start draws its windows one after another, however slowly the machine lets it: it has to
    # come to the resized picture, exactly, within the time limit.
    e2e_start "$@" -geometry "${w}x${h}"
    e2e_wait_window "$title"
    local start
    start=$(e2e_now)
    until e2e_capture && [ "$(e2e_window_hash "$w" "$h")" = "$resized" ]; do
        kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the fresh start of $title at ${w}x${h} ended"
        if e2e_elapsed_over "$start" 20; then
            e2e_fail "resized to ${w}x${h}, $title does not show what a fresh start at that size shows"
        fi
    done
}

# A fingerprint of the box in the last capture, cut out by one ImageMagick process: equal boxes give equal
# prints. A box reaching past the screen's edge is cut at the edge.
e2e_box_hash()
{
    convert -size "${E2E_SCREEN_W}x${E2E_SCREEN_H}" -depth 8 "rgb:$E2E_SHOT" \
        -crop "$3x$4+$((E2E_X + $1))+$((E2E_Y + $2))" +repage -depth 8 rgb:- | md5sum | cut -d' ' -f1
}
