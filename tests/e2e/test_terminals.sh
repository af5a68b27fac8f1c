#!/usr/bin/env bash
# Terminals of every kind: resized during playback and on the help page, smaller than the picture
# from the start, a type that cannot show a page, and 8-colour and monochrome types, on which the
# program runs and shows its texts.
source "$(dirname "$0")/lib.sh"

e2e_make_anim_set
# F9 on the menu ends the program only with the program diskette there.
printf '#!/bin/sh\necho STAND-IN\n' > "$E2E_WORK/drive/KINEDIT.EXE"
chmod +x "$E2E_WORK/drive/KINEDIT.EXE"

# F9 in the player and "y": back to the main menu.
quit_to_menu() {
    e2e_keys F9
    e2e_wait_for "Are you sure (Y/N)?"
    e2e_keys y
    e2e_wait_for "Main Menu"
}
resize() { e2e_tmux resize-window -t e2e -x "$1" -y "$2"; }

# The frames go on: three different ones within a few seconds.
expect_frames_flip() {
    local what=$1 seen="" waited=0
    while [ "$(echo "$seen" | wc -w)" -lt 3 ] && [ "$waited" -lt 60 ]; do
        frame=$(e2e_screen | grep -o 'FRAME-[0-9]' | head -1)
        case " $seen " in *" $frame "*) ;; *) [ -n "$frame" ] && seen="$seen $frame" ;; esac
        sleep 0.1
        waited=$((waited + 1))
    done
    [ "$(echo "$seen" | wc -w)" -ge 3 ] || fail "$what: the frames did not go round (saw:$seen)"
}

into_playback() {
    e2e_wait_for "Main Menu" || return 1
    e2e_keys 4
    e2e_wait_for "Enter the name of your"
    e2e_keys a n i m Enter
    e2e_wait_for "Help Screen" || return 1
}

e2e_start 100 30

# Resizing during playback: smaller but still big enough, too small (the notice), and back.
e2e_run_flipreel --drive-a drive
into_playback || e2e_finish
e2e_keys Enter
expect_frames_flip "before any resize"
resize 50 26
expect_frames_flip "at 50x26"
resize 30 10
e2e_wait_for "(this one is 30x10)"
e2e_expect_absent "FRAME-"
resize 120 40
expect_frames_flip "back at 120x40"

# Resizing on the help page: the notice, then the help page again; Enter still goes on playing.
e2e_keys F1
e2e_wait_for "Help Screen"
resize 20 8
e2e_wait_for "(this one is 20x8)"
resize 100 30
e2e_wait_for "Help Screen"
e2e_wait_for "Displays this help screen"
e2e_keys Enter
expect_frames_flip "after the help page"
quit_to_menu
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "resizing: exit status $(e2e_exit_status)"
e2e_expect_terminal_restored

# Too small from the start: the notice first, the picture once there is room.
rm -f "$E2E_WORK/exit.status"
resize 32 12
e2e_keys clear Enter
e2e_run_flipreel --drive-a drive
e2e_wait_for "(this one is 32x12)"
e2e_expect_absent "Main Menu"
resize 100 30
e2e_wait_for "Main Menu"
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "too small at start: exit status $(e2e_exit_status)"
e2e_expect_terminal_restored

# A type that terminfo knows but that cannot move the cursor: a message on standard error only,
# a non-zero status, and the terminal untouched.
e2e_keys clear Enter
e2e_keys "stty -a > stty.dumb-before; TERM=dumb $FLIPREEL_BIN --no-sound >dumb.out 2>dumb.err; echo \$? > dumb.status; stty -a > stty.dumb-after" Enter
waited=0
while [ ! -f "$E2E_WORK/dumb.status" ] && [ "$waited" -lt 50 ]; do sleep 0.1; waited=$((waited + 1)); done
[ "$(cat "$E2E_WORK/dumb.status" 2>/dev/null)" = 1 ] || fail "TERM=dumb: status $(cat "$E2E_WORK/dumb.status" 2>/dev/null)"
[ ! -s "$E2E_WORK/dumb.out" ] || fail "TERM=dumb wrote to standard output"
[ "$(wc -l < "$E2E_WORK/dumb.err")" = 1 ] && grep -q 'TERM' "$E2E_WORK/dumb.err" ||
    fail "TERM=dumb: not one clear line: $(cat "$E2E_WORK/dumb.err")"
diff -q "$E2E_WORK/stty.dumb-before" "$E2E_WORK/stty.dumb-after" >/dev/null || fail "TERM=dumb changed the modes"

# 8-colour and monochrome types: the menu and its texts, then a normal end.
for term in xterm screen vt100 vt220; do
    rm -f "$E2E_WORK/exit.status"
    e2e_keys clear Enter
    e2e_keys "TERM=$term $FLIPREEL_BIN --no-sound --wide40=off --drive-a drive; echo \"EXIT=\$?\" > exit.status; stty -a > stty.after" Enter
    e2e_wait_for "Main Menu" || continue
    e2e_wait_for "4  Animate existing screens"
    e2e_wait_for "Type the number of your choice [ ]"
    e2e_wait_for "Press Fn-F9 to exit program"
    e2e_wait_for "╔═══════════════════════════╗"
    # What tmux drew, as its own attribute codes: the 8 colours only, or none at all.
    codes=$(e2e_tmux capture-pane -e -p -t e2e | grep -o $'\e\[[0-9;]*m' | sort -u | tr -d '\033' | tr '\n' ' ')
    case $term in
    xterm | screen)
        echo "$codes" | grep -qE '\[4[0-7]m' || fail "TERM=$term: no background colour drawn ($codes)"
        if echo "$codes" | grep -qE '[34]8;5;'; then fail "TERM=$term: more than 8 colours used ($codes)"; fi
        ;;
    *)
        if echo "$codes" | grep -qE '\[[34][0-7]m|[34]8;5;'; then fail "TERM=$term: colours on a monochrome type ($codes)"; fi
        ;;
    esac
    if [ "$term" = xterm ] || [ "$term" = vt100 ]; then
        into_playback
        e2e_keys Enter
        expect_frames_flip "TERM=$term"
        quit_to_menu
    fi
    e2e_keys F9
    e2e_wait_end 10
    [ "$(e2e_exit_status)" = 0 ] || fail "TERM=$term: exit status $(e2e_exit_status)"
    e2e_expect_terminal_restored
done
e2e_finish
