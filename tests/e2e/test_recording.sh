#!/usr/bin/env bash
# --record-sound: the WAV file grows on disk while Flipreel plays, and its header tells of the
# samples in it on every way out (a terminating signal, the editor launch, the error report, the
# normal end); after a kill it is readable up to about the last second. A place that cannot hold a
# recording is refused at the start with exit status 2, before the terminal is taken.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_WORK/drive"
printf '\x00\x00\xb8\x00\x00\xd0\x07' > "$E2E_WORK/drive/BAD.S41"
e2e_make_editor_stand_in
e2e_make_with_pid  # the id is Flipreel's

run_recording() {
    rm -f "$E2E_WORK/exit.status" "$E2E_WORK/stty.after" "$E2E_WORK/pid" "$E2E_WORK/sound.wav"
    e2e_keys "clear; sh with-pid.sh pid $FLIPREEL_BIN --no-sound --wide40=off --drive-a drive --record-sound sound.wav $*; echo \"EXIT=\$?\" > exit.status; stty -a > stty.after" Enter
}

u32_at() { od -An -tu4 -j "$2" -N 4 "$1" 2>/dev/null | tr -d ' '; }
data_bytes() { u32_at "$E2E_WORK/sound.wav" 40; }

# Waits until the header tells of at least $1 bytes of samples while Flipreel still runs.
wait_for_samples() {
    local wanted=$1 waited=0
    while [ "$(data_bytes)" = "" ] || [ "$(data_bytes)" -lt "$wanted" ]; do
        sleep 0.1
        waited=$((waited + 1))
        if [ "$waited" -ge 50 ]; then
            fail "the recording holds $(data_bytes) bytes of samples after 5 s, expected $wanted while playing"
            return 1
        fi
    done
}

# The whole file is one valid WAV: the two sizes in the header match the file, and it sounds.
expect_whole_wav() {
    local what=$1 file="$E2E_WORK/sound.wav"
    [ -f "$file" ] || { fail "$what: no recording"; return 1; }
    local size riff data
    size=$(stat -c %s "$file")
    riff=$(u32_at "$file" 4)
    data=$(u32_at "$file" 40)
    [ "$(head -c 4 "$file")" = RIFF ] || fail "$what: not a RIFF file"
    [ "$riff" = $((size - 8)) ] && [ "$data" = $((size - 44)) ] ||
        fail "$what: header sizes $riff and $data for a file of $size bytes"
    [ "$(tail -c +45 "$file" | tr -d '\0' | head -c 1 | wc -c)" = 1 ] || fail "$what: only silence recorded"
}

expect_ended() {
    local what=$1 status=$2
    e2e_wait_end 10 || return 1
    [ "$(e2e_exit_status)" = "$status" ] || fail "$what: exit status $(e2e_exit_status), expected $status"
    e2e_expect_terminal_restored
}

e2e_start 100 30
one_second=88200  # bytes of samples: 44,100 a second, two bytes each

# A terminating signal at the menu: the file already grows while Flipreel runs, and is whole after.
run_recording
e2e_wait_for "Main Menu" || e2e_finish
wait_for_samples "$one_second"
kill -TERM "$(cat "$E2E_WORK/pid")"
expect_ended "SIGTERM" 143
expect_whole_wav "SIGTERM"

# The editor launch: the recording is whole before the editor takes the process over.
run_recording
e2e_wait_for "Main Menu"
e2e_keys 2
expect_ended "the editor launch" 0
e2e_wait_for "STAND-IN EDITOR RAN" 5
expect_whole_wav "the editor launch"

# The error report, and the normal end.
run_recording
e2e_wait_for "Main Menu"
e2e_keys 4
e2e_wait_for "Enter the name of your"
e2e_keys b a d Enter
e2e_wait_for "Help Screen"
e2e_keys Enter
expect_ended "the error report" 3
expect_whole_wav "the error report"

run_recording
e2e_wait_for "Main Menu"
e2e_keys F9
expect_ended "F9 on the menu" 0
expect_whole_wav "F9 on the menu"

# Places that cannot hold a recording: refused at once, before the terminal is taken. Nobody reads
# the FIFO, so opening it for writing would wait for ever.
mkdir -p "$E2E_WORK/folder"
mkfifo "$E2E_WORK/fifo"
for place in missing/sound.wav folder /dev/full fifo; do
    rm -f "$E2E_WORK/exit.status" "$E2E_WORK/stty.after"
    e2e_keys "clear; $FLIPREEL_BIN --no-sound --record-sound $place; echo \"EXIT=\$?\" > exit.status; stty -a > stty.after" Enter
    expect_ended "--record-sound $place" 2
    e2e_wait_for "cannot record the sound to $place" 5 || fail "--record-sound $place: no message"
    e2e_expect_absent "Main Menu"
done
[ -p "$E2E_WORK/fifo" ] || fail "the FIFO was replaced"

# A file-size limit too small for the header: refused at the start. One that the recording outgrows
# while playing: the write fails (no SIGXFSZ), the run goes on, and the end says so with status 1.
rm -f "$E2E_WORK/exit.status" "$E2E_WORK/stty.after" "$E2E_WORK/sound.wav"
e2e_keys "clear; (ulimit -f 0; $FLIPREEL_BIN --no-sound --record-sound sound.wav); echo \"EXIT=\$?\" > exit.status; stty -a > stty.after" Enter
expect_ended "--record-sound under ulimit -f 0" 2
e2e_wait_for "cannot record the sound to sound.wav: File too large" 5 || fail "ulimit -f 0: no message"
e2e_expect_absent "Main Menu"
rm -f "$E2E_WORK/exit.status" "$E2E_WORK/stty.after"
e2e_keys "clear; (ulimit -f 100; sh with-pid.sh pid $FLIPREEL_BIN --no-sound --wide40=off --drive-a drive --record-sound sound.wav); echo \"EXIT=\$?\" > exit.status; stty -a > stty.after" Enter
e2e_wait_for "Main Menu"
sleep 2.5  # 100 blocks of the limit hold about a second of samples
e2e_keys F9
expect_ended "a recording outgrowing ulimit -f 100" 1
e2e_wait_for "could not write sound.wav: File too large" 5 || fail "ulimit -f 100: no message"
[ -c /dev/full ] || fail "/dev/full is no longer a device"
# Last, since the killed program cannot give the terminal back. A kill leaves no chance to finish:
# what was written out stays readable, up to about a second ago.
run_recording
e2e_wait_for "Main Menu"
wait_for_samples $((2 * one_second))
kill -KILL "$(cat "$E2E_WORK/pid")"
e2e_wait_end 10
size=$(stat -c %s "$E2E_WORK/sound.wav")
data=$(data_bytes)
[ "$data" -ge $((2 * one_second)) ] && [ "$data" -le $((size - 44)) ] ||
    fail "SIGKILL: the header tells of $data bytes of samples in a file of $size bytes"

e2e_finish
