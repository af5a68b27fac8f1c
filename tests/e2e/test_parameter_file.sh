#!/usr/bin/env bash
# The parameter file under stress: another process rewrites it while Flipreel runs, it is too short
# or too long, a directory stands in its place, or its place cannot be written. Flipreel never
# crashes, never leaves a half-written file, and when the editor launch cannot keep byte 6 it says
# so on standard error once the terminal is restored, and launches all the same. A write goes into
# the file in place (a link stays a link, the mode and the other bytes stay); what is not a regular
# file or is read-only is never written; without a home nothing is created; two writers at once
# lose nothing.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_WORK/drive"
e2e_make_editor_stand_in 'if [ -f "$MOVISTRIP_PARAMS" ]; then
    echo "STAND-IN EDITOR RAN params=[$(od -An -tu1 "$MOVISTRIP_PARAMS" | tr -s " " | sed "s/^ //;s/ $//")]"
else
    echo "STAND-IN EDITOR RAN params=[none]"
fi'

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
# The file the editor shares, through a link and with a mode of its own: the launch writes byte 6
# into that file and leaves the link, the mode and the other bytes as they were.
printf '\x0b\x01\x16\x00\x01\x4d\x00' > "$E2E_WORK/state/shared"
chmod 640 "$E2E_WORK/state/shared"
ln -s shared "$E2E_WORK/state/link"
run_with_params "$E2E_WORK/state/link"
launch_and_expect "through a link" 2 "11 1 22 0 1 77 2"
[ -L "$E2E_WORK/state/link" ] || fail "through a link: the link was replaced by a file"
[ "$(stat -c %a "$E2E_WORK/state/shared")" = 640 ] || fail "through a link: mode $(stat -c %a "$E2E_WORK/state/shared")"
[ "$(bytes_of "$E2E_WORK/state/shared")" = "11 1 22 0 1 77 2" ] || fail "through a link: $(bytes_of "$E2E_WORK/state/shared")"

# No home to keep the file in: Flipreel runs on the fresh settings, says so, and creates nothing.
rm -f "$E2E_WORK/exit.status" "$E2E_WORK/stty.after"
e2e_keys "clear; env -u MOVISTRIP_PARAMS HOME=$E2E_WORK/no-home $FLIPREEL_BIN --no-sound --wide40=off --drive-a drive; echo \"EXIT=\$?\" > exit.status; stty -a > stty.after" Enter
e2e_wait_for "Main Menu" || e2e_finish
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "no home: exit status $(e2e_exit_status)"
e2e_expect_terminal_restored
e2e_wait_for "kept in memory only" 5 || fail "no home: no message"
[ ! -e "$E2E_WORK/no-home" ] || fail "no home: $E2E_WORK/no-home was created"

# --set-param and --show-params need no terminal. $1: the expected status; the rest: the command.
expect_status() {
    local expected=$1
    shift
    timeout 10 "$@" >"$E2E_WORK/out" 2>&1
    local status=$?
    [ "$status" = "$expected" ] || fail "$*: exit status $status, expected $expected: $(cat "$E2E_WORK/out")"
}
expect_said() { grep -qF -- "$1" "$E2E_WORK/out" || fail "expected '$1' in: $(cat "$E2E_WORK/out")"; }

# What is not a regular file, or is read-only, is never written (and a FIFO never waited on).
mkfifo "$E2E_WORK/state/fifo"
expect_status 1 env MOVISTRIP_PARAMS="$E2E_WORK/state/fifo" "$FLIPREEL_BIN" --set-param 1=2
expect_said "not a regular file"
[ -p "$E2E_WORK/state/fifo" ] || fail "the FIFO was replaced"
printf '\x01\x02\x03\x04\x05\x06\x07' > "$E2E_WORK/state/read-only"
chmod 444 "$E2E_WORK/state/read-only"
expect_status 1 env MOVISTRIP_PARAMS="$E2E_WORK/state/read-only" "$FLIPREEL_BIN" --set-param 6=1
expect_said "read-only"
[ "$(bytes_of "$E2E_WORK/state/read-only")" = "1 2 3 4 5 6 7" ] || fail "the read-only file was written"

# --show-params only reads; without a home it shows the fresh settings and says why.
expect_status 0 env MOVISTRIP_PARAMS="$E2E_WORK/state/absent" "$FLIPREEL_BIN" --show-params
expect_said "$E2E_WORK/state/absent: 45 0 28 0 0 90 0"
[ ! -e "$E2E_WORK/state/absent" ] || fail "--show-params created the file"
expect_status 0 env -u MOVISTRIP_PARAMS -u XDG_STATE_HOME HOME="$E2E_WORK/no-home" "$FLIPREEL_BIN" --show-params
expect_said "(in memory): 45 0 28 0 0 90 0"
expect_said "HOME ($E2E_WORK/no-home) is not a folder"
[ ! -e "$E2E_WORK/no-home" ] || fail "--show-params without a home: $E2E_WORK/no-home was created"
mkdir -p "$E2E_WORK/empty"
expect_status 1 env -C "$E2E_WORK/empty" -u MOVISTRIP_PARAMS -u XDG_STATE_HOME -u HOME "$FLIPREEL_BIN" --set-param 6=1
expect_said "HOME is not set"
[ -z "$(ls -A "$E2E_WORK/empty")" ] || fail "without HOME something was created in the working directory"

# A relative XDG_STATE_HOME is ignored: the file goes below HOME.
mkdir -p "$E2E_WORK/home"
expect_status 0 env -C "$E2E_WORK/empty" -u MOVISTRIP_PARAMS XDG_STATE_HOME=state HOME="$E2E_WORK/home" \
    "$FLIPREEL_BIN" --set-param 6=1
[ "$(bytes_of "$E2E_WORK/home/.local/state/movistrip/params")" = "45 0 28 0 0 90 1" ] ||
    fail "relative XDG_STATE_HOME: no file below HOME"
[ -z "$(ls -A "$E2E_WORK/empty")" ] || fail "relative XDG_STATE_HOME: something was created in the working directory"

# Two --set-param loops at once, on different bytes: every write of each is there when it looks.
params="$E2E_WORK/state/shared-by-two"
writer() {
    local index=$1 lost=0 i
    for i in $(seq 1 100); do
        MOVISTRIP_PARAMS="$params" "$FLIPREEL_BIN" --set-param "$index=$i" || lost=$((lost + 1))
        [ "$(od -An -tu1 -j "$index" -N 1 "$params" | tr -d ' ')" = "$i" ] || lost=$((lost + 1))
    done
    echo "$lost" > "$E2E_WORK/lost.$index"
}
writer 3 &
writer 5 &
wait
[ "$(cat "$E2E_WORK/lost.3") $(cat "$E2E_WORK/lost.5")" = "0 0" ] ||
    fail "two writers: lost $(cat "$E2E_WORK/lost.3") and $(cat "$E2E_WORK/lost.5") of 100 writes each"
[ "$(bytes_of "$params")" = "45 0 28 100 0 100 0" ] || fail "two writers: the file ends as $(bytes_of "$params")"
no_leftovers "$E2E_WORK/state" "two writers"
e2e_finish
