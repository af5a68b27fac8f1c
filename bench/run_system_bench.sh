#!/usr/bin/env bash
# The benchmarks that need the real binary in a terminal, and the one table of every figure.
#
#   bash bench/run_system_bench.sh BUILD_DIR
#
# Runs the real flipreel in tmux (processor time in each wait and during playback, each beside a
# busy loop measured over the same seconds) and on a pty of its own (bytes per page flip, latency,
# start-up: bench/pty_probe.cpp); takes the in-process figures from the flipreel_bench run that
# `make bench` did just before (BUILD_DIR/bench/flipreel_bench.tsv), running it when that is missing
# or older than the binary. Prints the table that docs/performance.md keeps.
#
# BENCH_REPEATS (default 3): how many times each processor-time window is measured; the median is
# shown. BENCH_CPU_SECONDS (default 10): the length of one window.

set -u
BUILD=$(realpath "${1:-build}")
FLIPREEL=$BUILD/flipreel
PROBE=$BUILD/bench/flipreel_pty_probe
MICRO=$BUILD/bench/flipreel_bench
MICRO_TSV=$BUILD/bench/flipreel_bench.tsv
REPEATS=${BENCH_REPEATS:-3}
WINDOW=${BENCH_CPU_SECONDS:-10}

for needed in "$FLIPREEL" "$PROBE" "$MICRO"; do
    [ -x "$needed" ] || { echo "run_system_bench: $needed is missing (build first)" >&2; exit 1; }
done
command -v tmux >/dev/null || { echo "run_system_bench: tmux is needed" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-bench.XXXXXX")
SOCKET="flipreel-bench-$$-0"
STARTS=0
RESULTS=$WORK/results.tsv
: >"$RESULTS"
bench_tmux() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
    bench_tmux kill-server >/dev/null 2>&1 || true
    [ -n "${PEER_PID:-}" ] && kill "$PEER_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

note() { echo "run_system_bench: $*" >&2; }
record() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$RESULTS"; }

# ---- In-process figures: from the run that came just before, or a run of our own.
if [ ! -s "$MICRO_TSV" ] || [ "$MICRO_TSV" -ot "$MICRO" ]; then
    note "running flipreel_bench"
    "$MICRO" >&2 || exit 1
fi
cat "$MICRO_TSV" >>"$RESULTS"

"$PROBE" sets "$WORK/sets" || exit 1
# TEXT: eight 80-column screens of plain text as flipreel-screen makes them (one colour, a yellow
# first line), the text moving one column a screen, so that most cells change at every flip.
for screen in 1 2 3 4 5 6 7 8; do
    awk -v shift="$screen" 'BEGIN {
        line = "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs. "
        line = line line line
        for (row = 1; row <= 25; row++) print substr(line, 1 + (shift + 3 * row) % 80, 79) }' >"$WORK/text$screen.txt"
    "$BUILD/flipreel-screen" make --width 80 "$WORK/text$screen.txt" "$WORK/sets/TEXT.S8$screen" >/dev/null || exit 1
done

