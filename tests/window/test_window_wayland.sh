# The window on a Wayland display: a nested compositor (weston on its X11 back-end, inside a display
# of our own from Xvfb), with no X display named to the program. The window opens, draws the menu
# (its screenshot is the renderer's frame of the menu) and ends on SIGTERM as it does on X. Skipped
# where weston cannot run.
#
#     test_window_wayland.sh FLIPREEL RENDER_STATE DEMO_DIR

set -u
FLIPREEL_BIN=$(realpath "$1")
RENDER_STATE=$(realpath "$2")
DEMO_DIR=$(realpath "$3")

. "$(dirname "${BASH_SOURCE[0]}")/window_display.sh"
needs_tools Xvfb weston compare

begin_work wayland libwayland-client.so libfontconfig.so
mkdir -m 0700 "$WORK/runtime"
export XDG_RUNTIME_DIR="$WORK/runtime"
# The program is started with no X display named: only weston draws on this one.
start_display

weston --backend=x11-backend.so --use-pixman --socket=flipreel-test \
    --idle-time=0 --width=1024 --height=768 >"$WORK/weston.log" 2>&1 &
WESTON_PID=$!
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/flipreel-test" ] && break
    kill -0 "$WESTON_PID" 2>/dev/null || break
    sleep 0.05
done
if [ ! -S "$XDG_RUNTIME_DIR/flipreel-test" ]; then
    echo "SKIP: weston did not start here:"
    tail -5 "$WORK/weston.log"
    exit 77
fi

"$RENDER_STATE" "$DEMO_DIR" cga "$WORK/menu" || { echo "FAIL: render-state menu"; exit 1; }

env -u DISPLAY WAYLAND_DISPLAY=flipreel-test "$FLIPREEL_BIN" --window --demo --no-sound \
    --screenshot-on-exit "$WORK/shot.png" >"$WORK/out" 2>"$WORK/err" &
APP_PID=$!
sleep 1.5  # no window search on Wayland: the window has its time to open and draw the menu
if ! kill -0 "$APP_PID" 2>/dev/null; then
    wait "$APP_PID"
    echo "FAIL: no window on Wayland (status $?): $(cat "$WORK/err")"
    APP_PID=
    exit 1
fi
kill -TERM "$APP_PID"
for _ in $(seq 100); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.05
done
wait "$APP_PID"
STATUS=$?
APP_PID=
FAILED=0
[ "$STATUS" = 143 ] || { echo "FAIL: SIGTERM: exit status $STATUS, not 143: $(cat "$WORK/err")"; FAILED=1; }
matched=no
for frame in "$WORK"/menu-*-*.png; do
    [ -s "$WORK/shot.png" ] && [ "$(compare -metric AE "$WORK/shot.png" "$frame" null: 2>&1)" = 0 ] && matched=yes
done
[ $matched = yes ] || { echo "FAIL: the screenshot is not the menu's frame: $(cat "$WORK/err")"; FAILED=1; }
[ $FAILED = 0 ] && echo PASS
exit $FAILED
