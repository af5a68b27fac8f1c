#!/usr/bin/env bash
# Name entry in a real terminal: menu, 4, a name, Enter, SCREEN SET NOT FOUND, Esc, the empty field
# again, F9 back to the menu.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_WORK/drive"
e2e_start 100 30
e2e_run_flipreel --drive-a drive
e2e_wait_for "Main Menu" || e2e_finish
e2e_keys 4
e2e_wait_for "Enter the name of your"
e2e_keys m i s s i n g
e2e_wait_for "missing▬▬▬"
e2e_keys Enter
e2e_wait_for "SCREEN SET NOT FOUND (press Esc)"
e2e_keys Escape
e2e_wait_for "Press Fn-F9 to return to Main Menu"
e2e_wait_for "▬▬▬▬▬▬▬▬▬▬"
e2e_keys F9
e2e_wait_for "Main Menu"
e2e_finish
