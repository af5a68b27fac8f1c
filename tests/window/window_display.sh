# Sourced by the window tests: the tools a test needs (a skip where one is missing, a failure on
# CI), a work folder with the programs' parameter file and the leak sanitizer's suppressions, taken
# away on exit with everything the test started, fail, and a display of the test's own from Xvfb.

# needs_tools TOOL...
needs_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null && continue
        # On CI every tool is installed by make deps: a missing one is a failure there, not a skip.
        [ -n "${CI:-}" ] && { echo "FAIL: $tool is not installed (make deps)"; exit 1; }
        echo "SKIP: $tool is not installed (make deps)"
        exit 77
    done
}

# begin_work NAME [LIBRARY...]: WORK, a fresh folder flipreel-NAME.*; the parameter file in it; the
# leak sanitizer told to pass over what D-Bus (which SDL's video opens) and the libraries named keep
# for the process's life. The program (APP_PID), weston (WESTON_PID) and the display (XVFB_PID)
# end with the test.
begin_work() {
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-$1.XXXXXX")
    shift
    export MOVISTRIP_PARAMS="$WORK/params"
    printf 'leak:%s\n' libdbus-1.so "$@" >"$WORK/lsan.supp"
    export LSAN_OPTIONS="suppressions=$WORK/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    FAILED=0
    XVFB_PID=
    WESTON_PID=
    APP_PID=
    trap end_work EXIT
}

end_work() {
    [ -n "$APP_PID" ] && kill -KILL "$APP_PID" 2>/dev/null
    [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}

fail() {
    echo "FAIL: $*"
    FAILED=1
}

# start_display [DEPTH]: a screen of 1280x1024 at DEPTH bits (24 unless given) on a display number
# Xvfb picks and tells on a descriptor; XVFB_PID, and DISPLAY exported.
start_display() {
    rm -f "$WORK/display"
    exec 3>"$WORK/display"
    Xvfb -displayfd 3 -screen 0 "1280x1024x${1:-24}" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    exec 3>&-
    for _ in $(seq 100); do
        [ -s "$WORK/display" ] && break
        sleep 0.05
    done
    [ -s "$WORK/display" ] || { echo "FAIL: Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
    export DISPLAY=":$(head -1 "$WORK/display")"
}
