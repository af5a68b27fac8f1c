#!/usr/bin/env bash
# The parameter file under stress: another process rewrites it while Flipreel runs, it is too short
# or too long, a directory stands in its place, or its place cannot be written. Flipreel never
# crashes, never leaves a half-written file, and when the editor launch cannot keep byte 6 it says
# so on standard error once the terminal is restored, and launches all the same.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_WORK/drive"
cat > "$E2E_WORK/drive/KINEDIT.EXE" <<'SH'
#!/bin/sh
if [ -f "$MOVISTRIP_PARAMS" ]; then
    echo "STAND-IN EDITOR RAN params=[$(od -An -tu1 "$MOVISTRIP_PARAMS" | tr -s ' ' | sed 's/^ //;s/ $//')]"
else
    echo "STAND-IN EDITOR RAN params=[none]"
fi
SH
chmod +x "$E2E_WORK/drive/KINEDIT.EXE"

# Flipreel on its own parameter file; the pane's stderr is the terminal, so messages written after
# the restore stand on the shell's screen.
run_with_params() {
    local params=$1
    rm -f "$E2E_WORK/exit.status" "$E2E_WORK/stty.after"
    e2e_keys "clear; MOVISTRIP_PARAMS=$params $FLIPREEL_BIN --no-sound --wide40=off --drive-a drive; echo \"EXIT=\$?\" > exit.status; stty -a > stty.after" Enter
}

# Choice $1 on the menu launches the stand-in; it reports the bytes it found.
launch_and_expect() {
    local what=$1 choice=$2 expected=$3
    e2e_wait_for "Main Menu" || return 1
    e2e_keys "$choice"
    e2e_wait_end 10 || return 1
    [ "$(e2e_exit_status)" = 0 ] || fail "$what: exit status $(e2e_exit_status)"
    e2e_expect_terminal_restored
    e2e_wait_for "STAND-IN EDITOR RAN params=[$expected]" 5 || fail "$what: the editor did not see [$expected]"
}

bytes_of() { od -An -tu1 "$1" | tr -s ' ' | sed 's/^ //;s/ $//'; }
no_leftovers() {
    local dir=$1 what=$2
    if ls "$dir" | grep -q '\.tmp\.'; then fail "$what: a temporary file was left: $(ls "$dir")"; fi
}

e2e_start 100 30
mkdir -p "$E2E_WORK/state"

# Another process rewrites the file while the menu is up; the launch keeps its bytes and sets 6.
params="$E2E_WORK/state/rewritten"
run_with_params "$params"
e2e_wait_for "Main Menu" || e2e_finish
[ "$(bytes_of "$params")" = "45 0 28 0 0 90 0" ] || fail "fresh file holds $(bytes_of "$params")"
printf '\x0b\x01\x16\x00\x01\x4d\x00' > "$params"
launch_and_expect "rewritten while running" 2 "11 1 22 0 1 77 2"
no_leftovers "$E2E_WORK/state" "rewritten"

# A short file: the bytes it has, fresh values for the rest; afterwards a whole seven-byte file.
params="$E2E_WORK/state/short"
printf '\x32\x00\x1e' > "$params"
run_with_params "$params"
launch_and_expect "short file" 1 "50 0 30 0 0 90 1"
[ "$(stat -c %s "$params")" = 7 ] || fail "short file: $(stat -c %s "$params") bytes after the launch"

# A long file: its first seven bytes count; the launch writes byte 6 and keeps the rest.
params="$E2E_WORK/state/long"
printf '\x2d\x00\x1c\x00\x00\x5a\x00\x09\x09\x09' > "$params"
run_with_params "$params"
launch_and_expect "long file" 3 "45 0 28 0 0 90 3 9 9 9"
[ "$(stat -c %s "$params")" = 10 ] || fail "long file: $(stat -c %s "$params") bytes after the launch"
no_leftovers "$E2E_WORK/state" "short and long"

# A directory in the file's place: fresh settings, the launch goes on, and a clear message.
params="$E2E_WORK/state/directory"
mkdir -p "$params"
run_with_params "$params"
launch_and_expect "directory in its place" 1 "none"
e2e_screen | grep -qF "byte 6 of the parameter area could not be kept" ||
    fail "directory in its place: no message about byte 6 on the shell's screen"
[ -d "$params" ] || fail "directory in its place: the directory is gone"

# A place where nothing can be written (a file where the folder should be): the same.
printf 'x' > "$E2E_WORK/state/not-a-folder"
params="$E2E_WORK/state/not-a-folder/params"
run_with_params "$params"
launch_and_expect "unwritable place" 2 "none"
e2e_screen | grep -qF "byte 6 of the parameter area could not be kept" ||
    fail "unwritable place: no message about byte 6 on the shell's screen"

# The same unwritable place and the normal end: the message after the terminal is restored.
run_with_params "$params"
e2e_wait_for "Main Menu"
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "unwritable place, F9: exit status $(e2e_exit_status)"
e2e_expect_terminal_restored
e2e_screen | grep -qF "parameter file" || fail "unwritable place, F9: no message about the parameter file"
e2e_finish
