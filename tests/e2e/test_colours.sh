#!/usr/bin/env bash
# Colours in a real terminal: a direct-colour terminfo entry (TERM=xterm-direct, the RGB capability)
# and COLORTERM=truecolor (but not inside GNU screen) get the display's exact RGB values; NO_COLOR
# the black-and-white display's greys; --colors overrides them all. Read back
# from tmux, which keeps every cell's colour as it was sent.
source "$(dirname "$0")/lib.sh"

# Runs flipreel with the environment and options given, captures the main menu with its colours,
# and quits.
capture_menu() {
    local environment=$1 options=$2
    rm -f "$E2E_WORK/exit.status"
    e2e_keys "env $environment $FLIPREEL_BIN --no-sound --wide40=off --drive-a $DEMO_DIR $options; echo \"EXIT=\$?\" > exit.status" Enter
    e2e_wait_for "Main Menu" || return 1
    e2e_tmux capture-pane -p -e -t e2e >"$E2E_WORK/menu.txt"
    e2e_keys F9
    e2e_wait_end 10
    [ "$(e2e_exit_status)" = 0 ] || fail "$environment $options: exit status $(e2e_exit_status)"
}

# expect_colours LABEL PRESENT ABSENT: the capture holds PRESENT and no ABSENT (extended regexps).
expect_colours() {
    grep -qE -- "$2" "$E2E_WORK/menu.txt" || fail "$1: no $2 in the menu's colours"
    if [ -n "$3" ] && grep -qE -- "$3" "$E2E_WORK/menu.txt"; then fail "$1: found $3 in the menu's colours"; fi
}

e2e_start 100 30
# The title is yellow (0xFFFF55) on blue (0x0000AA).
capture_menu "TERM=xterm-direct" ""
expect_colours "xterm-direct" "38;2;255;255;85" "38;5;|3[0-7]m"
expect_colours "xterm-direct" "48;2;0;0;170" ""
capture_menu "TERM=tmux-256color COLORTERM=truecolor" ""
expect_colours "COLORTERM=truecolor" "38;2;255;255;85" "38;5;"
capture_menu "TERM=tmux-256color COLORTERM=24bit" ""
expect_colours "COLORTERM=24bit" "38;2;255;255;85" "38;5;"
capture_menu "TERM=tmux-256color" ""
expect_colours "256 colours" "38;5;227" "38;2;"
capture_menu "TERM=xterm-direct" "--colors=256"
expect_colours "--colors=256 on xterm-direct" "38;5;227" "38;2;"
capture_menu "TERM=tmux-256color COLORTERM=truecolor" "--colors=16"
expect_colours "--colors=16 over COLORTERM" "93m" "38;2;|38;5;"
capture_menu "TERM=tmux-256color" "--colors=truecolor"
expect_colours "--colors=truecolor" "38;2;255;255;85" "38;5;"
# GNU screen drops RGB colours: its entry wins over a COLORTERM inherited from outside.
capture_menu "TERM=screen-256color COLORTERM=truecolor" ""
expect_colours "COLORTERM inside screen-256color" "38;5;227" "38;2;"
# NO_COLOR: the black-and-white display's greys (from the 256-colour ramp), unless --colors is given.
capture_menu "TERM=tmux-256color NO_COLOR=1" ""
expect_colours "NO_COLOR" "38;5;2(3[2-9]|4[0-9]|5[0-5])m" "38;5;227|38;2;"
capture_menu "TERM=tmux-256color NO_COLOR=1" "--colors=256"
expect_colours "NO_COLOR with --colors=256" "38;5;227" ""

"$FLIPREEL_BIN" --colors=12 >/dev/null 2>&1
[ $? -eq 2 ] || fail "--colors=12 is not a command line error"
e2e_finish
