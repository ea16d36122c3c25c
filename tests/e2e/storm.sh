#!/usr/bin/env bash
# A seeded storm of real X events on one tutor program, built with the sanitizers: presses, releases and
# drags of all three buttons in every window, menu opens and picks, keys, resizes from 1x1 to 3000x2000 and
# moves, for a bounded time. It passes when the program never crashes nor prints a sanitizer report, always
# answers a redraw request while visible, ends only through Escape or Quit (and is then started again), and
# at the end, back at its start size and brought to a state a fresh start can reach, shows the same picture
# as that fresh start.
#
#   storm.sh PATH/TO/PROGRAM DATA_FOLDER [SEED [SECONDS]]
#
# SEED and SECONDS may also come from STORM_SEED and STORM_SECONDS (default: a new seed, 60 seconds).
# The seed fixes the sequence of actions; how the program's replies interleave with them depends on
# timing, so a replay takes the same road but may not meet a timing-dependent fault at the same step.
# More settings, from the environment:
#   STORM_REDRAW_LIMIT   seconds within which an exposed window must be drawn again (5)
#   STORM_RESIZE_STALE   1: an idle picture that an expose changes is a failure after a resize too;
#                        0: after a resize it is only counted (1)
#   STORM_MENU_PACE      seconds after each right-button press (0.1; 0 sends them at full speed)
#   STORM_KEEP           folder for the screens of a failure (the working folder)
#   STORM_HOLD           seconds to keep a live program on a failure, for a debugger (none)
set -eEuo pipefail
# A command that ends the script through set -e says which it was, so that no failure goes unexplained.
trap 'echo "storm.sh: line $LINENO: \"$BASH_COMMAND\" failed (status $?)" >&2' ERR
program=$(realpath "$1")
data=$(realpath "$2")
seed=${3:-${STORM_SEED:-$(($(date +%s%N) / 1000 % 1000000000))}}
seconds=${4:-${STORM_SECONDS:-60}}
redraw_limit=${STORM_REDRAW_LIMIT:-5}
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$here/lib.sh"

name=$(basename "$program")
replay="bash $here/storm.sh $program $data $seed $seconds"
echo "$name storm: seed $seed, $seconds s (replay: $replay)"

# Sanitizer reports must reach the program's standard error and end it with a failure status; the GL
# driver's own allocations are not ours, so leaks are not looked for.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# ---- Per-program layout (the frame's rule) ------------------------------------------------------------------
case "$name" in
sheenwork)
    title=Sheenwork default_w=880 default_h=587 columns=3
    program_keys=(m l s r)
    ;;
beamplot)
    title=Beamplot default_w=587 default_h=587 columns=2
    program_keys=(s r)
    ;;
*)
    echo "storm.sh: unknown program $name" >&2
    exit 2
    ;;
esac
other_keys=(a d f j n p q x M L S R 0 1 9 space Return BackSpace Tab Delete Up Down Left Right Home F1 F5
    shift+m ctrl+r alt+s ctrl+c minus plus)

# ---- Figures and failure ----------------------------------------------------------------------------------------
events=0 window_changes=0 restarts=0 menus_picked=0 probes=0 peak_rss=0 probe_worst=0
stale=0 resized=0 # resized: the window's size changed since the last probe

e2e_fail()
{
    {
        echo "FAIL: $*"
        echo "$name storm: seed $seed, after $events events, $restarts restarts"
        echo "replay: $replay"
        echo "--- the last commands sent (seconds since the epoch, then xdotool's arguments):"
        tail -25 "$actions_log"
        if [ -s "$E2E_ERR" ]; then
            echo "--- program stderr:"
            head -200 "$E2E_ERR"
        fi
        # Where a live program is (stuck or busy) tells the most about a missing redraw.
        if [ -n "$E2E_PID" ] && kill -0 "$E2E_PID" 2>/dev/null && command -v gdb >/dev/null; then
            echo "--- the program's main thread:"
            timeout 60 gdb -p "$E2E_PID" -batch -ex 'thread 1' -ex 'bt 40' 2>/dev/null | grep -E '^#' | head -60
            if [ -n "${STORM_HOLD:-}" ]; then
                echo "--- holding the program ($E2E_PID, DISPLAY=$DISPLAY) for ${STORM_HOLD}s"
                sleep "$STORM_HOLD"
            fi
        fi
    } >&2
    exit 1
}

