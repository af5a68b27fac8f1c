# The editor in a window on a display of its own (Xvfb): it opens, takes the window's keys (Ctrl
# with an arrow for the colours among them) and F9 closes it: asked about unsaved work, N leaves
# without a file, Y saves what was typed.
#
#     test_window_editor.sh FLIPREEL_EDIT

set -u
EDITOR_BIN=$(realpath "$1")

. "$(dirname "${BASH_SOURCE[0]}")/window_display.sh"
needs_tools Xvfb xdotool

begin_work window-editor
export XDG_STATE_HOME="$WORK/state"
mkdir -p "$WORK/drive"
start_display

# The editor in a window on set NAME of drive/; APP_PID, WINDOW.
start_editor() {
    "$EDITOR_BIN" --window --no-sound --scale=1 --drive-a "$WORK/drive" "$@" >"$WORK/out" 2>"$WORK/err" &
    APP_PID=$!
    WINDOW=$(timeout 10 xdotool search --sync --onlyvisible --pid "$APP_PID" | head -1)
    if [ -z "$WINDOW" ]; then
        fail "no window appeared: $(cat "$WORK/err")"
        return 1
    fi
    xdotool windowfocus --sync "$WINDOW"
}

# Waits for the editor to end; its exit status in STATUS.
wait_end() {
    local waited=0
    while kill -0 "$APP_PID" 2>/dev/null && [ $waited -lt 100 ]; do
        sleep 0.05
        waited=$((waited + 1))
    done
    kill -0 "$APP_PID" 2>/dev/null && fail "the editor did not end"
    wait "$APP_PID"
    STATUS=$?
    APP_PID=
}

byte_at() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }

# A new set: 4 for 40 columns, two letters with a colour change between them, F9, then the answer.
edit_and_leave() {
    local name=$1 answer=$2
    start_editor "$name" || return 1
    sleep 0.5
    xdotool key 4
    sleep 0.3
    xdotool type --delay 50 h
    xdotool key ctrl+Up
    xdotool type --delay 50 i
    sleep 0.3
    xdotool key F9
    sleep 0.5
    xdotool key "$answer"
    wait_end
    [ "$STATUS" = 0 ] || fail "$name: exit status $STATUS after F9 and $answer: $(cat "$WORK/err")"
    ! xdotool search --pid "$APP_PID" >/dev/null 2>&1 || fail "$name: the window is still there"
}

edit_and_leave none n
[ ! -e "$WORK/drive/NONE.S41" ] || fail "N saved the set"
edit_and_leave kept y
if [ -f "$WORK/drive/KEPT.S41" ]; then
    [ "$(byte_at "$WORK/drive/KEPT.S41" 7)" = 104 ] || fail "KEPT.S41 does not begin with h"
    [ "$(byte_at "$WORK/drive/KEPT.S41" 10)" = 8 ] || fail "i is not in the colour after Ctrl+Up"
else
    fail "Y did not save the set"
fi

# The preview (Alt+P): Flipreel opens a window of its own with the unsaved screens while the
# editor's is hidden; Esc there brings the editor's window back, the change still unsaved.
preview_in_window() {
    [ -f "$WORK/drive/KEPT.S41" ] || return 1
    cp "$WORK/drive/KEPT.S41" "$WORK/kept.before"
    start_editor kept || return 1
    sleep 0.5
    xdotool type --delay 50 z
    sleep 0.3
    xdotool key alt+p
    local player="" waited=0
    while [ -z "$player" ] && [ $waited -lt 100 ]; do
        player=$(pgrep -f -- "--preview KEPT" | head -1)
        sleep 0.05
        waited=$((waited + 1))
    done
    [ -n "$player" ] || { fail "no flipreel --preview started: $(cat "$WORK/err")"; return 1; }
    local played
    played=$(timeout 10 xdotool search --sync --onlyvisible --pid "$player" | head -1)
    [ -n "$played" ] || { fail "the preview opened no window"; return 1; }
    xdotool search --onlyvisible --pid "$APP_PID" >/dev/null 2>&1 && fail "the editor's window stayed in view"
    sleep 0.5
    xdotool windowfocus --sync "$played"
    xdotool key Escape
    waited=0
    while kill -0 "$player" 2>/dev/null && [ $waited -lt 100 ]; do
        sleep 0.05
        waited=$((waited + 1))
    done
    kill -0 "$player" 2>/dev/null && fail "Esc did not end the preview"
    WINDOW=$(timeout 10 xdotool search --sync --onlyvisible --pid "$APP_PID" | head -1)
    [ -n "$WINDOW" ] || { fail "the editor's window did not come back"; return 1; }
    xdotool windowfocus --sync "$WINDOW"
    sleep 0.3
    xdotool key F9
    sleep 0.5
    xdotool key n
    wait_end
    [ "$STATUS" = 0 ] || fail "preview: exit status $STATUS: $(cat "$WORK/err")"
    cmp -s "$WORK/kept.before" "$WORK/drive/KEPT.S41" || fail "the preview changed KEPT.S41"
}
preview_in_window

