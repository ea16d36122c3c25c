#!/usr/bin/env bash
# beamplot as a user meets it: its own process on a private X server, real pointer and key events, what the
# screen shows read back from captures, and its exit statuses.   Usage: beamplot_e2e.sh PATH/TO/beamplot
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/lib.sh"

# Main-window layout at the start size of 587 x 587: views of 256 x 256, the command window below both.
world_x=25 world_y=25 view=256
screen_x=306 screen_y=25
command_x=25 command_y=306

# The models are fixture cubes, so that what the screen view shows can be predicted: the soccer ball's
# name holds a pure red one, the fedora's a pure green one (no ambient, no specular part), so a face's
# channel is 255 times the cosine between its normal and the light.
work="$E2E_TMP/work"
mkdir -p "$work/data"
cube()
{
    cat <<EOF
mtllib $1.mtl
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
}
cube red >"$work/data/soccerball.obj"
printf 'newmtl paint\nKa 0 0 0\nKd 1 0 0\nKs 0 0 0\n' >"$work/data/red.mtl"
cube green >"$work/data/fedorix.obj"
printf 'newmtl paint\nKa 0 0 0\nKd 0 1 0\nKs 0 0 0\n' >"$work/data/green.mtl"
empty="$E2E_TMP/empty"
mkdir -p "$empty"

e2e_start_x

# ---- Conditions on the last capture ---------------------------------------------------------------------
# The screen view's middle: the cube face towards the camera.
screen_middle_is() { e2e_pixel_is $((screen_x + 128)) $((screen_y + 128)) "$1" "$2" "$3" "${4:-3}"; }
world_middle_red() { [ "$(e2e_count $((world_x + 120)) $((world_y + 120)) 16 16 'r > 100 && g < 10')" -gt 200 ]; }
world_middle_not_red() { [ "$(e2e_count $((world_x + 120)) $((world_y + 120)) 16 16 'r > 100 && g < 10')" -eq 0 ]; }
# The hint on the help line at 240, yellow.
hint_shown() { [ "$(e2e_count $command_x $((command_y + 222)) 537 24 'r == 255 && g == 255 && b == 0')" -gt 200 ]; }
# Green values in a row of the command window, between x 180 and the comma at 230.
row_has_values() { [ "$(e2e_count $((command_x + 180)) $((command_y + $1 - 16)) 48 18 'r == 0 && g == 255 && b == 128')" -gt 20 ]; }
row_has_text() { [ "$(e2e_count $((command_x + 180)) $((command_y + $1 - 16)) 48 18 'r == 255 && g == 255 && b == 255')" -gt 20 ]; }
look_at_first() { row_has_values 80 && row_has_text 200; }
light_first() { row_has_text 80 && row_has_values 200; }
world_line() { [ "$(e2e_count $world_x $world_y $view $view 'r == 255 && g == 255 && b == 255')" -gt 40 ]; }

# A drag on a cell: press a few pixels above its baseline at (x + 20), move by dy (negative is up).
drag_cell()
{
    local x=$((command_x + $1 + 20)) y=$((command_y + $2 - 5))
    e2e_drag $x $y $x $((y + $3))
}

# ---- Start: default model with its material, the command text, the light line ----------------------------
e2e_start "$work" "$program"
e2e_wait_window Beamplot
# Start light (1.5, 1, 1, 0): cosine 0.485 on the face towards the camera, 124 of 255 in pure red.
e2e_wait_for 20 screen_middle_is 124 0 0
e2e_wait_for 10 hint_shown
e2e_wait_for 10 look_at_first
e2e_wait_for 10 world_line
e2e_wait_for 10 world_middle_red
# Labels are black on the light grey main window above each sub-window.
labels() { [ "$(e2e_count 25 8 200 14 'r < 60 && g < 60 && b < 60')" -gt 30 ] &&
    [ "$(e2e_count 306 8 200 14 'r < 60 && g < 60 && b < 60')" -gt 30 ] &&
    [ "$(e2e_count 25 289 250 14 'r < 60 && g < 60 && b < 60')" -gt 30 ]; }
e2e_wait_for 10 labels

# ---- The lesson, with real drags ----------------------------------------------------------------------------
# Before the swap the row at 200 holds the light-position call and no cell: a drag there changes nothing.
e2e_wait_stable
views_before=$(e2e_region_hash $world_x $world_y $((2 * view + 25)) $view)
drag_cell 180 200 20
e2e_wait_stable
[ "$(e2e_region_hash $world_x $world_y $((2 * view + 25)) $view)" = "$views_before" ] ||
    e2e_fail "a drag on the light-position call's row changed the views"

# Light (1.5, 1, 1, 0) to (0, 0, 1, 0): x down 15 pixels, y down 10. The face towards the camera is now
# lit head-on.
drag_cell 180 40 15
drag_cell 240 40 10
e2e_wait_for 20 screen_middle_is 255 0 0
# Eye (0, 0, 2) to (2, 0, 0): x up 20 pixels, z down 20. The camera now looks at the +x face, which a
# light fixed in the world on +z leaves dark.
e2e_capture
world_before=$(e2e_region_hash $world_x $world_y $view $view)
drag_cell 180 80 -20
drag_cell 300 80 20
e2e_wait_for 20 screen_middle_is 0 0 0
world_moved() { [ "$(e2e_region_hash $world_x $world_y $view $view)" != "$world_before" ]; }
e2e_wait_for 10 world_moved