rnd() { R=$((RANDOM % $1)); }

# Right-button presses go at a fast hand's pace, not faster: freeglut (3.4) leaves a menu window mapped,
# unpainted and deaf to clicks when a right press, release and press in another window reach it within
# a few milliseconds.
menu_pace=${STORM_MENU_PACE:-0.1}
right_press()
{
    batch+=(mousedown 3)
    if [ "$menu_pace" != 0 ]; then
        batch+=(sleep "$menu_pace")
    fi
    menu_maybe_open=1
}

# What the storm sent, one line a command, for the report of a failure.
actions_log="$E2E_TMP/actions"
: >"$actions_log"
note() { echo "${EPOCHREALTIME} $*" >>"$actions_log"; }

# Sends one xdotool command chain. A chain that names the program's window fails once the program has
# ended (an Escape or a Quit still on its way): then the ending is judged, the program started again, and
# the status is 1.
send()
{
    note "$@"
    if xdotool "$@" 2>"$E2E_TMP/xdotool.err"; then
        return 0
    fi
    if ! kill -0 "$E2E_PID" 2>/dev/null; then
        check_program
        return 1
    fi
    e2e_fail "xdotool $* failed: $(head -3 "$E2E_TMP/xdotool.err")"
}

# ---- The program under the storm ----------------------------------------------------------------------------
work="$E2E_TMP/work"
mkdir -p "$work"
ln -s "$data" "$work/data"
# Where the storm believes the main window is and how big: only the storm moves and sizes it.
gx=50 gy=50 gw=$default_w gh=$default_h
held=()            # buttons pressed and not yet released
end_asked=-100     # when (seconds since the epoch) an Escape or a menu pick may last have ended the program
menu_maybe_open=0  # a right-button press may have left a menu open

sanitizer_report()
{
    grep -qE 'ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|UndefinedBehaviorSanitizer' "$E2E_ERR"
}

# A start that cannot reach the X server is not the program's fault: the server's log is shown, a dead
# server is replaced by a new one, and the start is tried again (at most three times).
x_restarts=0
start_program()
{
    local tries=0 start
    while true; do
        e2e_start "$work" "$program"
        start=$(e2e_now)
        until e2e_window_mapped "$title" || e2e_elapsed_over "$start" 30; do
            kill -0 "$E2E_PID" 2>/dev/null || break
        done
        if kill -0 "$E2E_PID" 2>/dev/null || ! grep -q "failed to open display" "$E2E_ERR" || [ $tries -ge 3 ]; then
            break
        fi
        wait "$E2E_PID" || true
        tries=$((tries + 1))
        {
            echo "$name storm: the program could not open $DISPLAY (try $tries); what it printed:"
            head -20 "$E2E_ERR"
            echo "--- the X server's log:"
            tail -20 "$E2E_TMP/xvfb.log"
        } >&2
        if ! kill -0 "$E2E_XVFB_PID" 2>/dev/null; then
            echo "$name storm: the X server has ended; starting a new one" >&2
            x_restarts=$((x_restarts + 1))
            rm -f "$E2E_TMP/displayfd"
            e2e_start_x
        fi
        sleep 0.5
    done
    e2e_wait_window "$title"
    gx=50 gy=50 gw=$default_w gh=$default_h held=()
    menu_maybe_open=0
}

sample_rss()
{
    local kb
    kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$E2E_PID/status" 2>/dev/null || true)
    if [ -n "$kb" ] && [ "$kb" -gt "$peak_rss" ]; then
        peak_rss=$kb
    fi
}

# After each batch: the program is alive, or it ended through Escape or Quit with status 0 and no report.
check_program()
{
    if kill -0 "$E2E_PID" 2>/dev/null; then
        if sanitizer_report; then
            e2e_fail "sanitizer report while running"
        fi
        sample_rss
        return 0
    fi
    E2E_STATUS=0
    wait "$E2E_PID" || E2E_STATUS=$?
    if sanitizer_report; then
        e2e_fail "sanitizer report (status $E2E_STATUS)"
    fi
    if [ "$E2E_STATUS" -ne 0 ]; then
        e2e_fail "the program ended with status $E2E_STATUS"
    fi
    if [ $((EPOCHSECONDS - end_asked)) -gt 10 ] && [ "$menu_maybe_open" -eq 0 ]; then
        e2e_fail "the program ended with status 0, though neither Escape nor a menu pick was sent in the 10s before"
    fi
    restarts=$((restarts + 1))
    start_program
}

