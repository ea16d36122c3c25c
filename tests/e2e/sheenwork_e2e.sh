#!/usr/bin/env bash
# sheenwork as a user meets it: its own process on a private X server, real pointer and key events,
# what the screen shows read back from captures.   Usage: sheenwork_e2e.sh PATH/TO/sheenwork
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/lib.sh"

# Main-window layout at the start size of 880 x 587: columns of 268, rows of 256.
screen_x=25 screen_y=25 view_w=268 view_h=256
world_x=25 world_y=306
command_x=318 command_y=25

e2e_start_x
work="$E2E_TMP/work" # no data/ here: the torus needs none
mkdir -p "$work"

# ---- The first run: torus, drags, panels, materials, Escape ---------------------------------------------
e2e_start "$work" "$program"
e2e_wait_window Sheenwork

# Pewter is bluish: the lit torus shows as many pixels with more blue than red on the dark grey ground.
bluish() { [ "$(e2e_count $screen_x $screen_y $view_w $view_h 'b > r + 20 && b > 80')" -gt 2000 ]; }
e2e_wait_for 20 bluish

# The world view's light line runs white from the origin towards the light at (-2, 2, 2).
white_line() { [ "$(e2e_count $world_x $world_y $view_w $view_h 'r > 240 && g > 240 && b > 240')" -gt 40 ]; }
e2e_wait_for 10 white_line

# A preset from the world view's menu: Gold (row 8 after title, separator and six others) turns the
# torus warm, red well above blue.
e2e_menu $((world_x + 134)) $((world_y + 128)) 8
golden() { [ "$(e2e_count $screen_x $screen_y $view_w $view_h 'r > b + 40 && r > 80')" -gt 2000 ]; }
e2e_wait_for 20 golden

# "r" puts Pewter back.
e2e_key r $((command_x + 300)) $((command_y + 500))
e2e_wait_for 20 bluish

# Dragging light_Kd's red (cell at 200, 90 of the command window) down 100 pixels takes it to 0.00: the
# printed value changes, and with no red in the diffuse light the world view's line turns cyan.
reddish=$(e2e_count $screen_x $screen_y $view_w $view_h 'r > 70')
value_box="$((command_x + 195)) $((command_y + 70)) 60 26"
e2e_capture
before=$(e2e_region_hash $value_box)
e2e_drag $((command_x + 220)) $((command_y + 85)) $((command_x + 220)) $((command_y + 185))
value_changed() { [ "$(e2e_region_hash $value_box)" != "$before" ]; }
e2e_wait_for 20 value_changed
cyan_line() { [ "$(e2e_count $world_x $world_y $view_w $view_h 'r < 30 && g > 240 && b > 240')" -gt 40 ]; }
e2e_wait_for 20 cyan_line
no_white_line() { [ "$(e2e_count $world_x $world_y $view_w $view_h 'r > 240 && g > 240 && b > 240')" -lt 5 ]; }
e2e_wait_for 10 no_white_line
# The torus lost the red part of its diffuse light: only the highlight keeps a strong red.
less_red() { [ "$(e2e_count $screen_x $screen_y $view_w $view_h 'r > 70')" -lt $((reddish / 4)) ]; }
e2e_wait_for 10 less_red

# The panel rows below the light rows (y 240 to 500 of the command window) differ per panel.
panel_box="$((command_x + 5)) $((command_y + 235)) 520 270"
e2e_capture
material_panel=$(e2e_region_hash $panel_box)
panel_is() { [ "$(e2e_region_hash $panel_box)" = "$1" ]; }
panel_is_not() { [ "$(e2e_region_hash $panel_box)" != "$1" ]; }

e2e_key s $((screen_x + 100)) $((screen_y + 100))
e2e_wait_for 20 panel_is_not "$material_panel"
e2e_wait_stable
spot_panel=$(e2e_region_hash $panel_box)

