#!/usr/bin/env bash
# Drive B: as a 1.44 MB FAT diskette image made from the demo set: the demo plays from it, the
# image is left as it was; an editor inside an image on drive A: is found but cannot start ("Error
# in EXE file", exit status 1); a file that is no drive at all is refused at start with status 1.
source "$(dirname "$0")/lib.sh"

image="$E2E_WORK/demo.img"
mkfs.fat -C "$image" 1440 >/dev/null || fail "mkfs.fat failed"
mcopy -i "$image" "$DEMO_DIR"/DEMO.S4? :: || fail "mcopy failed"
before=$(sha256sum "$image")
e2e_make_editor_stand_in  # the exit looks for the program diskette

e2e_start 100 30
e2e_run_flipreel --drive-a drive --drive-b demo.img
e2e_wait_for "Main Menu" || e2e_finish
e2e_keys 4
e2e_wait_for "Enter the name of your"
e2e_keys b : d e m o Enter
e2e_wait_for "Help Screen" || e2e_finish
e2e_keys Enter
e2e_wait_for "FLIPREEL DEMO" 5
e2e_wait_for "2/8" 5
e2e_wait_for "3/8" 5
e2e_keys F9
e2e_wait_for "Are you sure (Y/N)?"
e2e_keys y
e2e_wait_for "Main Menu"
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "exit status $(e2e_exit_status) after leaving"
e2e_expect_terminal_restored
[ "$(sha256sum "$image")" = "$before" ] || fail "the image changed"

# Drive A: as an image that holds the editor: the diskette check finds it, the launch cannot start it.
mcopy -i "$image" "$E2E_WORK/drive/KINEDIT.EXE" :: || fail "mcopy failed"
rm -f "$E2E_WORK/exit.status"
e2e_run_flipreel --drive-a demo.img
e2e_wait_for "Main Menu" || e2e_finish
e2e_keys 1
e2e_wait_end 10
[ "$(e2e_exit_status)" = 1 ] || fail "exit status $(e2e_exit_status) for an editor inside an image"
e2e_wait_for "Error in EXE file"
e2e_expect_terminal_restored

# A file that is neither a directory, an image nor an archive.
printf 'just text\n' > "$E2E_WORK/notes.txt"
rm -f "$E2E_WORK/exit.status"
e2e_run_flipreel --drive-b notes.txt
e2e_wait_end 10
[ "$(e2e_exit_status)" = 1 ] || fail "exit status $(e2e_exit_status) for a file that is no drive"
e2e_wait_for "is not a directory, a FAT diskette image or an archive"
e2e_finish