# ---- Actions ---------------------------------------------------------------------------------------------------
# Random actions are queued as one xdotool command chain and sent in batches.
batch=()
flush()
{
    if [ ${#batch[@]} -gt 0 ]; then
        note "${batch[@]}"
        xdotool "${batch[@]}" 2>/dev/null || true
        batch=()
    fi
    check_program
}

# Sub-window rectangles (relative to the main window) for the current size; the frame keeps each at least
# one pixel.
layout()
{
    local sw=$(((gw - 75) / columns)) sh=$(((gh - 75) / 2))
    [ "$sw" -ge 1 ] || sw=1
    [ "$sh" -ge 1 ] || sh=1
    if [ "$name" = sheenwork ]; then
        screen_r=(25 25 "$sw" "$sh")
        world_r=(25 $((sh + 50)) "$sw" "$sh")
        command_r=($((sw + 50)) 25 $((2 * sw)) $((2 * sh + 25)))
    else
        world_r=(25 25 "$sw" "$sh")
        screen_r=($((sw + 50)) 25 "$sw" "$sh")
        command_r=(25 $((sh + 50)) $((2 * sw + 25)) "$sh")
    fi
}

# A random point (PX, PY, on the screen) in a random window: the main window's top margin or a sub-window.
# Sets TARGET to the window's name.
random_point()
{
    layout
    local r
    rnd 4
    case $R in
    0) TARGET=main r=(0 0 "$gw" $((gh < 25 ? gh : 25))) ;;
    1) TARGET=screen r=("${screen_r[@]}") ;;
    2) TARGET=world r=("${world_r[@]}") ;;
    *) TARGET=command r=("${command_r[@]}") ;;
    esac
    rnd "${r[2]}"
    PX=$((gx + r[0] + R))
    rnd "${r[3]}"
    PY=$((gy + r[1] + R))
}

# The pointer cannot leave the screen: the X server would clamp it, so the storm does.
queue_move()
{
    local x=$1 y=$2
    ((x >= 0)) || x=0
    ((x < E2E_SCREEN_W)) || x=$((E2E_SCREEN_W - 1))
    ((y >= 0)) || y=0
    ((y < E2E_SCREEN_H)) || y=$((E2E_SCREEN_H - 1))
    batch+=(mousemove "$x" "$y")
    events=$((events + 1))
}

press()
{
    random_point
    rnd 3
    local b=$((R + 1))
    queue_move "$PX" "$PY"
    if [ "$b" -eq 3 ]; then
        right_press
    else
        batch+=(mousedown "$b")
    fi
    held+=("$b")
    events=$((events + 1))
}

release()
{
    [ ${#held[@]} -gt 0 ] || return 0
    random_point
    queue_move "$PX" "$PY"
    batch+=(mouseup "${held[-1]}")
    unset 'held[-1]'
    events=$((events + 1))
}

release_all()
{
    local b
    for b in "${held[@]}"; do
        batch+=(mouseup "$b")
        events=$((events + 1))
    done
    held=()
}

# Press in one window, move in a few steps (often into others), release.
drag()
{
    random_point
    rnd 3
    local b=$((R + 1)) steps x=$PX y=$PY
    queue_move "$x" "$y"
    if [ "$b" -eq 3 ]; then
        right_press
    else
        batch+=(mousedown "$b")
    fi
    events=$((events + 1))
    rnd 6
    steps=$((R + 1))
    while [ "$steps" -gt 0 ]; do
        rnd 3
        if [ "$R" -eq 0 ]; then
            random_point
            x=$PX y=$PY
        else
            # Small steps, the way a hand drags a value.
            rnd 41
            x=$((x + R - 20))
            rnd 81
            y=$((y + R - 40))
        fi
        queue_move "$x" "$y"
        steps=$((steps - 1))
    done
    batch+=(mouseup "$b")
    events=$((events + 1))
}

key()
{
    local k
    rnd 100
    if [ "$R" -lt 2 ]; then
        k=Escape
        end_asked=$EPOCHSECONDS
    elif [ "$R" -lt 50 ]; then
        rnd ${#program_keys[@]}
        k=${program_keys[$R]}
    else
        rnd ${#other_keys[@]}
        k=${other_keys[$R]}
    fi
    random_point
    queue_move "$PX" "$PY"
    batch+=(key "$k")
    events=$((events + 2))
}

resize()
{
    rnd 9
    case $R in
    0) gw=1 gh=1 ;;
    1) gw=3000 gh=2000 ;;
    2) gw=1 gh=2000 ;;
    3) gw=3000 gh=1 ;;
    4) gw=$default_w gh=$default_h ;;
    5)
        rnd 120
        gw=$((R + 1))
        rnd 120
        gh=$((R + 1))
        ;;
    *)
        rnd 1200
        gw=$((R + 1))
        rnd 1000
        gh=$((R + 1))
        ;;
    esac
    batch+=(windowsize "$E2E_WIN" "$gw" "$gh")
    window_changes=$((window_changes + 1))
    resized=1
}

