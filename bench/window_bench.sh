#!/usr/bin/env bash
# Processor time of the window front-end beside the terminal front-end, in the same run and over
# the same seconds: both idle on the main menu, then both playing the demo at the fastest speed.
# A busy loop measured over the same seconds is the reference (100% of a core). The display
# servers' own time (Xvfb for the window, the tmux server for the terminal) is shown beside them.
#
#   bash bench/window_bench.sh BUILD_DIR
#
# BENCH_CPU_SECONDS (default 10): the length of one measured window.

set -u
BUILD=$(realpath "${1:-build}")
FLIPREEL=$BUILD/flipreel
DEMO=$BUILD/demo
WINDOW_SECONDS=${BENCH_CPU_SECONDS:-10}
for tool in Xvfb xdotool tmux; do
    command -v "$tool" >/dev/null || { echo "window_bench: $tool is needed" >&2; exit 1; }
done
[ -x "$FLIPREEL" ] || { echo "window_bench: $FLIPREEL is missing (build first)" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-window-bench.XXXXXX")
SOCKET="flipreel-window-bench-$$"
XVFB_PID=
APP_PID=
PEER_PID=
bench_tmux() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
    [ -n "$PEER_PID" ] && kill "$PEER_PID" 2>/dev/null
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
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
    local start w0 t0 x0 m0 p0
    start=$(date +%s%N)
    w0=$(cpu_ns "$APP_PID"); t0=$(cpu_ns "$TERMINAL_PID"); x0=$(cpu_ns "$XVFB_PID"); m0=$(cpu_ns "$TMUX_PID")
    p0=$(cpu_ns "$PEER_PID")
    sleep "$WINDOW_SECONDS"
    local w1 t1 x1 m1 p1 end
    w1=$(cpu_ns "$APP_PID"); t1=$(cpu_ns "$TERMINAL_PID"); x1=$(cpu_ns "$XVFB_PID"); m1=$(cpu_ns "$TMUX_PID")
    p1=$(cpu_ns "$PEER_PID")
    end=$(date +%s%N)
    kill "$PEER_PID"; wait "$PEER_PID" 2>/dev/null; PEER_PID=
    awk -v s="$state" -v w=$((w1 - w0)) -v t=$((t1 - t0)) -v x=$((x1 - x0)) -v m=$((m1 - m0)) \
        -v p=$((p1 - p0)) -v d=$((end - start)) 'BEGIN {
        printf "| %-22s | %7.3f%% | %7.3f%% | %7.3f%% | %7.3f%% | %6.1f%% |\n", s, 100*w/d, 100*x/d, 100*t/d, 100*m/d, 100*p/d }'
}

echo "| state (${WINDOW_SECONDS} s each)        | window  | Xvfb    | terminal | tmux    | busy loop |"
echo "|---|---|---|---|---|---|"
measure "idle on the main menu"

# Both to the demo at the fastest speed: 4, the name, Enter, Enter on the help page, Up four times.
xdotool key 4; bench_tmux send-keys -t bench 4; sleep 0.5
xdotool type --delay 30 demo; bench_tmux send-keys -t bench demo; sleep 0.3
xdotool key Return; bench_tmux send-keys -t bench Enter; sleep 1.5
xdotool key Return; bench_tmux send-keys -t bench Enter; sleep 1
for _ in 1 2 3 4; do xdotool key Up; bench_tmux send-keys -t bench Up; sleep 0.3; done
sleep 1
measure "demo, fastest playback"
