# The window's ways out that a display of its own (Xvfb) shows: a screenshot target refused before
# the window opens, the signals that end the run with the screenshot written, a run-time error's
# report shown in the window before it closes, and a display
# connection that breaks (the window killed, the server gone), which ends the run as a vanished
# terminal does: the screenshot written, status 129, no message from Xlib. And a 30-bit screen.
#
#     test_window_ends.sh FLIPREEL

set -u
FLIPREEL_BIN=$(realpath "$1")

. "$(dirname "${BASH_SOURCE[0]}")/window_display.sh"
needs_tools Xvfb xdotool xwd convert

begin_work window-ends

# Starts flipreel in a window with a screenshot to $WORK/shot.png and waits for its window: APP_PID, WINDOW.
start_window() {
    rm -f "$WORK/shot.png"
    "$FLIPREEL_BIN" --window --demo --no-sound --scale=1 --screenshot-on-exit "$WORK/shot.png" \
        >"$WORK/out" 2>"$WORK/err" &
    APP_PID=$!
    WINDOW=$(timeout 10 xdotool search --sync --onlyvisible --pid "$APP_PID" | head -1)
    if [ -z "$WINDOW" ]; then
        fail "no window appeared: $(cat "$WORK/err")"
        return 1
    fi
    sleep 0.3  # the menu drawn
}

# Waits (up to 5 s) for the program to end; its exit status in STATUS.
wait_end() {
    local waited=0
    while kill -0 "$APP_PID" 2>/dev/null && [ $waited -lt 100 ]; do
        sleep 0.05
        waited=$((waited + 1))
    done
    kill -KILL "$APP_PID" 2>/dev/null
    wait "$APP_PID"
    STATUS=$?
    APP_PID=
}

# After an end: the status, a screenshot, and nothing said.
check_end() {
    local what=$1 expected=$2
    [ "$STATUS" = "$expected" ] || fail "$what: exit status $STATUS, not $expected"
    [ -s "$WORK/shot.png" ] || fail "$what: no screenshot written"
    [ -s "$WORK/err" ] && fail "$what: it said '$(cat "$WORK/err")'"
}

start_display

# ---- A screenshot target that cannot be written: refused before the window opens, left as it was.
mkdir "$WORK/folder.png"
printf 'keep' >"$WORK/locked.png" && chmod 0444 "$WORK/locked.png"
printf 'keep' >"$WORK/target"
ln -s target "$WORK/link.png"
mkfifo "$WORK/fifo.png"
for target in "$WORK/missing/shot.png" "$WORK/folder.png" "$WORK/locked.png" "$WORK/link.png" "$WORK/fifo.png"; do
    timeout 10 "$FLIPREEL_BIN" --window --demo --no-sound --screenshot-on-exit "$target" >"$WORK/out" 2>"$WORK/err"
    status=$?
    [ $status = 2 ] || fail "screenshot to $target: exit status $status, not 2"
    grep -q "cannot write the screenshot to $target" "$WORK/err" || fail "screenshot to $target: said '$(cat "$WORK/err")'"
done
[ "$(cat "$WORK/locked.png")" = keep ] || fail "the read-only file was changed"
[ "$(cat "$WORK/target")" = keep ] && [ -L "$WORK/link.png" ] || fail "the link or its target was changed"
[ -p "$WORK/fifo.png" ] || fail "the FIFO was replaced"

# ---- Signals that end the run as SIGTERM does, the screenshot written.
for signal in QUIT PIPE USR1 ALRM; do
    if start_window; then
        kill -"$signal" "$APP_PID"
        wait_end
        check_end "SIG$signal" $((128 + $(kill -l "$signal")))
    fi
done

# ---- A run-time error: the report shown in the window (and its title) until a key, then status 3
# with the report on standard error too.
mkdir "$WORK/bad"
printf '\x00\x00\xb8\x00\x00\xd0\x07' >"$WORK/bad/BAD.S41"
"$FLIPREEL_BIN" --window --no-sound --scale=1 -a "$WORK/bad" --play bad >"$WORK/out" 2>"$WORK/err" &
APP_PID=$!
WINDOW=$(timeout 10 xdotool search --sync --onlyvisible --pid "$APP_PID" | head -1)
if [ -n "$WINDOW" ]; then
    xdotool windowfocus --sync "$WINDOW"
    sleep 0.3
    xdotool key Return  # past the help page: the damaged screen file is loaded
    for _ in $(seq 50); do
        xdotool getwindowname "$WINDOW" 2>/dev/null | grep -q "Bad file mode" && break
        sleep 0.1
    done
    title=$(xdotool getwindowname "$WINDOW" 2>/dev/null)
    case $title in
    *"Bad file mode in line"*) ;;
    *) fail "a run-time error: the window's title is '$title'" ;;
    esac
    kill -0 "$APP_PID" 2>/dev/null || fail "a run-time error: the window closed before the report was read"
    xdotool key Return
    wait_end
    [ "$STATUS" = 3 ] || fail "a run-time error: exit status $STATUS, not 3"
    grep -q "Bad file mode in line" "$WORK/err" || fail "a run-time error: standard error was '$(cat "$WORK/err")'"
else
    fail "a run-time error: no window appeared: $(cat "$WORK/err")"
fi

# ---- The window killed: its connection to the display is broken by the server.
if start_window; then
    xdotool windowkill "$WINDOW"
    wait_end
    check_end "the window killed" 129
fi

# ---- The display server gone.
if start_window; then
    kill "$XVFB_PID"
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
    wait_end
    check_end "the display server gone" 129
fi

# ---- A 30-bit screen, whose pixel format SDL's own pixels do not take: the window draws through
# SDL's texture, in the display's exact colours.
start_display 30
if start_window; then
    xwd -id "$WINDOW" -silent | convert xwd:- "$WORK/deep.png"
    colours=$(convert "$WORK/deep.png" -depth 8 -format '%c' histogram:info:- | grep -o '#[0-9A-F]\{6\}' | sort -u | tr '\n' ' ')
    [ "$colours" = "#0000AA #FFFF55 " ] || fail "a 30-bit screen: the menu's colours are '$colours'"
    kill -TERM "$APP_PID"
    wait_end
    [ "$STATUS" = 143 ] || fail "a 30-bit screen: exit status $STATUS, not 143: $(cat "$WORK/err")"
fi

if [ $FAILED = 0 ]; then
    echo "PASS"
else
    exit 1
fi