move()
{
    rnd 4
    if [ "$R" -eq 0 ]; then
        # Far off the screen, or partly off it.
        rnd 3000
        gx=$((R - 1500))
        rnd 2000
        gy=$((R - 1000))
    else
        rnd 1000
        gx=$((R - 100))
        rnd 800
        gy=$((R - 50))
    fi
    batch+=(windowmove -- "$E2E_WIN" "$gx" "$gy")
    window_changes=$((window_changes + 1))
}

# Closes a menu left open: a left click on the main window outside the menu closes it (a click on the
# root window does not reach the program).
close_menus()
{
    local tries=0
    while e2e_menu_window; do
        if [ "$tries" -ge 6 ]; then
            e2e_capture && cp "$E2E_SHOT" "${STORM_KEEP:-$PWD}/$name-storm-menu.rgb"
            e2e_fail "a menu stays open after left clicks beside it: $(xdotool getwindowgeometry "$E2E_MENU" | tr -s '\n ' ' ')," \
                "the ${gw}x$gh window at $gx,$gy (screen in ${STORM_KEEP:-$PWD}/$name-storm-menu.rgb)"
        fi
        if [ "$tries" -ge 2 ]; then
            # The window may be off the screen or too small to click beside the menu.
            make_visible
        fi
        if [ "$tries" -eq 4 ]; then
            # The toolkit's own fault, which a bare toolkit program shows as well: a right click in a
            # window whose corner lies above and left of the screen can pick a row as the button comes up
            # and then show that menu's window anyway, with no menu open that a click could end. Each
            # sub-window's menu opened afresh, with the window now on the screen, and a click beside it
            # take its window away.
            layout
            local rect
            for rect in "${screen_r[*]}" "${world_r[*]}" "${command_r[*]}"; do
                set -- $rect
                send mousemove $((gx + $1 + $3 / 2)) $((gy + $2 + $4 / 2)) click 3 sleep 0.2 \
                    mousemove $((gx + 3)) $((gy + 3)) click 1 || true
                events=$((events + 6))
                sleep 0.1
            done
        fi
        case $((tries % 2)) in
        0) queue_move $((gx + 3)) $((gy + 3)) ;;
        *) queue_move $((gx + gw - 3)) $((gy + gh - 3)) ;;
        esac
        send "${batch[@]}" click 1 || true
        batch=()
        events=$((events + 2))
        tries=$((tries + 1))
        sleep 0.1
    done
    menu_maybe_open=0
}