e2e_key l $((command_x + 300)) $((command_y + 500))
e2e_wait_for 20 panel_is_not "$spot_panel"
e2e_wait_stable
lmodel_panel=$(e2e_region_hash $panel_box)
[ "$lmodel_panel" != "$material_panel" ] || e2e_fail "light-model panel looks like the material panel"

e2e_key m $((world_x + 100)) $((world_y + 100))
e2e_wait_for 20 panel_is "$material_panel"

# The command menu's "Spotlight & attenuation" (row 4) acts as "s".
e2e_menu $((command_x + 300)) $((command_y + 500)) 4
e2e_wait_for 20 panel_is "$spot_panel"

e2e_key Escape $((command_x + 300)) $((command_y + 500))
e2e_wait_exit 20
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "Escape ended with status $E2E_STATUS, not 0"

# ---- The world view follows a turn at once --------------------------------------------------------------
# Press in the screen view, move 90 pixels in one step and hold: the world view must show the camera
# turned without waiting for another event, the same picture that the release (which turns nothing)
# leaves.
e2e_start "$work" "$program"
e2e_wait_window Sheenwork
e2e_wait_for 20 bluish
e2e_wait_stable
world_box="$world_x $world_y $view_w $view_h"
unturned=$(e2e_region_hash $world_box)
e2e_move $((screen_x + 90)) $((screen_y + 128))
xdotool mousedown 1
e2e_move $((screen_x + 180)) $((screen_y + 128))
e2e_wait_stable
held=$(e2e_region_hash $world_box)
xdotool mouseup 1
e2e_wait_stable
released=$(e2e_region_hash $world_box)
[ "$held" != "$unturned" ] || e2e_fail "the world view did not follow the turn"
[ "$held" = "$released" ] || e2e_fail "the world view lagged behind the turn until the release"

# ---- A value dragged to zero one pixel at a time --------------------------------------------------------
# light_pos x from -2.00 up 200 single pixels of 0.01 each, in four strokes (the screen's top edge is
# near), stops a hair from zero: it must print as the "0.00" of light_Ka's red below it.
for stroke in 1 2 3 4; do
    e2e_move $((command_x + 215)) $((command_y + 25))
    xdotool mousedown 1
    for ((i = 1; i <= 50; i++)); do
        e2e_move $((command_x + 215)) $((command_y + 25 - i))
    done
    xdotool mouseup 1
done
e2e_wait_stable
# Each value's box ends short of the comma behind it.
[ "$(e2e_region_hash $((command_x + 208)) $((command_y + 12)) 50 22)" = "$(e2e_region_hash $((command_x + 198)) $((command_y + 42)) 50 22)" ] ||
    e2e_fail "light_pos x dragged to zero does not print as light_Ka's 0.00"

# ---- Resizes: each shows at once what a fresh start at that size shows ------------------------------------
e2e_key Escape 5 5
e2e_wait_exit 20
e2e_start "$work" "$program"
e2e_wait_window Sheenwork
e2e_wait_for 20 bluish
e2e_resize_matches_fresh Sheenwork 1200 900 "$work" "$program"
e2e_resize_matches_fresh Sheenwork 640 480 "$work" "$program"
e2e_key Escape 5 5
e2e_wait_exit 20

# ---- A model file that is not there ---------------------------------------------------------------------
e2e_start "$work" "$program"
e2e_wait_window Sheenwork
e2e_wait_for 20 bluish
# Models menu of the screen view: "Soccerball" is row 4.
e2e_menu $((screen_x + 134)) $((screen_y + 128)) 4
e2e_wait_exit 20
[ "$E2E_STATUS" -eq 1 ] || e2e_fail "a missing model ended with status $E2E_STATUS, not 1"
grep -qF "kroReadOBJ() failed: can't open data file \"data/soccerball.obj\"." "$E2E_ERR" ||
    e2e_fail "no reader message on standard error: $(cat "$E2E_ERR")"

echo "sheenwork end-to-end: all checks passed"
