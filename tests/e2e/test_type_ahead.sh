#!/usr/bin/env bash
# Keys typed before Flipreel starts are not taken by the first menu: "4" typed while the shell
# still runs something else does not open the entry screen; the first key that counts is one
# pressed once the menu is there.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_WORK/drive"
# The program diskette is there, so F9 on the menu ends the run at once.
printf '#!/bin/sh\n' > "$E2E_WORK/drive/KINEDIT.EXE"
chmod +x "$E2E_WORK/drive/KINEDIT.EXE"
e2e_start 100 30

rm -f "$E2E_WORK/started"
e2e_keys "touch started; sleep 1; $FLIPREEL_BIN --no-sound --wide40=off --drive-a drive; echo \"EXIT=\$?\" > exit.status; stty -a > stty.after" Enter
for _ in $(seq 1 50); do
    [ -f "$E2E_WORK/started" ] && break
    sleep 0.1
done
# Typed ahead while sleep runs: the choice of the entry screen and a name.
e2e_keys 4 a n i m Enter
e2e_wait_for "Main Menu" || e2e_finish
sleep 0.5
e2e_expect_absent "Enter the name of your"
e2e_screen | grep -qF "Main Menu" || fail "the menu did not stay"

# A key pressed now counts.
e2e_keys 4
e2e_wait_for "Enter the name of your" || e2e_finish
e2e_keys F9
e2e_wait_for "Main Menu"
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "exit status $(e2e_exit_status), expected 0"
e2e_expect_terminal_restored
e2e_finish