# A right click in a sub-window, then a pick of a row or a click beside the menu. The random numbers are
# drawn before the program answers, so that a seed gives the same sequence whatever the timing.
menu()
{
    release_all
    flush
    close_menus
    random_point
    [ "$TARGET" != main ] || TARGET=command
    local r row_pick dismiss
    case $TARGET in
    screen) r=("${screen_r[@]}") ;;
    world) r=("${world_r[@]}") ;;
    *) r=("${command_r[@]}") ;;
    esac
    PX=$((gx + r[0] + r[2] / 2))
    PY=$((gy + r[1] + r[3] / 2))
    rnd 1000
    row_pick=$R
    rnd 5
    dismiss=$((R == 0))
    if [ "$PX" -lt 0 ] || [ "$PY" -lt 0 ] || [ "$PX" -ge "$E2E_SCREEN_W" ] || [ "$PY" -ge "$E2E_SCREEN_H" ]; then
        return 0
    fi
    send mousemove "$PX" "$PY" click 3
    events=$((events + 3))
    menu_maybe_open=1
    local start
    start=$(e2e_now)
    until e2e_menu_window; do
        # A program busy loading a model opens its menu late, and a press on a sub-window's edge may
        # open none; the probes judge liveness.
        e2e_elapsed_over "$start" 2 && return 0
        kill -0 "$E2E_PID" 2>/dev/null || return 0
    done
    local X Y WIDTH HEIGHT rows row
    eval "$(xdotool getwindowgeometry --shell "$E2E_MENU" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    rows=$(((HEIGHT - 4) / 25))
    [ "$rows" -ge 1 ] || rows=1
    if [ "$dismiss" -eq 1 ]; then
        close_menus
        return 0
    fi
    row=$((row_pick % rows))
    send mousemove $((X + WIDTH / 2)) $((Y + 2 + row * 25 + 12)) click 1
    events=$((events + 3))
    menus_picked=$((menus_picked + 1))
    end_asked=$EPOCHSECONDS # Quit is the last row of the command menu; the exit status tells the rest
    start=$(e2e_now)
    while e2e_menu_window; do
        if e2e_elapsed_over "$start" "$redraw_limit"; then
            break
        fi
    done
    flush
}

# Puts the window where the whole of it shows on the screen, at a size with room for every sub-window.
make_visible()
{
    if [ "$gx" -ge 0 ] && [ "$gy" -ge 0 ] && [ "$gw" -ge 100 ] && [ "$gh" -ge 100 ] &&
        [ $((gx + gw)) -le "$E2E_SCREEN_W" ] && [ $((gy + gh)) -le "$E2E_SCREEN_H" ]; then
        return 0
    fi
    rnd 1100
    gw=$((R + 100))
    rnd 850
    gh=$((R + 100))
    rnd $((E2E_SCREEN_W - gw + 1))
    gx=$R
    rnd $((E2E_SCREEN_H - gh + 1))
    gy=$R
    send windowsize "$E2E_WIN" "$gw" "$gh" windowmove "$E2E_WIN" "$gx" "$gy" || return 0
    window_changes=$((window_changes + 2))
    resized=1
}

window_hash()
{
    E2E_X=$gx E2E_Y=$gy
    e2e_box_hash 0 0 "$gw" "$gh"
}
window_is() { [ "$(window_hash)" = "$1" ]; }

# Takes the window off the screen and back, which leaves it black until the program answers the expose;
# CMD ARG... must then hold within the time limit (DESCRIPTION names it in a failure).
margin_grey() { E2E_X=$gx E2E_Y=$gy e2e_pixel_is 3 3 204 204 204 1; }
margin_not_grey() { ! margin_grey; }
expose()
{
    local description=$1 start took
    shift
    send windowmove "$E2E_WIN" "$E2E_SCREEN_W" "$E2E_SCREEN_H" || return 0
    e2e_wait_for 10 margin_not_grey
    start=$(e2e_now)
    send windowmove "$E2E_WIN" "$gx" "$gy" || return 0
    window_changes=$((window_changes + 2))
    until e2e_capture && "$@"; do
        kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the program ended during a redraw probe"
        if e2e_elapsed_over "$start" "$redraw_limit"; then
            local keep="${STORM_KEEP:-$PWD}"
            cp "$E2E_TMP/idle.rgb" "$keep/$name-storm-probe-before.rgb"
            cp "$E2E_SHOT" "$keep/$name-storm-probe-after.rgb"
            e2e_fail "the ${gw}x$gh window at $gx,$gy did not show $description within ${redraw_limit}s of" \
                "an expose (screens before and after in $keep/$name-storm-probe-{before,after}.rgb, 1280x1024 RGB)"
        fi
    done
    took=$(awk -v a="$start" -v b="$(e2e_now)" 'BEGIN { printf "%.2f", b - a }')
    probe_worst=$(awk -v a="$probe_worst" -v b="$took" 'BEGIN { print (b > a ? b : a) }')
}