# ---- Processor time in tmux. A process's time is the sum over its threads of the time on a
# processor (schedstat, in ns); /proc/PID/stat's utime+stime (in clock ticks) where that is absent.
cpu_ns() {
    local pid=$1 total=0 ran
    if [ -r "/proc/$pid/schedstat" ]; then
        for task in /proc/"$pid"/task/*; do
            read -r ran _ <"$task/schedstat" 2>/dev/null && total=$((total + ran))
        done
        echo "$total"
    else
        local stat
        stat=$(sed 's/.*) //' "/proc/$pid/stat")
        set -- $stat
        echo $(((${12} + ${13}) * 1000000000 / $(getconf CLK_TCK)))
    fi
}
now_ns() { date +%s%N; }

# One window: flipreel's share of a core and a busy loop's, over the same seconds.
measure_window() {
    local state=$1 pid
    pid=$(cat "$WORK/pid")
    sh -c 'while :; do :; done' &
    PEER_PID=$!
    local start program0 peer0
    start=$(now_ns)
    program0=$(cpu_ns "$pid")
    peer0=$(cpu_ns "$PEER_PID")
    sleep "$WINDOW"
    local end program1 peer1
    program1=$(cpu_ns "$pid")
    peer1=$(cpu_ns "$PEER_PID")
    end=$(now_ns)
    kill "$PEER_PID"
    wait "$PEER_PID" 2>/dev/null
    PEER_PID=
    awk -v p=$((program1 - program0)) -v q=$((peer1 - peer0)) -v w=$((end - start)) -v s="$state" \
        'BEGIN { printf "cpu_%s\tpercent\t%.6f\ncpu_%s\tpeer_percent\t%.6f\n", s, 100 * p / w, s, 100 * q / w }' \
        >>"$WORK/cpu_windows.tsv"
}

pane_has() { bench_tmux capture-pane -p -t bench | grep -qF -- "$1"; }
wait_for() {
    local waited=0
    while ! pane_has "$1"; do
        sleep 0.1
        waited=$((waited + 1))
        if [ "$waited" -ge 100 ]; then
            note "did not see '$1' on the pane"
            bench_tmux capture-pane -p -t bench >&2
            return 1
        fi
    done
    sleep 0.5
}

start_flipreel() {
    rm -f "$WORK/pid"
    bench_tmux kill-server >/dev/null 2>&1
    # A server of its own each time: a new session on a server that is still going away fails.
    STARTS=$((STARTS + 1))
    SOCKET="flipreel-bench-$$-$STARTS"
    bench_tmux new-session -d -s bench -x 100 -y 30 \
        "env -i HOME=$WORK PATH=$PATH TERM=tmux-256color MOVISTRIP_PARAMS=$WORK/params sh -c 'echo \$\$ > $WORK/pid; exec $FLIPREEL --no-sound --wide40=off --drive-a $WORK/sets'" ||
        return 1
    bench_tmux set-option -s escape-time 0 >/dev/null
    wait_for "Main Menu"
}

# From the menu to the help page of a set.
open_set() {
    bench_tmux send-keys -t bench 4
    wait_for "Enter the name" || return 1
    bench_tmux send-keys -t bench "$1" Enter
    wait_for "Help Screen"
}

# From the help page to playback at the fastest speed (four times Up from 512).
play_fastest() {
    bench_tmux send-keys -t bench Enter
    sleep 1
    for _ in 1 2 3 4; do
        bench_tmux send-keys -t bench Up
        sleep 0.3
    done
    sleep 1
}

cpu_run() {
    start_flipreel || return 1
    measure_window menu
    open_set PLAY || return 1
    measure_window help
    play_fastest
    measure_window playback
    bench_tmux send-keys -t bench F2
    sleep 1
    measure_window step
    start_flipreel || return 1
    open_set TEXT || return 1
    play_fastest
    measure_window playback_text
    bench_tmux kill-server >/dev/null 2>&1
}

: >"$WORK/cpu_windows.tsv"
for run in $(seq "$REPEATS"); do
    note "processor time, run $run of $REPEATS ($((5 * WINDOW)) s)"
    cpu_run || note "run $run failed"
done
# Medians of the windows.
sort -k1,1 -k2,2 -k3,3g "$WORK/cpu_windows.tsv" | awk -F'\t' '
    { key = $1 "\t" $2; values[key, ++count[key]] = $3 }
    END { for (key in count) { n = count[key]; m = n % 2 ? values[key, (n + 1) / 2] : (values[key, n / 2] + values[key, n / 2 + 1]) / 2
          printf "%s\t%.6f\n", key, m } }' >>"$RESULTS"

# ---- The pty: start-up, bytes per flip, latency.
note "start-up and page flips on a pty"
TERM=tmux-256color "$PROBE" startup "$FLIPREEL" 15 >>"$RESULTS" || note "start-up measurement failed"
TERM=tmux-256color "$PROBE" flips "$FLIPREEL" "$WORK/sets" >>"$RESULTS" || note "page flip measurement failed"

# ---- The table.
awk -F'\t' -v window="$WINDOW" -v repeats="$REPEATS" '
    { value[$1, $2] = $3; seen[$1, $2] = 1 }
    function v(name, quantity) { return seen[name, quantity] ? value[name, quantity] + 0 : "" }
    function row(figure, target, measured, peer, ratio, met) {
        printf "| %-34s | %-28s | %-44s | %-30s | %-8s | %-4s |\n", figure, target, measured, peer, ratio, met
    }
    function yes(ok) { return ok ? "yes" : "NO" }
    function cpu(state, label, limit,   p, q) {
        p = v("cpu_" state, "percent"); q = v("cpu_" state, "peer_percent")
        if (p == "") { row(label, "< " limit "% of a core", "not measured", "", "", "NO"); return }
        row(label, "< " limit "% of a core", sprintf("%.4f%% of a core", p),
            sprintf("busy loop %.1f%%", q), sprintf("%.5f", p / q), yes(p < limit))
    }
    function flip(percent,   b, m, f) {
        b = v("flip" percent, "median_bytes"); m = v("flip" percent, "model_bytes"); f = v("flip" percent, "full_redraw_bytes")
        if (b == "") { row("3. bytes per flip, " percent "% changed", "<= 1.2 x cheapest encoder", "not measured", "", "", "NO"); return }
        row("3. bytes per flip, " percent "% changed", "<= 1.2 x cheapest encoder",
            sprintf("%d B = %.2f x model (%d B)", b, b / m, m), sprintf("full redraw %d B", f), sprintf("%.2f", b / f), yes(b <= 1.2 * m))
    }
    function interval(delay,   name, med, err, dev, pdev) {
        name = "BM_FlipInterval/" delay "/iterations:1/repeats:3/real_time_median"
        med = v(name, "median_ms"); err = v(name, "median_error_pct"); dev = v(name, "p99_deviation_ms"); pdev = v(name, "peer_p99_deviation_ms")
        row("4. flip interval, frame_delay " delay, "median +-1%, p99 within 2 ms",
            sprintf("median %.3f ms (%.3f%%), p99 %.3f ms", med, err, dev), sprintf("sleep loop p99 %.3f ms", pdev),
            sprintf("%.2f", dev / pdev), yes(err <= 1 && dev <= 2))
    }
    function latency(name, label, peer_name, peer_label, target_ms,   med, p99, pmed) {
        med = v(name, "median_ms"); p99 = v(name, "p99_ms"); pmed = v(peer_name, "median_ms")
        row(label, sprintf("< %g ms", target_ms), sprintf("median %.3f ms, p99 %.3f ms", med, p99),
            sprintf("%s %.3f ms", peer_label, pmed), sprintf("%.1f", med / pmed), yes(med < target_ms))
    }
    function micro(name, label, target_ns,   t, peer) {
        t = v(name "/repeats:7_median", "real_ns"); peer = v("BM_PeerClockRead/repeats:7_median", "real_ns")
        row(label, sprintf("< %d ns", target_ns), sprintf("%.2f ns", t), sprintf("steady_clock::now %.2f ns", peer),
            sprintf("%.3f", t / peer), yes(t < target_ns))
    }
    END {
        printf "| %-34s | %-28s | %-44s | %-30s | %-8s | %-4s |\n", "figure", "target", "measured (median)", "peer, same run", "ratio", "met"
        printf "|%s|%s|%s|%s|%s|%s|\n", "------------------------------------", "------------------------------",
               "----------------------------------------------", "--------------------------------", "----------", "------"
        cpu("menu", "1. processor, main menu wait", 0.5)
        cpu("help", "1. processor, help page wait", 0.5)
        cpu("step", "1. processor, step method wait", 0.5)
        cpu("playback", "2. processor, playback 32, PLAY", 5)
        cpu("playback_text", "2. processor, playback 32, TEXT", 5)
        flip(5); flip(30); flip(100)
        interval(512); interval(32)
        tone = "BM_ErrorToneWait/iterations:1/real_time"
        med = v(tone, "median_ticks"); dev = v(tone, "max_deviation_ticks")
        row("4. error tone note, 169 ticks", "within 1 tick", sprintf("median %.3f, max off %.3f ticks", med, dev),
            "nominal 169 ticks", sprintf("%.4f", med / 169), yes(dev <= 1))
        latency("BM_KeyLatency/0/iterations:1/real_time", "4. key to picture, step Up", "BM_PeerWakeLatency/iterations:1/real_time", "bare wake-up", 1)
        latency("BM_KeyLatency/1/iterations:1/real_time", "4. key to picture, F1 in delay", "BM_PeerWakeLatency/iterations:1/real_time", "bare wake-up", 1)
        med = v("latency_pty", "median_ms"); p99 = v("latency_pty", "p99_ms"); refresh = v("latency_pty", "refresh_median_ms")
        pmed = v("latency_pty", "peer_median_ms")
        row("4. key to terminal, real binary", sprintf("< 1 ms + refresh (%.2f ms)", refresh), sprintf("median %.3f ms, p99 %.3f ms", med, p99),
            sprintf("cat echo %.3f ms", pmed), sprintf("%.1f", med / pmed), yes(med < 1))
        med = v("startup", "median_ms"); mx = v("startup", "max_ms"); pmed = v("startup", "peer_median_ms")
        row("5. start-up to complete menu", "< 50 ms", sprintf("median %.2f ms, max %.2f ms", med, mx),
            sprintf("printf spawn %.2f ms", pmed), sprintf("%.1f", med / pmed), yes(med < 50))
        micro("BM_PollNothingToDispatch", "6. polling point, nothing to do", 10)
        micro("BM_ReadKeyEmptyRing", "6. read_key, empty ring", 20)
        printf "\nProcessor time: median of %d windows of %d s each; flip intervals: median of 3 runs. Terminal type tmux-256color.\n", repeats, window
    }' "$RESULTS"
