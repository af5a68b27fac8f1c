#!/usr/bin/env bash
# Processor time of the window front-end beside the terminal front-end, in the same run and over
# the same seconds: both idle on the main menu, then both playing the demo at the fastest speed.
# A busy loop measured over the same seconds is the reference (100% of a core). The display
# servers' own time (Xvfb for the window, the tmux server for the terminal) is shown beside them.
# While they play, a trivial SDL2 program (bench/sdl_play_peer.cpp) showing a picture in a window
# of the same size every 32 ms is the window's reference; the last column is the window's time
# over the peer's, measured over the same seconds.
#
#   bash bench/window_bench.sh BUILD_DIR
#
# BENCH_CPU_SECONDS (default 10): the length of one measured window.

set -u
BUILD=$(realpath "${1:-build}")
FLIPREEL=${FLIPREEL:-$BUILD/flipreel}  # another binary of the player may be measured the same way
DEMO=$BUILD/demo
SDL_PEER=$BUILD/bench/flipreel_sdl_play_peer
WINDOW_SECONDS=${BENCH_CPU_SECONDS:-10}
for tool in Xvfb xdotool tmux; do
    command -v "$tool" >/dev/null || { echo "window_bench: $tool is needed" >&2; exit 1; }
done
[ -x "$FLIPREEL" ] || { echo "window_bench: $FLIPREEL is missing (build first)" >&2; exit 1; }
[ -x "$SDL_PEER" ] || { echo "window_bench: $SDL_PEER is missing (build the benchmarks)" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-window-bench.XXXXXX")
SOCKET="flipreel-window-bench-$$"
XVFB_PID=
APP_PID=
PEER_PID=
SDL_PEER_PID=
bench_tmux() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
    [ -n "$PEER_PID" ] && kill "$PEER_PID" 2>/dev/null
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
    [ -n "$SDL_PEER_PID" ] && kill "$SDL_PEER_PID" 2>/dev/null
    bench_tmux kill-server >/dev/null 2>&1
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
export MOVISTRIP_PARAMS=$WORK/params

# A process's time on a processor, all its threads, in ns (schedstat).
cpu_ns() {
    local total=0 ran
    for task in /proc/"$1"/task/*; do
        read -r ran _ <"$task/schedstat" 2>/dev/null && total=$((total + ran))
    done
    echo "$total"
}

exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$WORK/display")"

"$FLIPREEL" --window --demo --no-sound >/dev/null 2>&1 &
APP_PID=$!
WINDOW=$(timeout 10 xdotool search --sync --onlyvisible --pid "$APP_PID" | head -1)
[ -n "$WINDOW" ] || { echo "window_bench: no window" >&2; exit 1; }
xdotool windowfocus --sync "$WINDOW"

bench_tmux new-session -d -s bench -x 100 -y 30 \
    "env -i HOME=$WORK PATH=$PATH TERM=tmux-256color MOVISTRIP_PARAMS=$WORK/params sh -c 'echo \$\$ > $WORK/terminal_pid; exec $FLIPREEL --no-sound --wide40=off --demo'"
bench_tmux set-option -s escape-time 0 >/dev/null
for _ in $(seq 100); do [ -s "$WORK/terminal_pid" ] && break; sleep 0.05; done
TERMINAL_PID=$(cat "$WORK/terminal_pid")
TMUX_PID=$(bench_tmux display-message -p '#{pid}')
sleep 2

# One measured window: every process's share of a core over the same seconds.
measure() {
    local state=$1
    sh -c 'while :; do :; done' &
    PEER_PID=$!
    local start w0 t0 x0 m0 p0 s0=0
    start=$(date +%s%N)
    w0=$(cpu_ns "$APP_PID"); t0=$(cpu_ns "$TERMINAL_PID"); x0=$(cpu_ns "$XVFB_PID"); m0=$(cpu_ns "$TMUX_PID")
    p0=$(cpu_ns "$PEER_PID")
    [ -n "$SDL_PEER_PID" ] && s0=$(cpu_ns "$SDL_PEER_PID")
    sleep "$WINDOW_SECONDS"
    local w1 t1 x1 m1 p1 s1=0 end
    w1=$(cpu_ns "$APP_PID"); t1=$(cpu_ns "$TERMINAL_PID"); x1=$(cpu_ns "$XVFB_PID"); m1=$(cpu_ns "$TMUX_PID")
    p1=$(cpu_ns "$PEER_PID")
    [ -n "$SDL_PEER_PID" ] && s1=$(cpu_ns "$SDL_PEER_PID")
    end=$(date +%s%N)
    kill "$PEER_PID"; wait "$PEER_PID" 2>/dev/null; PEER_PID=
    awk -v s="$state" -v w=$((w1 - w0)) -v t=$((t1 - t0)) -v x=$((x1 - x0)) -v m=$((m1 - m0)) \
        -v p=$((p1 - p0)) -v q=$((s1 - s0)) -v d=$((end - start)) 'BEGIN {
        peer = q > 0 ? sprintf("%7.3f%%", 100*q/d) : "      -"
        ratio = q > 0 ? sprintf("%5.2f", w/q) : "    -"
        printf "| %-22s | %7.3f%% | %7.3f%% | %7.3f%% | %7.3f%% | %6.1f%% | %s | %s |\n", s, 100*w/d, 100*x/d, 100*t/d, 100*m/d, 100*p/d, peer, ratio }'
}

echo "| state (${WINDOW_SECONDS} s each)        | window  | Xvfb    | terminal | tmux    | busy loop | SDL2 peer | window / peer |"
echo "|---|---|---|---|---|---|---|---|"
measure "idle on the main menu"

# Both to the demo at the fastest speed: 4, the name, Enter, Enter on the help page, Up four times.
xdotool key 4; bench_tmux send-keys -t bench 4; sleep 0.5
xdotool type --delay 30 demo; bench_tmux send-keys -t bench demo; sleep 0.3
xdotool key Return; bench_tmux send-keys -t bench Enter; sleep 1.5
xdotool key Return; bench_tmux send-keys -t bench Enter; sleep 1
for _ in 1 2 3 4; do xdotool key Up; bench_tmux send-keys -t bench Up; sleep 0.3; done
"$SDL_PEER" >/dev/null 2>&1 &
SDL_PEER_PID=$!
sleep 1
measure "demo, fastest playback"