# The liveness probe, with the window in full view and the storm's input settled: an expose must bring
# the grey margin back within the time limit, and a second expose exactly the picture of the first (a
# program that draws what its state says draws the same twice). An idle picture that the first expose
# changed was stale, since a redraw that changes no state should change no pixel: a failure (with
# STORM_RESIZE_STALE=0, only counted when the window was resized since the last probe).
probe()
{
    release_all
    flush
    # An Escape or a Quit pick may still be on its way: give the program a moment to end first.
    local limit=0
    [ "$menu_maybe_open" -eq 0 ] || limit=0.3
    [ $((EPOCHSECONDS - end_asked)) -gt 2 ] || limit=1
    local t
    t=$(e2e_now)
    while kill -0 "$E2E_PID" 2>/dev/null && ! e2e_elapsed_over "$t" "$limit"; do
        sleep 0.05
    done
    check_program
    close_menus
    make_visible
    send mousemove $((gx + 3)) $((gy + 3))
    events=$((events + 1))
    E2E_STABLE_LIMIT=30 e2e_wait_stable
    local idle first
    idle=$(window_hash)
    cp "$E2E_SHOT" "$E2E_TMP/idle.rgb"
    expose "its main window again" margin_grey
    E2E_STABLE_LIMIT=30 e2e_wait_stable
    first=$(window_hash)
    if [ "$idle" != "$first" ]; then
        stale=$((stale + 1))
        if [ "$resized" = 0 ] || [ "${STORM_RESIZE_STALE:-1}" = 1 ]; then
            local keep="${STORM_KEEP:-$PWD}"
            cp "$E2E_TMP/idle.rgb" "$keep/$name-storm-stale-idle.rgb"
            cp "$E2E_SHOT" "$keep/$name-storm-stale-exposed.rgb"
            e2e_fail "the idle ${gw}x$gh window at $gx,$gy changed on an expose" \
                "($([ "$resized" = 1 ] && echo "resized since the last probe" || echo "not resized since the last probe");" \
                "screens in $keep/$name-storm-stale-{idle,exposed}.rgb, 1280x1024 RGB)"
        fi
    fi
    resized=0
    cp "$E2E_SHOT" "$E2E_TMP/idle.rgb"
    expose "the same picture again" window_is "$first"
    check_program
    probes=$((probes + 1))
}

# ---- The storm -----------------------------------------------------------------------------------------------
RANDOM=$seed
e2e_start_x
start_program
storm_start=$(e2e_now)
actions=0
while ! e2e_elapsed_over "$storm_start" "$seconds"; do
    rnd 100
    if [ "$R" -lt 22 ]; then
        random_point
        queue_move "$PX" "$PY"
    elif [ "$R" -lt 34 ]; then
        press
    elif [ "$R" -lt 44 ]; then
        release
    elif [ "$R" -lt 64 ]; then
        drag
    elif [ "$R" -lt 82 ]; then
        key
    elif [ "$R" -lt 88 ]; then
        menu
    elif [ "$R" -lt 95 ]; then
        resize
    else
        move
    fi
    actions=$((actions + 1))
    if [ $((actions % 8)) -eq 0 ]; then
        flush
    fi
    if [ $((actions % 60)) -eq 0 ]; then
        probe
    fi
done
storm_took=$(awk -v a="$storm_start" -v b="$(e2e_now)" 'BEGIN { printf "%.0f", b - a }')
probe

# ---- The end: at the start size, the picture of a fresh start in the same state -------------------------------
# The programs take no options, so "the same state" is one that both a stormed and a fresh program reach
# through the same inputs: every cell reset with "r", the first panel or call order, the start model,
# no turn and no selection. Only what those inputs cannot set is matched the other way round: beamplot's
# world-view model toggle is tried both ways on the fresh program.
release_all
flush
close_menus
gx=50 gy=50 gw=$default_w gh=$default_h
# (A program that ended meanwhile is started again, at this size and place.)
send windowsize "$E2E_WIN" "$gw" "$gh" windowmove "$E2E_WIN" "$gx" "$gy" || true
window_changes=$((window_changes + 2))
E2E_X=$gx E2E_Y=$gy
layout

# Green values and white text in a row of beamplot's command window tell the order of its two calls.
row_has() { [ "$(e2e_count $((command_r[0] + 180)) $((command_r[1] + $1 - 16)) 48 18 "$2")" -gt 20 ]; }
light_first() { row_has 80 'r == 255 && g == 255 && b == 255' && row_has 200 'r == 0 && g == 255 && b == 128'; }

# The pointer at main-window (X, Y). (xdotool's --sync waits in vain when the pointer is there already.)
at() { send mousemove $((E2E_X + $1)) $((E2E_Y + $2)); }

