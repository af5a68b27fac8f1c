#!/usr/bin/env bash
# Suspend from outside: SIGTSTP gives the terminal back (line mode, the shell's screen, cursor and
# keypad) and stops Flipreel as a job of the shell; `fg` takes the terminal again and repaints all
# of it, so the menu is exactly as it was and keys work without Enter.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_WORK/drive"
# The program diskette is there, so F9 on the menu ends the run at once.
printf '#!/bin/sh\n' > "$E2E_WORK/drive/KINEDIT.EXE"
chmod +x "$E2E_WORK/drive/KINEDIT.EXE"
e2e_make_with_pid

pane_flags() { e2e_tmux display-message -p -t e2e '#{alternate_on} #{cursor_flag}'; }
# Runs a command line in the pane's shell and waits until it has run.
shell_line() {
    rm -f "$E2E_WORK/line.done"
    e2e_keys "$1; touch line.done" Enter
    for _ in $(seq 1 50); do
        [ -f "$E2E_WORK/line.done" ] && return 0
        sleep 0.1
    done
    fail "the shell did not run: $1"
    return 1
}

e2e_start 100 30
# Flipreel as the last command of the line: a job of the interactive shell of its own.
e2e_keys "clear; echo SHELL-BEFORE-RUN; sh with-pid.sh pid $FLIPREEL_BIN --no-sound --wide40=off --drive-a drive" Enter
e2e_wait_for "Main Menu" || e2e_finish
pid=$(cat "$E2E_WORK/pid")
menu_before=$(e2e_screen)

kill -TSTP "$pid"
e2e_wait_for "Stopped" || e2e_finish
[ "$(awk '{print $3}' "/proc/$pid/stat")" = T ] || fail "Flipreel is not stopped"
[ "$(pane_flags)" = "0 1" ] || fail "while stopped: alternate screen and cursor flags are '$(pane_flags)', expected '0 1'"
e2e_screen | grep -qF "SHELL-BEFORE-RUN" || fail "while stopped: the shell's screen did not come back"
shell_line "stty -a > stty.stopped"
diff -q "$E2E_WORK/stty.before" "$E2E_WORK/stty.stopped" >/dev/null || {
    fail "while stopped the terminal modes differ from the shell's:"
    diff "$E2E_WORK/stty.before" "$E2E_WORK/stty.stopped"
}
# Something else draws meanwhile; it must not show through after the return.
e2e_keys "clear; printf 'NOISE %.0s' \$(seq 1 400)" Enter
e2e_wait_for "NOISE NOISE"

e2e_keys "fg" Enter
e2e_wait_for "Main Menu" || e2e_finish
[ "$(pane_flags | cut -d' ' -f1)" = 1 ] || fail "after fg Flipreel does not draw on its own screen"
e2e_expect_absent "NOISE"
[ "$(e2e_screen)" = "$menu_before" ] || {
    fail "the menu after fg differs from the menu before the suspend:"
    diff <(echo "$menu_before") <(e2e_screen)
}

# Program mode again: F9 reaches the menu at once and ends the run.
e2e_keys F9
for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "F9 after fg did not end Flipreel"
e2e_keys "echo \"EXIT=\$?\" > exit.status; stty -a > stty.after" Enter
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "exit status $(e2e_exit_status) after fg and F9, expected 0"
e2e_expect_terminal_restored
[ "$(pane_flags)" = "0 1" ] || fail "at the end: alternate screen and cursor flags are '$(pane_flags)', expected '0 1'"
e2e_finish
