#!/usr/bin/env bash
# Every way out gives the terminal back as it was found: the tty modes (stty -a before and after),
# the cursor shown, the shell's screen back (no alternate screen), and the exit status README.md
# gives: F9 on the menu, the error report, the editor launch, SIGTERM, SIGHUP and SIGINT from
# outside, and a terminal that goes away under the program.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_WORK/drive"
printf 'ONLY-FRAME\n' > "$E2E_WORK/frame.txt"
"$SCREEN_TOOL" make "$E2E_WORK/frame.txt" "$E2E_WORK/drive/ANIM.S41" >/dev/null || fail "screen tool failed"
printf '\x00\x00\xb8\x00\x00\xd0\x07' > "$E2E_WORK/drive/BAD.S41"
e2e_make_editor_stand_in
e2e_make_with_pid  # the id is Flipreel's

# Flipreel in the test pane under a shell line that records the status and the modes afterwards;
# the arguments are further options.
run_in_pane() {
    rm -f "$E2E_WORK/exit.status" "$E2E_WORK/stty.after" "$E2E_WORK/pid"
    e2e_keys "clear; echo SHELL-BEFORE-RUN; sh with-pid.sh pid $FLIPREEL_BIN --no-sound --wide40=off --drive-a drive $*; echo \"EXIT=\$?\" > exit.status; stty -a > stty.after" Enter
}

pane_flags() { e2e_tmux display-message -p -t e2e '#{alternate_on} #{cursor_flag}'; }

# The status, the modes, the cursor and the shell's screen after one way out.
expect_given_back() {
    local what=$1 status=$2
    e2e_wait_end 10 || return 1
    [ "$(e2e_exit_status)" = "$status" ] || fail "$what: exit status $(e2e_exit_status), expected $status"
    e2e_expect_terminal_restored
    [ "$(pane_flags)" = "0 1" ] || fail "$what: alternate screen and cursor flags are '$(pane_flags)', expected '0 1'"
    e2e_screen | grep -qF "SHELL-BEFORE-RUN" || fail "$what: the shell's screen did not come back"
    e2e_expect_absent "Main Menu"
    e2e_expect_absent "Help Screen"
}

e2e_start 100 30

# The normal end: F9 on the menu, with the program diskette there.
run_in_pane
e2e_wait_for "Main Menu" || e2e_finish
[ "$(pane_flags | cut -d' ' -f1)" = 1 ] || fail "Flipreel does not draw on the alternate screen"
e2e_keys F9
expect_given_back "F9 on the menu" 0

# The error report: a damaged screen file; the report follows on standard error.
run_in_pane
e2e_wait_for "Main Menu"
e2e_keys 4
e2e_wait_for "Enter the name of your"
e2e_keys b a d Enter
e2e_wait_for "Help Screen"
e2e_keys Enter
expect_given_back "the error report" 3
e2e_screen | grep -qF "Bad file mode in line" || fail "no error report on the shell's screen"

# The editor launch: the stand-in runs in Flipreel's place, on a given-back terminal.
run_in_pane
e2e_wait_for "Main Menu"
e2e_keys 2
expect_given_back "the editor launch" 0
e2e_screen | grep -qF "STAND-IN EDITOR RAN" || fail "the stand-in editor did not run"

# Signals from outside, during playback: 128 + the signal, and the sound recording is written.
for signal in TERM HUP INT; do
    rm -f "$E2E_WORK/sound.wav"
    run_in_pane --record-sound sound.wav
    e2e_wait_for "Main Menu"
    e2e_keys 4
    e2e_wait_for "Enter the name of your"
    e2e_keys a n i m Enter
    e2e_wait_for "Help Screen"
    e2e_keys Enter
    e2e_wait_for "ONLY-FRAME"
    kill -"$signal" "$(cat "$E2E_WORK/pid")"
    expect_given_back "SIG$signal" $((128 + $(kill -l "$signal")))
    [ "$(head -c 4 "$E2E_WORK/sound.wav" 2>/dev/null)" = RIFF ] || fail "SIG$signal: no sound recording written"
done

# A terminal that goes away: the window is killed under Flipreel. Once with the hangup signal the
# kernel sends to the terminal's session, once in a session of its own (setsid), where only the
# dead terminal itself tells. Either way the process ends within a few seconds, without spinning.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }
for how in session setsid; do
    rm -f "$E2E_WORK/pid"
    launcher="sh $E2E_WORK/with-pid.sh $E2E_WORK/pid"
    [ "$how" = setsid ] && launcher="setsid -w $launcher"
    e2e_tmux new-window -d -t e2e:7 "cd $E2E_WORK && env -i HOME=$E2E_WORK PATH=$PATH TERM=tmux-256color LANG=C.UTF-8 MOVISTRIP_PARAMS=$MOVISTRIP_PARAMS $launcher $FLIPREEL_BIN --no-sound --wide40=off --drive-a drive"
    waited=0
    while ! e2e_tmux capture-pane -p -t e2e:7 2>/dev/null | grep -qF "Main Menu"; do
        sleep 0.1
        waited=$((waited + 1))
        [ "$waited" -lt 100 ] || break
    done
    pid=$(cat "$E2E_WORK/pid" 2>/dev/null)
    if [ -z "$pid" ] || [ "$waited" -ge 100 ]; then
        fail "$how: Flipreel did not come up in the second window"
        e2e_tmux kill-window -t e2e:7 2>/dev/null
        continue
    fi
    e2e_tmux kill-window -t e2e:7
    gone=0
    for _ in $(seq 1 50); do
        # Ended, or a zombie that its new parent has not reaped yet.
        if ! kill -0 "$pid" 2>/dev/null || [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = Z ]; then
            gone=1
            break
        fi
        sleep 0.1
    done
    if [ "$gone" = 0 ]; then
        before=$(cpu_ticks "$pid")
        sleep 1
        after=$(cpu_ticks "$pid")
        fail "$how: Flipreel ($pid) still runs 5 s after its terminal went away (CPU ticks $before -> $after in 1 s)"
        kill -KILL "$pid" 2>/dev/null
    fi
done
e2e_finish
