#!/usr/bin/env bash
# The working directory: the editor starts in drive A's directory, with Flipreel's relative files and
# folders made absolute so that they still name the same places; and a working directory that no
# longer exists (drive A: by default) gives a clear message and exit status 1 on a terminal given back.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_WORK/drive" "$E2E_WORK/other"
e2e_make_editor_stand_in 'echo "STAND-IN EDITOR RAN in=[$(pwd)] args=[$*] params=[$MOVISTRIP_PARAMS]"'

e2e_start 100 30

# From the work folder, drive A: is drive/: the editor runs in drive/, and the arguments handed on
# still name drive/, other/ and the recording in the work folder, as the parameter file's name does.
e2e_keys "MOVISTRIP_PARAMS=rel-params $FLIPREEL_BIN --no-sound --wide40=off --drive-a drive -b other --record-sound=sound.wav; echo \"EXIT=\$?\" > exit.status; stty -a > stty.after" Enter
e2e_wait_for "Main Menu" || e2e_finish
e2e_keys 3
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "launch: exit status $(e2e_exit_status)"
e2e_expect_terminal_restored
e2e_wait_for "STAND-IN EDITOR RAN in=[$E2E_WORK/drive] args=[--no-sound --wide40=off --drive-a $E2E_WORK/drive -b $E2E_WORK/other --record-sound=$E2E_WORK/sound.wav] params=[$E2E_WORK/rel-params]" 5
[ -f "$E2E_WORK/sound.wav" ] || fail "launch: the recording is not in the work folder"
[ "$(od -An -tu1 "$E2E_WORK/rel-params" | tr -s ' ')" = " 45 0 28 0 0 90 3" ] || fail "launch: byte 6 not in rel-params"

# A working directory removed under the shell: a message, exit 1, the terminal as it was.
rm -f "$E2E_WORK/exit.status" "$E2E_WORK/stty.after"
mkdir -p "$E2E_WORK/gone"
e2e_keys "clear; cd gone && rmdir ../gone && $FLIPREEL_BIN --no-sound; echo \"EXIT=\$?\" > $E2E_WORK/exit.status; cd $E2E_WORK; stty -a > stty.after" Enter
e2e_wait_end 10
[ "$(e2e_exit_status)" = 1 ] || fail "vanished working directory: exit status $(e2e_exit_status), expected 1"
e2e_expect_terminal_restored
e2e_wait_for "the working directory no longer exists" 5
e2e_expect_absent "Main Menu"
e2e_expect_absent "terminate called"
e2e_finish
