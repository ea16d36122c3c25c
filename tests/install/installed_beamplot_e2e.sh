#!/usr/bin/env bash
# The installed beamplot started as its desktop entry starts it (its Exec in its Path, the installed
# share/kro) on a private X server: it finds the installed sample models and shows the soccer ball.
#   Usage: installed_beamplot_e2e.sh BUILD
set -euo pipefail
build=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
source "$here/../e2e/lib.sh"

prefix=$E2E_TMP/prefix
cmake --install "$build" --prefix "$prefix" >"$E2E_TMP/install.log" || e2e_fail "cmake --install: $(cat "$E2E_TMP/install.log")"
entry=$prefix/share/applications/beamplot.desktop
program=$(sed -n 's/^Exec=//p' "$entry")
folder=$(sed -n 's/^Path=//p' "$entry")
[ -x "$program" ] && [ -d "$folder/data" ] || e2e_fail "the desktop entry names no program or no folder with data/"

e2e_start_x
e2e_start "$folder" "$program"
e2e_wait_window Beamplot

# The screen view (306, 25, 256 x 256) on its dark grey background: the ball's white patches and its
# black ones, both in plenty, and nothing but a ball shows both.
ball_shown()
{
    [ "$(e2e_count 306 25 256 256 'r > 190 && g > 190 && b > 190')" -gt 2000 ] &&
        [ "$(e2e_count 306 25 256 256 'r < 30 && g < 30 && b < 30')" -gt 3000 ]
}
e2e_wait_for 30 ball_shown

e2e_key Escape 434 153
e2e_wait_exit 20
[ "$E2E_STATUS" -eq 0 ] || e2e_fail "Escape ended the installed beamplot with status $E2E_STATUS, not 0"
echo "installed beamplot: all checks passed"
