# The window front-end on a display of its own (Xvfb): keys typed with xdotool, the window's content
# read back with xwd, and compared pixel for pixel with the renderer's frames of the same state
# (made on the headless front-end by flipreel-render-state), with the program's own screenshot, and
# with the display's exact colours. Also: every way out of a window ends with the right status.
#
#     test_window.sh FLIPREEL RENDER_STATE CLOSE_WINDOW DEMO_DIR

set -u
FLIPREEL_BIN=$(realpath "$1")
RENDER_STATE=$(realpath "$2")
CLOSE_WINDOW=$(realpath "$3")
DEMO_DIR=$(realpath "$4")

. "$(dirname "${BASH_SOURCE[0]}")/window_display.sh"
needs_tools Xvfb xdotool xwd convert compare

begin_work window
start_display

# Starts flipreel in a window (extra options in "$@") and waits for its window: APP_PID, WINDOW.
start_window() {
    "$FLIPREEL_BIN" --window --demo --no-sound --scale=1 "$@" >"$WORK/out" 2>"$WORK/err" &
    APP_PID=$!
    WINDOW=$(timeout 10 xdotool search --sync --onlyvisible --pid "$APP_PID" | head -1)
    if [ -z "$WINDOW" ]; then
        fail "no window appeared: $(cat "$WORK/err")"
        return 1
    fi
    xdotool windowfocus --sync "$WINDOW"
}

# Waits for the program to end; its exit status in STATUS.
wait_end() {
    local waited=0
    while kill -0 "$APP_PID" 2>/dev/null && [ $waited -lt 100 ]; do
        sleep 0.05
        waited=$((waited + 1))
    done
    wait "$APP_PID"
    STATUS=$?
    APP_PID=
}

grab() { xwd -id "$WINDOW" -silent | convert xwd:- "$1"; }

differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1; }

# Waits (up to about 5 s) until the window shows one of the renderer's frames PREFIX-*-*.png (the
# blink phases); the last grab is left in $WORK/grab.png.
wait_for_frame() {
    local prefix=$1 what=$2 best=
    for _ in $(seq 50); do
        grab "$WORK/grab.png"
        for frame in "$prefix"-*-*.png; do
            local count
            count=$(differing_pixels "$WORK/grab.png" "$frame")
            [ "$count" = 0 ] && return 0
            best=$count
        done
        sleep 0.1
    done
    fail "$what: the window never showed the renderer's frame ($best pixels differ at the last try)"
    return 1
}

# The colours in an image, as sorted hex RGB values.
colours_of() { convert "$1" -depth 8 -format '%c' histogram:info:- | grep -o '#[0-9A-F]\{6\}' | sort -u | tr '\n' ' '; }

# ---- The menu, the help page and a demo page, against the renderer's frames of the same states.
"$RENDER_STATE" "$DEMO_DIR" cga "$WORK/menu" || fail "render-state menu"
"$RENDER_STATE" "$DEMO_DIR" cga "$WORK/help" 4 demo Enter || fail "render-state help"
"$RENDER_STATE" "$DEMO_DIR" vga "$WORK/vga-menu" || fail "render-state vga menu"

if start_window --screenshot-on-exit "$WORK/shot.png"; then
    wait_for_frame "$WORK/menu" "menu"
    # The menu is yellow (0xFFFF55) on blue (0x0000AA), border included, and nothing else.
    colours=$(colours_of "$WORK/grab.png")
    [ "$colours" = "#0000AA #FFFF55 " ] || fail "menu colours: $colours"
    xdotool key 4
    xdotool type --delay 30 demo
    xdotool key Return
    wait_for_frame "$WORK/help" "help page"
    # Past the help page to the animation, stopped in the step method: a still demo page.
    xdotool key Return
    sleep 0.3
    xdotool key F2
    sleep 0.5
    grab "$WORK/demo.png"
    kill -TERM "$APP_PID"
    wait_end
    [ "$STATUS" = 143 ] || fail "SIGTERM: exit status $STATUS, not 143"
    if [ -s "$WORK/shot.png" ]; then
        count=$(differing_pixels "$WORK/demo.png" "$WORK/shot.png")
        [ "$count" = 0 ] || fail "demo page: the window and its screenshot differ in $count pixels"
        colours=$(colours_of "$WORK/shot.png" | wc -w)
        [ "$colours" -ge 8 ] || fail "demo page: only $colours colours on view"
    else
        fail "no screenshot written on SIGTERM: $(cat "$WORK/err")"
    fi
