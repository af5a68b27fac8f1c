#!/usr/bin/env bash
# The editor and the player together in a real terminal: from Flipreel's menu, 2, typing in two
# colours, Ctrl+S with a name, PgDn, a second screen, F9 back to the menu, 4 and the name: the typed
# screens play, cell by cell as their files hold them. Choice 1 on a copy of the demo: a change
# undone and saved leaves every file byte for byte as it was. SIGHUP with unsaved work: the next
# start takes it back and a save puts it in the file. A zip drive refuses the save and stays as it
# was; a copy goes to a folder instead.
source "$(dirname "$0")/lib.sh"

EDITOR_BIN=$(dirname "$FLIPREEL_BIN")/flipreel-edit
mkdir -p "$E2E_WORK/drive"

# The 25 rows of the page on view (the pane is 100x30: the 40-column page stands at rows 3-27,
# columns 31-70), trailing blanks dropped.
page_rows() { e2e_screen | sed -n '3,27p' | cut -c31-70 | sed 's/ *$//'; }
file_rows() { "$SCREEN_TOOL" show "$1" | sed -n 's/^ *[0-9]*|//p' | sed 's/ *$//'; }
# The byte at offset (from 0) of a file, in decimal.
byte_at() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }

e2e_start 100 30

# ---- From the menu to the editor and back, and the typed screens played.
e2e_run_flipreel --drive-a drive
e2e_wait_for "Main Menu" || e2e_finish
e2e_keys 2
e2e_wait_for "1/1 01:01" || e2e_finish
e2e_keys H E L L O Space C-Up C-Up W O R L D
e2e_keys C-s
e2e_wait_for "Save the set as"
e2e_keys m i n e Enter
e2e_wait_for "Saved MINE"
e2e_keys PgDn
e2e_wait_for "2/2"
e2e_keys Enter Enter S E C O N D
e2e_keys F9
e2e_wait_for "Save the changes before leaving?"
e2e_keys y
e2e_wait_for "Main Menu" || e2e_finish
[ -f "$E2E_WORK/drive/MINE.S41" ] && [ -f "$E2E_WORK/drive/MINE.S42" ] || fail "the set's files were not written"
[ "$(byte_at "$E2E_WORK/drive/MINE.S41" 7)" = 72 ] || fail "MINE.S41 does not begin with H"
[ "$(byte_at "$E2E_WORK/drive/MINE.S41" 8)" = 7 ] || fail "H is not in the first colours"
[ "$(byte_at "$E2E_WORK/drive/MINE.S41" 20)" = 9 ] || fail "W is not in the colour two Ctrl+Up on"
e2e_keys 4
e2e_wait_for "Enter the name of your"
e2e_keys m i n e Enter
e2e_wait_for "Help Screen" || e2e_finish
e2e_keys Enter
sleep 0.5
e2e_keys F2  # the step method: each page stands until Up
sleep 0.5
matched=""
for step in 1 2; do
    shown=$(page_rows)
    for n in 1 2; do
        [ "$shown" = "$(file_rows "$E2E_WORK/drive/MINE.S4$n")" ] && matched="$matched $n"
    done
    e2e_keys Up
    sleep 0.5
done
[ "$(echo "$matched" | tr ' ' '\n' | sort | tr -d '\n')" = 12 ] || fail "the pages played were not the files' (matched:$matched)"
e2e_keys F9
e2e_wait_for "Are you sure (Y/N)?"
e2e_keys y
e2e_wait_for "Main Menu"
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "exit status $(e2e_exit_status) after F9 on the menu"
e2e_expect_terminal_restored

# ---- Choice 1 on a copy of the demo: a change, undone, saved: every file as it was.
mkdir -p "$E2E_WORK/copy"
cp "$DEMO_DIR"/DEMO.S4? "$E2E_WORK/copy/"
rm -f "$E2E_WORK/exit.status"
e2e_keys clear Enter
e2e_run_flipreel --drive-a copy
e2e_wait_for "Main Menu" || e2e_finish
e2e_keys 1
e2e_wait_for "Change which screen set?"
e2e_keys d e m o Enter
e2e_wait_for "1/8" || e2e_finish
e2e_keys Z C-z C-s
e2e_wait_for "Saved DEMO"
for f in "$DEMO_DIR"/DEMO.S4?; do
    cmp -s "$f" "$E2E_WORK/copy/$(basename "$f")" || fail "$(basename "$f") changed"
done
e2e_keys F9
e2e_wait_for "Main Menu"
e2e_keys F9
e2e_wait_end 10

# ---- SIGHUP with unsaved work; the next start takes it back.
e2e_make_with_pid
rm -f "$E2E_WORK/exit.status"
e2e_keys "clear; sh with-pid.sh pid $EDITOR_BIN --no-sound --wide40=off --drive-a drive kept; echo \"EXIT=\$?\" > exit.status" Enter
e2e_wait_for "4 for 40 columns" || e2e_finish
e2e_keys 4
e2e_wait_for "1/1 01:01"
e2e_keys K E P T
sleep 1.5  # the work is kept at most twice a second
kill -HUP "$(cat "$E2E_WORK/pid")"
e2e_wait_end 10
[ "$(e2e_exit_status)" = 129 ] || fail "exit status $(e2e_exit_status) after SIGHUP"
[ ! -f "$E2E_WORK/drive/KEPT.S41" ] || fail "the drive was written without a save"
rm -f "$E2E_WORK/exit.status"
e2e_keys "clear; $EDITOR_BIN --no-sound --wide40=off --drive-a drive kept; echo \"EXIT=\$?\" > exit.status" Enter
e2e_wait_for "4 for 40 columns" || e2e_finish  # the set is not on the drive: nothing was saved
e2e_keys 4
e2e_wait_for "Take it back?" || e2e_finish
e2e_keys y
e2e_wait_for "KEPT"
e2e_keys C-s
e2e_wait_for "Saved KEPT"
e2e_keys F9
e2e_wait_end 10
[ "$(byte_at "$E2E_WORK/drive/KEPT.S41" 7)" = 75 ] || fail "the kept work is not in KEPT.S41"

# ---- A zip drive: the save refused, the archive as it was.
(cd "$DEMO_DIR" && zip -q "$E2E_WORK/demo.zip" DEMO.S4?) || fail "zip failed"
cp "$E2E_WORK/demo.zip" "$E2E_WORK/demo.zip.before"
rm -f "$E2E_WORK/exit.status"
e2e_keys "clear; $EDITOR_BIN --no-sound --wide40=off --drive-a demo.zip demo; echo \"EXIT=\$?\" > exit.status" Enter
e2e_wait_for "1/8" || e2e_finish
mkdir -p "$E2E_WORK/copyout"
e2e_keys Z C-s
e2e_wait_for "copy in a folder?"
e2e_keys y
e2e_wait_for "The folder to save"
e2e_keys c o p y o u t Enter
e2e_wait_for "A copy is in"
[ "$(byte_at "$E2E_WORK/copyout/DEMO.S41" 7)" = 90 ] || fail "the copy in the folder does not hold the change"
e2e_keys F9
e2e_wait_for "Save the changes before leaving?"
e2e_keys n
e2e_wait_end 10
cmp -s "$E2E_WORK/demo.zip" "$E2E_WORK/demo.zip.before" || fail "the archive changed"
e2e_finish