# The mouse: at --scale=1 the window is 768x496 with the picture at a multiple of 1, a 40-column
# frame (384x248: 320x200 and the border of 32 and 24 pixels) shown at twice its size, so display
# cell (row, column) has its middle at window point (2 * (32 + 8 * (column - 1)) + 8, 2 * (24 + 8 *
# (row - 1)) + 8). A click places the cursor, a left drag draws the picked block character, a right
# drag marks a block that Ctrl+F fills with the colour, the wheel turns to the screen PgDn added
# (y typed there) and comes back.
at() { echo $((2 * (32 + 8 * ($2 - 1)) + 8)) $((2 * (24 + 8 * ($1 - 1)) + 8)); }
point() {
    # shellcheck disable=SC2046
    xdotool mousemove --window "$WINDOW" $(at "$1" "$2")
    sleep 0.1
}
cell_offset() { echo $((7 + 2 * (($1 - 1) * 40 + $2 - 1))); }
if start_editor drawn; then
    sleep 0.5
    xdotool key 4
    sleep 0.3
    point 3 5 && xdotool click 1
    point 5 2 && xdotool mousedown 1
    point 5 4 && point 6 6 && xdotool mouseup 1
    xdotool key ctrl+Right  # a blue background for the fill
    point 10 1 && xdotool mousedown 3
    point 11 3 && xdotool mouseup 3
    xdotool key ctrl+f
    xdotool key Next Prior
    sleep 0.2
    xdotool click 5
    sleep 0.2
    xdotool type --delay 50 y
    xdotool key Left
    xdotool click 4
    sleep 0.2
    # Typed on the first screen again, where the right drag left the cursor.
    xdotool type --delay 50 x
    sleep 0.3
    xdotool key ctrl+s
    sleep 0.5
    xdotool key F9
    wait_end
    [ "$STATUS" = 0 ] || fail "drawn: exit status $STATUS: $(cat "$WORK/err")"
    screen="$WORK/drive/DRAWN.S41"
    if [ -f "$screen" ]; then
        # The pointer jumps from cell to cell: the drag's path is drawn between them.
        for cell in "5 2" "5 3" "5 4" "5 5" "6 6"; do
            # shellcheck disable=SC2086
            [ "$(byte_at "$screen" "$(cell_offset $cell)")" = 219 ] || fail "the drag drew nothing at $cell"
        done
        [ "$(byte_at "$screen" "$(cell_offset 6 5)")" = 32 ] || fail "the drag drew off its path at 6,5"
        [ "$(byte_at "$screen" "$(cell_offset 11 3)")" = 120 ] || fail "x was not typed on screen 1 at 11,3"
        [ "$(byte_at "$screen" "$(cell_offset 3 5)")" = 32 ] || fail "the click drew at 3,5"
        for cell in "10 1" "10 3" "11 1" "11 3"; do
            # shellcheck disable=SC2086
            [ "$(byte_at "$screen" $(($(cell_offset $cell) + 1)))" = 23 ] || fail "the right drag's block missed $cell"
        done
        [ "$(byte_at "$screen" $(($(cell_offset 12 1) + 1)))" = 7 ] || fail "the block reached row 12"
        [ "$(byte_at "$WORK/drive/DRAWN.S42" "$(cell_offset 11 3)")" = 121 ] ||
            fail "the wheel down did not turn to screen 2, where y was typed at 11,3"
    else
        fail "the drawn set was not saved: $(cat "$WORK/err")"
    fi
fi

# Letterboxed: the window made 1200x500, the picture in the screen's proportions is 645x500 in the
# middle (from x = 277), the 384x248 frame stretched to it. A click on cell (8, 20) (frame pixel
# 188, 84), then a typed y.
if start_editor boxed --scale=aspect; then
    sleep 0.5
    xdotool key 4
    xdotool windowsize "$WINDOW" 1200 500
    sleep 0.5
    xdotool mousemove --window "$WINDOW" $((277 + 188 * 645 / 384)) $((84 * 500 / 248)) click 1
    sleep 0.2
    xdotool type --delay 50 y
    xdotool key ctrl+s
    sleep 0.5
    xdotool key F9
    wait_end
    [ "$STATUS" = 0 ] || fail "boxed: exit status $STATUS: $(cat "$WORK/err")"
    [ "$(byte_at "$WORK/drive/BOXED.S41" "$(cell_offset 8 20)")" = 121 ] || fail "the letterboxed click missed cell 8,20"
fi

[ "$FAILED" = 0 ] && echo "PASS: test_window_editor.sh"
exit "$FAILED"
