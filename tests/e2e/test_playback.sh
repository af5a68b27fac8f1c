#!/usr/bin/env bash
# The whole path in a real terminal on sets the test makes: menu, 4, name, help page, playback, a
# speed change, the step method, the help overlay during playback, a confirmed quit back to the
# menu; and a damaged screen file ending in the error report with the terminal restored.
source "$(dirname "$0")/lib.sh"

e2e_make_anim_set

e2e_start 100 30
e2e_run_flipreel --drive-a drive
e2e_wait_for "Main Menu" || e2e_finish
e2e_keys 4
e2e_wait_for "Enter the name of your"
e2e_keys a n i m Enter
e2e_wait_for "Help Screen" || e2e_finish
e2e_wait_for "Displays this help screen"
e2e_keys Enter
e2e_wait_for "FRAME-2" 5
e2e_wait_for "FRAME-3" 5
e2e_wait_for "FRAME-1" 5
e2e_keys Up Up Up Up
e2e_wait_for "FRAME-2" 5
# The step method: the page stands, Up steps it.
e2e_keys F2
sleep 1
first=$(e2e_screen | grep -o 'FRAME-[0-9]')
sleep 1
[ "$(e2e_screen | grep -o 'FRAME-[0-9]')" = "$first" ] || fail "the page moved in the step method"
e2e_keys Up
sleep 0.5
[ "$(e2e_screen | grep -o 'FRAME-[0-9]')" != "$first" ] || fail "Up did not step the page"
e2e_keys F1
e2e_wait_for "Help Screen"
e2e_keys Enter
e2e_wait_for "FRAME-"
e2e_keys F9
e2e_wait_for "Are you sure (Y/N)?"
e2e_keys n
e2e_wait_gone "Are you sure"
e2e_keys F9
e2e_wait_for "Are you sure (Y/N)?"
e2e_keys y
e2e_wait_for "Main Menu"

# A damaged screen file: the error report, exit status 3, the terminal restored.
printf '\x00\x00\xb8\x00\x00\xd0\x07' > "$E2E_WORK/drive/BAD.S41"
e2e_keys 4
e2e_wait_for "Enter the name of your"
e2e_keys b a d Enter
e2e_wait_for "Help Screen"
e2e_keys Enter
e2e_wait_end 10
[ "$(e2e_exit_status)" = 3 ] || fail "exit status $(e2e_exit_status) after the error report"
e2e_wait_for "Bad file mode in line"
e2e_expect_terminal_restored
e2e_finish