# Opens the menu of the sub-window under main-window (X, Y) and picks row ROW (0 is the first).
pick()
{
    at "$1" "$2"
    send click 3
    local start
    start=$(e2e_now)
    # A loop whose body last ran a false test would end the script under set -e: each wait tests with if.
    until e2e_menu_window; do
        if e2e_elapsed_over "$start" 20; then
            e2e_fail "no menu opened at $1,$2"
        fi
    done
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$E2E_MENU" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    send mousemove $((X + WIDTH / 2)) $((Y + 2 + $3 * 25 + 12)) click 1
    start=$(e2e_now)
    while e2e_menu_window; do
        if e2e_elapsed_over "$start" 20; then
            e2e_fail "the menu did not close after a pick of row $3"
        fi
    done
}

# Brings the program on the screen to the common state, by the same inputs for both.
settle()
{
    local sx=$((screen_r[0] + screen_r[2] / 2)) sy=$((screen_r[1] + screen_r[3] / 2))
    local cx=$((command_r[0] + command_r[2] - 60)) cy=$((command_r[1] + command_r[3] - 20))
    if [ "$name" = sheenwork ]; then
        # A drag that ends where it began leaves no turn; then the torus, the material panel, reset.
        at "$sx" "$sy"
        send mousedown 1 mousemove_relative -- 15 10 mousemove_relative -- -15 -10 mouseup 1
        pick "$sx" "$sy" 2
        at "$cx" "$cy"
        send key m
    else
        pick "$sx" "$sy" 2 # the soccer ball, the start model
        at "$cx" "$cy"
    fi
    send key r
    # A click on no cell ends any selection and shows the hint line.
    send click 1
    if [ "$name" = beamplot ]; then
        e2e_wait_stable
        if light_first; then
            send key s
        fi
    fi
    at 3 3
    e2e_wait_stable
}

# Fingerprints of the main window and of each sub-window in the last capture.
prints()
{
    echo "main $(e2e_box_hash 0 0 "$gw" "$gh")"
    echo "screen $(e2e_box_hash "${screen_r[@]}")"
    echo "world $(e2e_box_hash "${world_r[@]}")"
    echo "command $(e2e_box_hash "${command_r[@]}")"
}

e2e_wait_stable
settle
stormed=$(prints)
cp "$E2E_SHOT" "$E2E_TMP/stormed.rgb"
sample_rss
at 3 3
send key Escape
e2e_wait_exit 20
sanitizer_report && e2e_fail "sanitizer report at the end (status $E2E_STATUS)"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "Escape ended the stormed program with status $E2E_STATUS"

E2E_ERR="$E2E_TMP/fresh.stderr"
start_program
E2E_X=$gx E2E_Y=$gy
settle
fresh=$(prints)
if [ "$name" = beamplot ] && [ "$(grep world <<<"$stormed")" != "$(grep world <<<"$fresh")" ]; then
    pick $((world_r[0] + world_r[2] / 2)) $((world_r[1] + world_r[3] / 2)) 0
    at 3 3
    e2e_wait_stable
    fresh=$(prints)
fi
if [ "$stormed" != "$fresh" ]; then
    keep="${STORM_KEEP:-$PWD}"
    cp "$E2E_TMP/stormed.rgb" "$keep/$name-storm-stormed.rgb"
    cp "$E2E_SHOT" "$keep/$name-storm-fresh.rgb"
    differ=$(diff <(echo "$stormed") <(echo "$fresh") | awk '/^</ { printf " %s", $2 }' || true)
    e2e_fail "the stormed program's picture differs from a fresh start's in:$differ" \
        "(screens in $keep/$name-storm-{stormed,fresh}.rgb, 1280x1024 RGB; the main window at 50,50)"
fi
at 3 3
send key Escape
e2e_wait_exit 20
sanitizer_report && e2e_fail "sanitizer report from the fresh program"
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "Escape ended the fresh program with status $E2E_STATUS"

echo "$name storm: passed; seed $seed, storm of ${storm_took}s: $events input events and $window_changes" \
    "moves and resizes sent, $menus_picked menu picks, $restarts restarts ($x_restarts of the X server), $probes redraw probes" \
    "(slowest answer ${probe_worst}s; $stale stale idle pictures after resizes), peak RSS $((peak_rss / 1024)) MiB"