fi

# ---- The VGA font, and the close button: the end of SIGTERM, with the screenshot of the menu.
if start_window --font=vga --screenshot-on-exit "$WORK/vga-shot.png"; then
    wait_for_frame "$WORK/vga-menu" "vga menu"
    "$CLOSE_WINDOW" "$WINDOW" || fail "close-window could not send the close request"
    wait_end
    [ "$STATUS" = 143 ] || fail "close button: exit status $STATUS, not 143"
    matched=no
    for frame in "$WORK"/vga-menu-*-*.png; do
        [ "$(differing_pixels "$WORK/vga-shot.png" "$frame")" = 0 ] && matched=yes
    done
    [ $matched = yes ] || fail "close button: the screenshot is not the menu's frame"
fi

# ---- F9 on the menu ends normally; keypad and Alt forms reach the program.
if start_window; then
    wait_for_frame "$WORK/menu" "menu again"
    # Alt-4 is a two-character key the menu refuses: still the menu.
    xdotool key alt+4
    sleep 0.3
    wait_for_frame "$WORK/menu" "menu after Alt-4"
    # Made larger than the picture: at whole multiples (--scale=1) it stays 768x496, centred, black
    # around it.
    xdotool windowsize --sync "$WINDOW" 1000 700
    sleep 0.5
    grab "$WORK/resized.png"
    size=$(convert "$WORK/resized.png" -format '%wx%h' info:)
    [ "$size" = 1000x700 ] || fail "resized: the window is $size"
    colours=$(colours_of "$WORK/resized.png")
    [ "$colours" = "#000000 #0000AA #FFFF55 " ] || fail "resized: colours $colours"
    # The picture from (116, 102) to (883, 597).
    corners=$(convert "$WORK/resized.png" -format '%[hex:p{115,102}] %[hex:p{116,102}] %[hex:p{883,597}] %[hex:p{884,597}] %[hex:p{500,101}]' info:)
    [ "$corners" = "000000 0000AA 0000AA 000000 000000" ] || fail "resized: the picture's corners are $corners"
    xdotool key F9
    wait_end
    [ "$STATUS" = 0 ] || fail "F9 on the menu: exit status $STATUS, not 0: $(cat "$WORK/err")"
fi

# ---- Choice 3 from the window: the window closes and the editor starts in drive A's folder, not in
# the folder Flipreel was started from.
mkdir -p "$WORK/drive" "$WORK/elsewhere"
printf '#!/bin/sh\npwd -P > "%s"\n' "$WORK/editor-folder" >"$WORK/drive/KINEDIT.EXE"
chmod +x "$WORK/drive/KINEDIT.EXE"
(cd "$WORK/elsewhere" && exec "$FLIPREEL_BIN" --window --no-sound --scale=1 -a ../drive) >"$WORK/out" 2>"$WORK/err" &
APP_PID=$!
WINDOW=$(timeout 10 xdotool search --sync --onlyvisible --pid "$APP_PID" | head -1)
if [ -n "$WINDOW" ]; then
    xdotool windowfocus --sync "$WINDOW"
    sleep 0.5
    xdotool key 3
    wait_end
    [ "$STATUS" = 0 ] || fail "launch: exit status $STATUS, not 0: $(cat "$WORK/err")"
    [ "$(cat "$WORK/editor-folder" 2>/dev/null)" = "$(realpath "$WORK/drive")" ] ||
        fail "launch: the editor ran in '$(cat "$WORK/editor-folder" 2>/dev/null)', not in drive A's folder"
else
    fail "launch: no window appeared: $(cat "$WORK/err")"
    kill -KILL "$APP_PID" 2>/dev/null
    APP_PID=
fi

# ---- Keys: Super's combinations type nothing, the keypad types digits with NumLock on, Ctrl-[ is
# Esc, and a burst typed at a prompt that is ready loses nothing.
"$RENDER_STATE" "$DEMO_DIR" cga "$WORK/entry" 4 || fail "render-state entry"
"$RENDER_STATE" "$DEMO_DIR" cga "$WORK/not-found" 4 12 Enter || fail "render-state not found"
"$RENDER_STATE" "$DEMO_DIR" cga "$WORK/burst" 4 12 Enter Esc aabb1122cc || fail "render-state burst"
if start_window; then
    wait_for_frame "$WORK/menu" "menu for the keys"
    xdotool key 4
    wait_for_frame "$WORK/entry" "the set entry"
    xdotool key super+a Num_Lock KP_1 KP_2 Return
    wait_for_frame "$WORK/not-found" "Super-a, then keypad 1 and 2 with NumLock on"
    xdotool key ctrl+bracketleft
    wait_for_frame "$WORK/entry" "Ctrl-[ on the not-found notice"
    xdotool key --delay 0 a a b b 1 1 2 2 c c
    wait_for_frame "$WORK/burst" "a burst of keys"
    kill -TERM "$APP_PID"
    wait_end
