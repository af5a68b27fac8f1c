#!/usr/bin/env bash
# The second program (the machine, the application shell and the terminal, no player): it shows its
# page with drive A's files, ends on a key with the terminal given back, and launches from drive A's
# folder with its own arguments.
#
#     test_show_page.sh SHOW_PAGE SCREEN_TOOL DEMO_DIR
source "$(dirname "$0")/../e2e/lib.sh"

mkdir -p "$E2E_WORK/elsewhere"
e2e_make_editor_stand_in 'echo "LAUNCHED in=[$(pwd -P)] args=[$*]"'
printf 'x' > "$E2E_WORK/drive/SOME.TXT"
drive=$(realpath "$E2E_WORK/drive")

e2e_start 100 30
e2e_keys "cd elsewhere && $FLIPREEL_BIN --no-sound -a ../drive; echo \"EXIT=\$?\" > ../exit.status; cd ..; stty -a > stty.after" Enter
e2e_wait_for "A page of its own" || e2e_finish
e2e_wait_for "SOME    .TXT" 2
e2e_keys x
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "a key: exit status $(e2e_exit_status), not 0"
e2e_expect_terminal_restored

rm -f "$E2E_WORK/exit.status" "$E2E_WORK/stty.after"
e2e_keys "clear; cd elsewhere && $FLIPREEL_BIN --no-sound -a ../drive; echo \"EXIT=\$?\" > ../exit.status; cd ..; stty -a > stty.after" Enter
e2e_wait_for "A page of its own" || e2e_finish
e2e_keys L
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "launch: exit status $(e2e_exit_status), not 0"
e2e_expect_terminal_restored
e2e_wait_for "LAUNCHED in=[$drive] args=[--from-second-program]" 5
e2e_finish
