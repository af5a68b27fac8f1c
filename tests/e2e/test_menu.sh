#!/usr/bin/env bash
# The main menu in a real terminal: it appears, a rejected key leaves it as it was, F9 ends the
# program with the terminal restored, and "1" with a stand-in editor runs the stand-in.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_WORK/drive"
e2e_make_editor_stand_in 'stty -a > stty.editor
echo "STAND-IN EDITOR RAN args=[$*] mark=$MARK params=$(od -An -tu1 "$MOVISTRIP_PARAMS" | tr -s " ")"'

e2e_start 100 30
e2e_run_flipreel --drive-a drive
e2e_wait_for "Main Menu" || e2e_finish
e2e_wait_for "Type the number of your choice [ ]"
e2e_wait_for "Press Fn-F9 to exit program"
e2e_wait_for "4  Animate existing screens"
before=$(e2e_screen)
e2e_keys x
sleep 0.6
[ "$(e2e_screen)" = "$before" ] || fail "a rejected key changed the screen"
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "exit status $(e2e_exit_status) after F9"
e2e_expect_terminal_restored
e2e_expect_absent "Main Menu"

# Choice 1 launches the editor with byte 6 set to 1 and Flipreel's arguments (a relative folder
# made absolute: the editor starts in drive A's directory).
rm -f "$E2E_WORK/exit.status"
e2e_keys "export MARK=passed-through" Enter
e2e_run_flipreel --drive-a drive
e2e_wait_for "Main Menu" || e2e_finish
e2e_keys 1
e2e_wait_for "STAND-IN EDITOR RAN args=[--no-sound --wide40=off --drive-a $E2E_WORK/drive] mark=passed-through"
e2e_wait_for " 1"  # byte 6 of the parameter area
e2e_screen | grep -q "params= 45 0 28 0 0 90 1" || fail "byte 6 not set for the editor"
e2e_wait_end 10
e2e_expect_terminal_restored
diff -q "$E2E_WORK/stty.before" "$E2E_WORK/drive/stty.editor" >/dev/null 2>&1 ||
    diff -q "$E2E_WORK/stty.before" "$E2E_WORK/stty.editor" >/dev/null || fail "the editor got a terminal in other modes"
e2e_finish
