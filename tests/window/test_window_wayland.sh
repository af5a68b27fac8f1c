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

for tool in Xvfb weston compare; do
    if ! command -v "$tool" >/dev/null; then
        # On CI every tool is installed by make deps: a missing one is a failure there, not a skip.
        [ -n "${CI:-}" ] && { echo "FAIL: $tool is not installed (make deps)"; exit 1; }
        echo "SKIP: $tool is not installed (make deps)"
        exit 77
    fi
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-wayland.XXXXXX")
export MOVISTRIP_PARAMS="$WORK/params"
printf 'leak:libdbus-1.so\nleak:libwayland-client.so\nleak:libfontconfig.so\n' >"$WORK/lsan.supp"
export LSAN_OPTIONS="suppressions=$WORK/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir -m 0700 "$WORK/runtime"
export XDG_RUNTIME_DIR="$WORK/runtime"
XVFB_PID=
WESTON_PID=
APP_PID=

cleanup() {
    [ -n "$APP_PID" ] && kill -KILL "$APP_PID" 2>/dev/null
    [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$WORK/display" ] && break
    sleep 0.05
done
[ -s "$WORK/display" ] || { echo "FAIL: Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }

DISPLAY=":$(head -1 "$WORK/display")" weston --backend=x11-backend.so --use-pixman --socket=flipreel-test \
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