# "s" puts the light call first: the light is given in eye coordinates and comes along with the camera,
# so the face the camera looks at is lit head-on again; the text shows the new order.
e2e_key s $((screen_x + 100)) $((screen_y + 100))
e2e_wait_for 20 screen_middle_is 255 0 0
e2e_wait_for 10 light_first
# The look-at rows moved down with their cells: the row at 200 now holds the up vector, and dragging
# its z (across the camera's view along -x) up by 5 pixels rolls the camera, which the world view shows.
e2e_wait_stable
world_before=$(e2e_region_hash $world_x $world_y $view $view)
drag_cell 300 200 -5
e2e_wait_for 20 world_moved

# "r" restores the thirteen values but keeps the light call first.
e2e_key r $((command_x + 300)) $((command_y + 240))
e2e_wait_for 20 screen_middle_is 124 0 0
e2e_wait_for 10 light_first
e2e_wait_for 10 hint_shown

# The command menu's "[s]  Swap lookat/position calls" (row 2) acts as "s".
e2e_menu $((command_x + 450)) $((command_y + 230)) 2
e2e_wait_for 20 look_at_first

# ---- Menus of the views -------------------------------------------------------------------------------------
# "Toggle model" (row 0, the world menu's only entry) hides the world view's model, and only that.
e2e_menu $((world_x + 30)) $((world_y + 230)) 0
e2e_wait_for 20 world_middle_not_red
e2e_wait_for 10 world_line
e2e_wait_for 10 screen_middle_is 124 0 0
e2e_menu $((world_x + 30)) $((world_y + 230)) 0
e2e_wait_for 20 world_middle_red

# Models menu: "Fedorix" (row 3) loads the green cube, "Soccerball" (row 2) the red one again; the title
# (row 0) changes nothing.
e2e_menu $((screen_x + 128)) $((screen_y + 128)) 3
e2e_wait_for 20 screen_middle_is 0 124 0
e2e_menu $((screen_x + 128)) $((screen_y + 128)) 0
e2e_wait_stable
screen_middle_is 0 124 0 || e2e_fail "the models menu's title changed the model"
e2e_menu $((screen_x + 128)) $((screen_y + 128)) 2
e2e_wait_for 20 screen_middle_is 124 0 0

# "Quit" (row 5 of the command menu) ends the program with status 0.
e2e_menu $((command_x + 450)) $((command_y + 230)) 5
e2e_wait_exit 20
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "Quit ended with status $E2E_STATUS, not 0"

# ---- Escape from each of the four windows ------------------------------------------------------------------
for place in "main 5 5" "world $((world_x + 128)) $((world_y + 128))" \
    "screen $((screen_x + 128)) $((screen_y + 128))" "command $((command_x + 268)) $((command_y + 128))"; do
    read -r name x y <<<"$place"
    e2e_start "$work" "$program"
    e2e_wait_window Beamplot
    e2e_wait_for 20 screen_middle_is 124 0 0
    e2e_key Escape "$x" "$y"
    e2e_wait_exit 20
    [ "$E2E_STATUS" -eq 0 ] || e2e_fail "Escape over the $name window ended with status $E2E_STATUS, not 0"
done

# ---- A value dragged to zero one pixel at a time --------------------------------------------------------
# Eye z from 2.00 down 20 single pixels of 0.1 each stops a hair from zero, which must print as the
# "0.00" of eye x beside it, not as a wider "-0.00".
e2e_start "$work" "$program"
e2e_wait_window Beamplot
e2e_wait_for 20 screen_middle_is 124 0 0
e2e_move $((command_x + 310)) $((command_y + 75))
xdotool mousedown 1
for ((i = 1; i <= 20; i++)); do
    e2e_move $((command_x + 310)) $((command_y + 75 + i))
done
xdotool mouseup 1
e2e_wait_stable
# Each value's box ends short of the comma behind it.
[ "$(e2e_region_hash $((command_x + 298)) $((command_y + 62)) 50 22)" = "$(e2e_region_hash $((command_x + 178)) $((command_y + 62)) 50 22)" ] ||
    e2e_fail "eye z dragged to zero does not print as eye x's 0.00"

# ---- Resizes: each shows at once what a fresh start at that size shows ------------------------------------
e2e_key Escape 5 5
e2e_wait_exit 20
e2e_start "$work" "$program"
e2e_wait_window Beamplot
e2e_wait_for 20 screen_middle_is 124 0 0
e2e_resize_matches_fresh Beamplot 1200 900 "$work" "$program"
e2e_resize_matches_fresh Beamplot 640 480 "$work" "$program"
e2e_key Escape 5 5
e2e_wait_exit 20

# ---- No data/: the first redraw needs the default model -----------------------------------------------------
e2e_start "$empty" "$program"
e2e_wait_exit 30
[ "$E2E_STATUS" -eq 1 ] || e2e_fail "without data/ the program ended with status $E2E_STATUS, not 1"
grep -qxF "kroReadOBJ() failed: can't open data file \"data/soccerball.obj\"." "$E2E_ERR" ||
    e2e_fail "no reader message on standard error: $(cat "$E2E_ERR")"

echo "beamplot end-to-end: all checks passed"
