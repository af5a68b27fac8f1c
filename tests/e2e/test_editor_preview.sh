#!/usr/bin/env bash
# The editor's preview (Alt+P) in a real terminal: a change not saved, the set played by Flipreel
# itself (the unsaved screen among its pages, in the player's order, a page at a time), Esc, and
# the editor back as it was with the change still unsaved; the drive's files, the parameter file
# and the terminal as they were, the private folder gone. A speed changed in a preview is said and
# is the next preview's start. SIGTERM to the editor during a preview
# ends both, keeps the work for recovery and gives the terminal back.
source "$(dirname "$0")/lib.sh"

EDITOR_BIN=$(dirname "$FLIPREEL_BIN")/flipreel-edit
e2e_make_anim_set
e2e_make_with_pid
cp -r "$E2E_WORK/drive" "$E2E_WORK/drive.before"
mkdir "$E2E_WORK/tmp"

run_editor() {
    e2e_keys "TMPDIR=$E2E_WORK/tmp sh with-pid.sh editor.pid $EDITOR_BIN --no-sound --wide40=off -a drive ANIM; echo \"EXIT=\$?\" > exit.status; stty -a > stty.after" Enter
}
# Which screen of the set is on view, by its first row ("XRAME-1" once changed).
shown_frame() { e2e_screen | grep -o '[XF]RAME-[0-9]' | head -1; }
preview_running() { pgrep -f -- "--preview ANIM" >/dev/null; }

e2e_start 100 30

# ---- A change not saved, then the preview.
run_editor
e2e_wait_for "FRAME-1" || e2e_finish
e2e_keys X
e2e_wait_for "XRAME-1" || e2e_finish
before=$(e2e_screen)
cp "$MOVISTRIP_PARAMS" "$E2E_WORK/params.before"
e2e_keys M-p
e2e_wait_gone "01:02" 5  # the editor's status line is gone: Flipreel has the terminal
preview_running || fail "no flipreel --preview running"
folders=$(ls "$E2E_WORK/tmp")
[ "$(echo "$folders" | wc -w)" = 1 ] || fail "not one private folder: $folders"
[ "$(stat -c %a "$E2E_WORK/tmp/$folders")" = 700 ] || fail "the private folder is not 0700"
# The pages as played: each change of screen noted (sampled every 0.1 s for 3 s).
played=""
last=""
samples=0
for _ in $(seq 30); do
    now=$(shown_frame)
    if [ -n "$now" ] && [ "$now" != "$last" ]; then
        played="$played $now"
        last=$now
    fi
    [ -n "$now" ] && samples=$((samples + 1))
    sleep 0.1
done
# The player's order from wherever it was first seen: 1 (as changed), 2, 3, 1 ...
case " $played " in
*" XRAME-1 FRAME-2 FRAME-3 XRAME-1 "* | *" FRAME-2 FRAME-3 XRAME-1 FRAME-2 "* | *" FRAME-3 XRAME-1 FRAME-2 FRAME-3 "*) ;;
*) fail "the pages played were not the unsaved screens in order:$played" ;;
esac
# A page stands for a while (half a second at the start speed), not one sample each.
changes=$(echo "$played" | wc -w)
[ "$changes" -le 9 ] || fail "too many flips in 3 s: $played"
# The unsaved screen as played: both of its rows.
e2e_wait_for "XRAME-1" 3
e2e_screen | grep -q "of the test set" || fail "the played page lacks its second row"
e2e_keys Escape
e2e_wait_for "01:02" 5 || e2e_finish
preview_running && fail "flipreel --preview still runs after Esc"
# The whole page drawn again may take a moment on a loaded machine after the status line shows.
for _ in $(seq 50); do
    [ "$(e2e_screen)" = "$before" ] && break
    sleep 0.1
done
[ "$(e2e_screen)" = "$before" ] || fail "the editor is not back as it was: $(e2e_screen | head -5)"
[ -z "$(ls "$E2E_WORK/tmp")" ] || fail "the private folder is left: $(ls "$E2E_WORK/tmp")"
diff -r "$E2E_WORK/drive.before" "$E2E_WORK/drive" >/dev/null || fail "the drive's files changed"
cmp -s "$E2E_WORK/params.before" "$MOVISTRIP_PARAMS" || fail "the parameter file changed"
# Slower by Down in a preview: the status line says so, and the next preview starts there.
e2e_keys M-p
e2e_wait_for "FRAME-2" 5 || e2e_finish
e2e_keys Down
e2e_wait_for "FRAME-3" 5 || e2e_finish
e2e_keys Escape
e2e_wait_for "Played at 1024 ms a page" 5 || e2e_finish
e2e_keys M-p
e2e_wait_gone "Played at" 5
pgrep -f -- "--preview ANIM --speed 1024 " >/dev/null || fail "the next preview was not given --speed 1024"
e2e_wait_for "FRAME-2" 5 || e2e_finish
e2e_keys Escape
e2e_wait_for "01:02" 5 || e2e_finish
cmp -s "$E2E_WORK/params.before" "$MOVISTRIP_PARAMS" || fail "the parameter file changed"
# Still unsaved: leaving asks.
e2e_keys F9
e2e_wait_for "Save the changes before leaving?" || e2e_finish
e2e_keys n
e2e_wait_end || e2e_finish
[ "$(e2e_exit_status)" = 0 ] || fail "the editor ended with $(e2e_exit_status)"
e2e_expect_terminal_restored
diff -r "$E2E_WORK/drive.before" "$E2E_WORK/drive" >/dev/null || fail "the drive's files changed"

# ---- SIGTERM to the editor while the preview plays.
rm -f "$E2E_WORK/exit.status" "$E2E_WORK/stty.after"
run_editor
e2e_wait_for "FRAME-1" || e2e_finish
e2e_keys X
e2e_wait_for "XRAME-1" || e2e_finish
e2e_keys M-p
e2e_wait_for "FRAME-2" 5 || e2e_finish
kill -TERM "$(cat "$E2E_WORK/editor.pid")"
e2e_wait_end || e2e_finish
[ "$(e2e_exit_status)" = 143 ] || fail "the editor ended with $(e2e_exit_status), not 143"
e2e_expect_terminal_restored
sleep 0.3
preview_running && fail "flipreel --preview outlived the editor"
[ -z "$(ls "$E2E_WORK/tmp")" ] || fail "the private folder is left: $(ls "$E2E_WORK/tmp")"
[ -n "$(find "$E2E_WORK" -name '*.recovery')" ] || fail "the unsaved work was not kept for recovery"
diff -r "$E2E_WORK/drive.before" "$E2E_WORK/drive" >/dev/null || fail "the drive's files changed"

e2e_finish
