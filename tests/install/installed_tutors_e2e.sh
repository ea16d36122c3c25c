#!/usr/bin/env bash
# The installed tutors as people start them, on a private X server with real events, what the screen
# shows read back from captures:
#   - as the desktop's menu does (each entry's Exec in its Path): the sample models are found;
#   - the command typed in a folder with no data/ (and through a link to it elsewhere): the program
#     starts in the installed sample models' folder, beamplot shows the soccer ball and sheenwork shows it
#     from its models menu;
#   - the command typed in a folder with a data/ of its own: each reads that folder's models and no other.
#   Usage: installed_tutors_e2e.sh --install BUILD   installs BUILD with `cmake --install` into a
#                                                    temporary prefix, then tests that tree
#          installed_tutors_e2e.sh ROOT PREFIX       tests a tree installed to PREFIX that lies below
#                                                    ROOT ("" for this system's own, as installed)
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/../e2e/lib.sh"

if [ "${1:-}" = --install ] && [ $# -eq 2 ]; then
    build=$(realpath "$2")
    root=
    prefix=$E2E_TMP/prefix
    cmake --install "$build" --prefix "$prefix" >"$E2E_TMP/install.log" || e2e_fail "cmake --install: $(cat "$E2E_TMP/install.log")"
    what="tutors installed in a temporary prefix"
elif [ $# -eq 2 ]; then
    root=$1
    prefix=$2
    what="installed tutors"
    [ -z "$root" ] || what="tutors unpacked below $root"
else
    echo "usage: installed_tutors_e2e.sh --install BUILD | ROOT PREFIX" >&2
    exit 2
fi

# ---- Fixture folders ----------------------------------------------------------------------------------------
# No data/ at all; and a data/ of the user's own that holds only a pure red cube under the soccer ball's
# name: no sample model is pure red or square, and every other model is missing from it.
empty=$E2E_TMP/empty
own=$E2E_TMP/own
mkdir -p "$empty" "$own/data"
cat >"$own/data/soccerball.obj" <<EOF
mtllib red.mtl
v -1 -1 -1
v 1 -1 -1
v 1 1 -1
v -1 1 -1
v -1 -1 1
v 1 -1 1
v 1 1 1
v -1 1 1
usemtl paint
f 5 6 7 8
f 1 4 3 2
f 2 3 7 6
f 1 5 8 4
f 4 8 7 3
f 1 2 6 5
EOF
printf 'newmtl paint\nKa 0 0 0\nKd 1 0 0\nKs 0 0 0\n' >"$own/data/red.mtl"
# A link to the command from a folder of the user's, as people make them in ~/bin.
mkdir -p "$E2E_TMP/links"
ln -s "$root$prefix/bin/beamplot" "$E2E_TMP/links/beamplot"

# ---- What the screen views show -------------------------------------------------------------------------------
# beamplot's screen view (306, 25, 256 x 256) on its dark grey ground: the ball's white patches and its
# black ones, both in plenty, and nothing but a ball shows both.
beamplot_ball()
{
    [ "$(e2e_count 306 25 256 256 'r > 190 && g > 190 && b > 190')" -gt 2000 ] &&
        [ "$(e2e_count 306 25 256 256 'r < 30 && g < 30 && b < 30')" -gt 3000 ]
}
# The red cube's face towards the camera fills the middle: 124 of 255 in pure red (see beamplot_e2e.sh).
beamplot_cube() { e2e_pixel_is 434 153 124 0 0 3; }
# sheenwork's screen view (25, 25, 268 x 256) draws every model in its bluish Pewter on a neutral grey
# ground, so shapes tell models apart: the torus leaves the middle open, the ball fills it but not the
# view's corners, and the cube's face fills them too.
model_pixels() { e2e_count "$1" "$2" "$3" "$4" 'b > r + 5'; }
sheenwork_ball() { [ "$(model_pixels 139 133 40 40)" -gt 1200 ] && [ "$(model_pixels 55 55 16 16)" -eq 0 ] && [ "$(model_pixels 247 55 16 16)" -eq 0 ]; }
sheenwork_cube() { [ "$(model_pixels 139 133 40 40)" -gt 1200 ] && [ "$(model_pixels 55 55 16 16)" -gt 240 ] && [ "$(model_pixels 247 55 16 16)" -gt 240 ]; }
torus() { [ "$(model_pixels 139 133 40 40)" -eq 0 ] && [ "$(model_pixels 25 25 268 256)" -gt 2000 ]; }

# Starts a tutor in a folder and waits for its window; sheenwork starts on the torus.
start()
{
    local folder=$1 program=$2
    e2e_start "$folder" "$program"
    case "$program" in
        */sheenwork)
            e2e_wait_window Sheenwork
            e2e_wait_for 20 torus
            ;;
        *) e2e_wait_window Beamplot ;;
    esac
}
# Picks an entry of sheenwork's models menu: "Soccerball" is row 4, "Fedorix" row 5.
pick() { e2e_menu 159 153 "$1"; }
quit()
{
    e2e_key Escape 5 5
    e2e_wait_exit 20
    [ "$E2E_STATUS" -eq 0 ] || e2e_fail "Escape ended $1 with status $E2E_STATUS, not 0"
}

e2e_start_x

# ---- As the desktop's menu starts them ------------------------------------------------------------------------
for p in beamplot sheenwork; do
    entry=$root$prefix/share/applications/$p.desktop
    [ -f "$entry" ] || e2e_fail "no desktop entry $entry"
    program=$root$(sed -n 's/^Exec=//p' "$entry")
    folder=$root$(sed -n 's/^Path=//p' "$entry")
    [ -x "$program" ] && [ -d "$folder" ] || e2e_fail "$p's desktop entry names no program ($program) or no folder ($folder)"
    start "$folder" "$program"
    if [ $p = beamplot ]; then
        e2e_wait_for 30 beamplot_ball
    else
        pick 4
        e2e_wait_for 30 sheenwork_ball
    fi
    quit "$p from its desktop entry"
done

# ---- Typed where there is no data/ ----------------------------------------------------------------------------
for program in "$root$prefix/bin/beamplot" "$E2E_TMP/links/beamplot"; do
    start "$empty" "$program"
    e2e_wait_for 30 beamplot_ball
    quit "$program"
done
start "$empty" "$root$prefix/bin/sheenwork"
pick 4
e2e_wait_for 30 sheenwork_ball
quit "sheenwork started with no data/"

# ---- Typed in a folder with a data/ of its own ------------------------------------------------------------------
start "$own" "$root$prefix/bin/beamplot"
e2e_wait_for 30 beamplot_cube
quit "beamplot on the user's data/"
start "$own" "$root$prefix/bin/sheenwork"
pick 4
e2e_wait_for 30 sheenwork_cube
# A model that the folder lacks is not taken from the sample models: the program ends with the reader's
# message, as the program itself does where it is started.
pick 5
e2e_wait_exit 20
[ "$E2E_STATUS" -eq 1 ] || e2e_fail "a model missing from the user's data/ ended sheenwork with status $E2E_STATUS, not 1"
grep -qxF "kroReadOBJ() failed: can't open data file \"data/fedorix.obj\"." "$E2E_ERR" ||
    e2e_fail "no reader message for the missing data/fedorix.obj: $(cat "$E2E_ERR")"

echo "$what: all checks passed"
