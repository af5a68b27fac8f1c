#!/usr/bin/env bash
# The window's start-up on a display of its own (Xvfb): from the start of the process to its window
# mapped, for flipreel --window without and with sound (no sound server here: the audio library
# tries each of its drivers), beside a trivial SDL2 window (bench/sdl_window_peer.cpp), in turns.
#
#   bash bench/window_startup.sh BUILD_DIR [RUNS]
set -u
BUILD=$(realpath "${1:-build}")
RUNS=${2:-7}
PEER=$BUILD/bench/flipreel_sdl_window_peer
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "window_startup: $tool is needed" >&2; exit 1; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-window-startup.XXXXXX")
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
trap 'kill "$XVFB_PID" 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do
    [ -s "$WORK/display" ] && break
    sleep 0.05
done
export DISPLAY=":$(head -1 "$WORK/display")"

# Milliseconds from the start of the command to a visible window of that name.
mapped_after() {
    local name=$1
    shift
    local start
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    local pid=$!
    local waited=0
    until xdotool search --onlyvisible --name "^$name\$" >/dev/null 2>&1; do
        waited=$((waited + 1))
        if [ "$waited" -gt 2000 ]; then
            echo "never"
            kill "$pid" 2>/dev/null
            return
        fi
    done
    local end
    end=$(date +%s%N)
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo $(((end - start) / 1000))
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
silent=()
sound=()
peer=()
for _ in $(seq "$RUNS"); do
    silent+=("$(mapped_after Flipreel "$BUILD/flipreel" --window --demo --no-sound)")
    sound+=("$(mapped_after Flipreel env -u SDL_AUDIODRIVER "$BUILD/flipreel" --window --demo)")
    peer+=("$(mapped_after sdl-window-peer "$PEER")")
done
awk -v a="$(median "${silent[@]}")" -v b="$(median "${sound[@]}")" -v p="$(median "${peer[@]}")" 'BEGIN {
    printf "window mapped, --no-sound\t%.1f ms\tSDL2 window %.1f ms, ratio %.2f\n", a / 1000, p / 1000, a / p
    printf "window mapped, with sound\t%.1f ms\tSDL2 window %.1f ms, ratio %.2f\n", b / 1000, p / 1000, b / p
}'