fi

# ---- A window out of sight (unmapped, as a minimized one is) paints nothing and its blinking cursor
# wakes nothing; back in sight it shows the picture again.
wakes() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }
if start_window; then
    xdotool key 4
    wait_for_frame "$WORK/entry" "the set entry, before it is hidden"
    xdotool windowunmap --sync "$WINDOW"
    sleep 0.3
    before=$(wakes "$APP_PID")
    sleep 1
    woken=$(($(wakes "$APP_PID") - before))
    [ "$woken" -le 2 ] || fail "out of sight: the program woke $woken times in a second (the cursor blinks 7.5 times)"
    xdotool windowmap --sync "$WINDOW"
    wait_for_frame "$WORK/entry" "the set entry, back in sight"
    kill -TERM "$APP_PID"
    wait_end
fi

# ---- F11 without a window manager: the window itself covers the display, the picture centred in
# it (whole multiples: one, 768x496), and goes back to where it was.
if start_window; then
    wait_for_frame "$WORK/menu" "menu before F11"
    before=$(xdotool getwindowgeometry "$WINDOW" | sed -n 's/.*Geometry: //p')
    xdotool key F11
    sleep 0.5
    size=$(xdotool getwindowgeometry "$WINDOW" | sed -n 's/.*Position: \([0-9,]*\).*/\1/p; s/.*Geometry: //p' | tr '\n' ' ')
    [ "$size" = "0,0 1280x1024 " ] || fail "F11: the window is at and of '$size', not the display's"
    grab "$WORK/full.png"
    corners=$(convert "$WORK/full.png" -format '%[hex:p{255,263}] %[hex:p{256,264}] %[hex:p{1023,759}] %[hex:p{1024,760}]' info:)
    [ "$corners" = "000000 0000AA 0000AA 000000" ] || fail "F11: the picture's corners are $corners"
    xdotool key F11
    sleep 0.5
    after=$(xdotool getwindowgeometry "$WINDOW" | sed -n 's/.*Geometry: //p')
    [ "$after" = "$before" ] || fail "F11 again: the window is $after, not $before"
    kill -TERM "$APP_PID"
    wait_end
fi

# ---- --scale larger than the screen holds: the largest multiple that fits (one, on 1280x1024).
if start_window --scale=3; then
    size=$(xdotool getwindowgeometry "$WINDOW" | sed -n 's/.*Geometry: //p')
    [ "$size" = 768x496 ] || fail "--scale=3 on a 1280x1024 screen: the window is $size, not 768x496"
    kill -TERM "$APP_PID"
    wait_end
fi

# ---- --frontend=auto without a terminal (a session of its own, no tty) takes the window.
setsid "$FLIPREEL_BIN" --frontend=auto --demo --no-sound </dev/null >"$WORK/out" 2>"$WORK/err" &
APP_PID=$!
WINDOW=$(timeout 10 xdotool search --sync --onlyvisible --pid "$APP_PID" | head -1)
if [ -n "$WINDOW" ]; then
    kill -TERM "$APP_PID"
    wait_end
    [ "$STATUS" = 143 ] || fail "auto: exit status $STATUS after SIGTERM, not 143: $(cat "$WORK/err")"
else
    fail "auto without a terminal opened no window: $(cat "$WORK/err")"
    kill -KILL "$APP_PID" 2>/dev/null
    APP_PID=
fi

# ---- Without a display the window is refused with a message, not a crash.
DISPLAY= "$FLIPREEL_BIN" --window --demo --no-sound >"$WORK/out" 2>"$WORK/err"
status=$?
[ $status = 1 ] || fail "no display: exit status $status, not 1"
grep -q "no window" "$WORK/err" || fail "no display: message was '$(cat "$WORK/err")'"

if [ $FAILED = 0 ]; then
    echo "PASS"
else
    exit 1
fi
