#!/usr/bin/env bash
# Start-up in a real terminal: the menu is drawn with its box and colours, TERM problems give a clear
# message, and a terminal too small gets a notice until it grows.
source "$(dirname "$0")/lib.sh"

e2e_start 100 30
e2e_run_flipreel --drive-a "$DEMO_DIR"
e2e_wait_for "╔═══════════════════════════╗" || e2e_finish
e2e_wait_for "║         Movistrip         ║"
e2e_wait_for "╚═══════════════════════════╝"
e2e_tmux resize-window -t e2e -x 30 -y 10
e2e_wait_for "(this one is 30x10)"
e2e_tmux resize-window -t e2e -x 100 -y 30
e2e_wait_for "Main Menu"
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "exit status $(e2e_exit_status)"
e2e_expect_terminal_restored

# A locale that is not UTF-8: the box in the terminal's line-drawing set (double lines drawn single),
# no UTF-8 (whose bytes such a terminal takes for controls), and a note once the shell's screen is back.
rm -f "$E2E_WORK/exit.status"
e2e_keys "clear; LC_ALL=C $FLIPREEL_BIN --no-sound --wide40=off --drive-a $DEMO_DIR 2> note.txt; echo \"EXIT=\$?\" > exit.status" Enter
# (capture-pane gives a cell of the line-drawing set as its VT100 letter: l q k for ┌ ─ ┐.)
e2e_wait_for "lqqqqqqqqqqqqqqqqqqqqqqqqqqqk"
e2e_wait_for "x         Movistrip         x"
e2e_wait_for "Main Menu"
e2e_expect_absent "═"
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "LC_ALL=C: exit status $(e2e_exit_status)"
grep -q "not UTF-8: glyphs it lacks are drawn with the terminal's line-drawing set and ASCII stand-ins" "$E2E_WORK/note.txt" ||
    fail "LC_ALL=C: no note: $(cat "$E2E_WORK/note.txt")"
[ "$(wc -l < "$E2E_WORK/note.txt")" = 1 ] || fail "LC_ALL=C: the note is not said once: $(cat "$E2E_WORK/note.txt")"

# TERM unset or unknown: a message and a non-zero exit, nothing else.
for term in "" "no-such-terminal"; do
    out=$(TERM=$term "$FLIPREEL_BIN" --no-sound 2>&1 </dev/null)
    status=$?
    [ "$status" -ne 0 ] || fail "TERM='$term' exited 0"
    echo "$out" | grep -qi "term" || fail "TERM='$term' gave no clear message: $out"
    if echo "$out" | grep -qi "flipreel: flipreel"; then fail "TERM='$term': the message names the program twice: $out"; fi
done
"$FLIPREEL_BIN" --help | grep -q -- "--drive-a" || fail "--help lacks the options"
# The seven bytes can be shown and set without the editor.
"$FLIPREEL_BIN" --set-param 6=1 --set-param 3=2 || fail "--set-param failed"
"$FLIPREEL_BIN" --show-params | grep -q ": 45 0 28 2 0 90 1$" || fail "--show-params: $("$FLIPREEL_BIN" --show-params)"
"$FLIPREEL_BIN" --set-param 7=1 2>/dev/null && fail "--set-param accepted byte 7"
"$FLIPREEL_BIN" --bogus >/dev/null 2>&1; [ $? -eq 2 ] || fail "an unknown option is not exit 2"
# No descriptor left for the terminal (ulimit -n): said as what it is, not as no terminal at all.
rm -f "$E2E_WORK/exit.status"
e2e_keys "clear; (ulimit -n 5; $FLIPREEL_BIN --no-sound --drive-a $DEMO_DIR); echo \"EXIT=\$?\" > exit.status" Enter
e2e_wait_end 10
[ "$(e2e_exit_status)" = 1 ] || fail "ulimit -n 5: exit status $(e2e_exit_status)"
e2e_wait_for "cannot take the terminal: Too many open files" 5 || fail "ulimit -n 5: no clear message"
e2e_finish
