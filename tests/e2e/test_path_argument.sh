#!/usr/bin/env bash
# flipreel PATH: a screen file opens its set from its folder, a drive its only set, a drive of
# several sets the set entry; the editor launched from there gets the drive as --drive-a.
source "$(dirname "$0")/lib.sh"

e2e_make_anim_set
# The program diskette is on each drive, so F9 on the menu ends the run at once.
e2e_make_editor_stand_in 'echo "EDITOR in=[$(pwd -P)] args=[$*]"'
mkdir -p "$E2E_WORK/two"
cp "$E2E_WORK/drive/ANIM.S41" "$E2E_WORK/drive/KINEDIT.EXE" "$E2E_WORK/two/"
cp "$E2E_WORK/drive/ANIM.S41" "$E2E_WORK/two/OTHER.S41"

e2e_start 100 30
# Each way: what PATH opens on, then F9 to the menu and F9 to leave.
for case in "drive/ANIM.S42|Help Screen" "drive|Help Screen" "two|Enter the name of your"; do
    path=${case%%|*}
    shown=${case#*|}
    rm -f "$E2E_WORK/exit.status" "$E2E_WORK/stty.after"
    e2e_keys "clear" Enter
    e2e_run_flipreel "$path"
    e2e_wait_for "$shown" || e2e_finish
    if [ "$shown" = "Help Screen" ]; then
        e2e_keys Enter
        e2e_wait_for "FRAME-" 5
    fi
    e2e_keys F9
    [ "$shown" = "Help Screen" ] && { e2e_wait_for "Are you sure (Y/N)?"; e2e_keys y; }
    e2e_wait_for "Main Menu" || e2e_finish
    e2e_keys F9
    e2e_wait_end 10
    [ "$(e2e_exit_status)" = 0 ] || fail "$path: exit status $(e2e_exit_status)"
    e2e_expect_terminal_restored
done

# The editor from there: drive A: is PATH's drive, absolute, and PATH itself is not handed on.
rm -f "$E2E_WORK/exit.status"
e2e_keys "clear" Enter
e2e_run_flipreel drive/ANIM.S41
e2e_wait_for "Help Screen" || e2e_finish
e2e_keys F9
e2e_wait_for "Main Menu" || e2e_finish
e2e_keys 1
e2e_wait_end 10
e2e_wait_for "EDITOR in=[$(realpath "$E2E_WORK/drive")] args=[--no-sound --wide40=off --drive-a $E2E_WORK/drive]" 5
e2e_finish
