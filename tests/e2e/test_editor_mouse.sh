#!/usr/bin/env bash
# The editor's mouse in a real terminal (tmux): mouse reports are asked for on the editing screen
# only and turned off at the end; a click places the cursor, a drag draws the picked character
# along its path, and the saved screen holds what was drawn. The player asks for none.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_WORK/drive"
# The 40-column page stands at rows 3-27, columns 31-70 of the 100x30 pane: display cell (row,
# column) is terminal cell (row + 2, column + 30).
sgr() { e2e_tmux send-keys -t e2e -l $'\e'"[<$1;$(($3 + 30));$(($2 + 2))$4"; }
click() { sgr 0 "$1" "$2" M && sgr 0 "$1" "$2" m; }
# Whether the pane has mouse reports on at all, those of moves with a button held, the SGR form.
mouse_flags() { e2e_tmux display-message -p -t e2e '#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}'; }
byte_at() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
cell_offset() { echo $((7 + 2 * (($1 - 1) * 40 + $2 - 1))); }

e2e_start 100 30
e2e_run_flipreel --drive-a drive
e2e_wait_for "Main Menu" || e2e_finish
[ "$(mouse_flags)" = 000 ] || fail "the player asked for mouse reports: $(mouse_flags)"
e2e_keys 2
e2e_wait_for "1/1 01:01" || e2e_finish
[ "$(mouse_flags)" = 111 ] || fail "the editing screen has not asked for mouse, button-motion and SGR reports: $(mouse_flags)"

click 3 5
e2e_wait_for "1/1 03:05" || e2e_finish
# A drag from row 5, column 2 to column 6 in two moves, the second skipping cells, then down to row 7.
sgr 0 5 2 M
sgr 32 5 3 M
sgr 32 5 6 M
sgr 32 7 6 M
sgr 0 7 6 m
e2e_wait_for "1/1 07:06" || e2e_finish
e2e_keys C-s
e2e_wait_for "Save the set as"
e2e_keys m o u s e Enter
e2e_wait_for "Saved MOUSE" || e2e_finish
e2e_keys F9
e2e_wait_for "Main Menu" || e2e_finish
[ "$(mouse_flags)" = 000 ] || fail "mouse reports still on back in the menu: $(mouse_flags)"
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "exit status $(e2e_exit_status)"
e2e_expect_terminal_restored
[ "$(mouse_flags)" = 000 ] || fail "mouse reports still on after the end: $(mouse_flags)"

screen="$E2E_WORK/drive/MOUSE.S41"
[ -f "$screen" ] || fail "MOUSE.S41 was not written"
for cell in "5 2" "5 3" "5 4" "5 5" "5 6" "6 6" "7 6"; do
    # shellcheck disable=SC2086
    offset=$(cell_offset $cell)
    [ "$(byte_at "$screen" "$offset")" = 219 ] || fail "no block character drawn at $cell"
    [ "$(byte_at "$screen" $((offset + 1)))" = 7 ] || fail "the block at $cell is not in the pen's colours"
done
for cell in "3 5" "5 1" "5 7" "6 5" "8 6"; do
    # shellcheck disable=SC2086
    [ "$(byte_at "$screen" "$(cell_offset $cell)")" = 32 ] || fail "something drawn at $cell"
done
e2e_finish
