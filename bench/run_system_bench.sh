#!/usr/bin/env bash
# The benchmarks that need the real binary in a terminal, and the one table of every figure.
#
#   bash bench/run_system_bench.sh BUILD_DIR
#
# Every figure is the real flipreel, measured beside a reference or a peer in the same run:
#   - bytes per page flip on a pty of its own (bench/pty_probe.cpp), beside an encoder written apart
#     from the program's (bench/reference_encoder.cpp) and a plain full repaint of the same
#     pictures; both are replayed in tmux and their pictures compared with the program's;
#   - processor time in tmux at the fastest speed, with the tmux server's own time beside it, and
#     in the same tmux server a plain ncurses program redrawing the same pages (flipreel_ncurses_peer)
#     and a replay of the program's own bytes at the same pace (flipreel_replay); wake-ups a second;
#   - start-up to the complete menu with and without sound, and peak resident memory (VmHWM), beside
#     a plain ncurses program drawing the menu's texts;
#   - flip intervals on the pty beside a clock_nanosleep loop, key to first byte beside cat;
#   - the in-process figures of flipreel_bench (polling point), from the run `make bench` did first.
# Prints the table that docs/performance.md keeps.
#
# BENCH_REPEATS (default 3): how many processor-time windows; the median is shown.
# BENCH_CPU_SECONDS (default 10): the length of one window.
# BENCH_PARTS (default all): "cpu" measures only the processor time (and the flips its replay needs).

set -u
BUILD=$(realpath "${1:-build}")
FLIPREEL=$BUILD/flipreel
EDITOR=$BUILD/flipreel-edit
PROBE=$BUILD/bench/flipreel_pty_probe
NCURSES_PEER=$BUILD/bench/flipreel_ncurses_peer
REPLAY=$BUILD/bench/flipreel_replay
MICRO=$BUILD/bench/flipreel_bench
MICRO_TSV=$BUILD/bench/flipreel_bench.tsv
REPEATS=${BENCH_REPEATS:-3}
WINDOW=${BENCH_CPU_SECONDS:-10}
PARTS=${BENCH_PARTS:-all}
part() { [ "$PARTS" = all ] || [ "$PARTS" = "$1" ]; }
export TERM=tmux-256color

for needed in "$FLIPREEL" "$EDITOR" "$PROBE" "$NCURSES_PEER" "$REPLAY" "$MICRO"; do
    [ -x "$needed" ] || { echo "run_system_bench: $needed is missing (build first)" >&2; exit 1; }
done
command -v tmux >/dev/null || { echo "run_system_bench: tmux is needed" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-bench.XXXXXX")
SOCKET="flipreel-bench-$$"
RESULTS=$WORK/results.tsv
: >"$RESULTS"
bench_tmux() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
    bench_tmux kill-server >/dev/null 2>&1 || true
    rm -rf "$WORK"
}
trap cleanup EXIT
note() { echo "run_system_bench: $*" >&2; }
record() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$RESULTS"; }

# ---- In-process figures: from the run that came just before, or a run of our own.
if part micro && { [ ! -s "$MICRO_TSV" ] || [ "$MICRO_TSV" -ot "$MICRO" ]; }; then
    note "running flipreel_bench"
    "$MICRO" >&2 || exit 1
fi
[ -s "$MICRO_TSV" ] && cat "$MICRO_TSV" >>"$RESULTS"

# ---- The sets: the probe's (PAIR5/30/100, PLAY) and the built-in demo.
SETS=$WORK/sets
"$PROBE" sets "$SETS" || exit 1
cp "$BUILD"/demo/DEMO.S4* "$SETS"/

# ---- Bytes per flip, on a 100x30 pty. DEMO in the default double-width cells, the rest at 80 columns.
note "bytes per flip"
for set in DEMO PAIR30 PAIR100 PLAY; do
    part bytes || [ "$set" != PAIR100 ] || continue  # the processor part replays the others
    "$PROBE" flips "$FLIPREEL" "$SETS" "$set" 100 30 "$WORK/$set" >>"$RESULTS" || note "flips of $set failed"
    "$PROBE" peerbytes "$NCURSES_PEER" "$WORK/$set.pictures" 100 30 | sed "s/^peer_bytes/peer_bytes_$set/" >>"$RESULTS"
done

# ---- The pictures: the program's bytes, the reference's and the full repaint replayed in tmux.
bench_tmux new-session -d -s bench -x 100 -y 30 "sleep 3600" || exit 1
bench_tmux set-option -s escape-time 0 >/dev/null
SERVER_PID=$(bench_tmux display-message -p '#{pid}')
replay_capture() {
    local name=$1 file=$2
    rm -f "$WORK/$name.done"
    bench_tmux new-window -d -n "$name" "stty raw -echo -onlcr; cat '$file'; touch '$WORK/$name.done'; sleep 3600"
    for _ in $(seq 100); do [ -f "$WORK/$name.done" ] && break; sleep 0.05; done
    sleep 0.2
    bench_tmux capture-pane -p -e -t "$name" >"$WORK/$name.capture"
    bench_tmux kill-window -t "$name"
}
for set in DEMO PAIR30 PAIR100; do
    part bytes || continue
    for kind in program reference repaint; do replay_capture "$set-$kind" "$WORK/$set.$kind"; done
    if "$PROBE" same "$WORK/$set-program.capture" "$WORK/$set-reference.capture" "$WORK/$set-repaint.capture"; then
        record "picture_$set" same 1
    else
        record "picture_$set" same 0
    fi
done

# ---- Processor time and wake-ups in tmux.
cpu_ns() {
    local total=0 ran
    for task in /proc/"$1"/task/*; do
        read -r ran _ <"$task/schedstat" 2>/dev/null && total=$((total + ran))
    done
    echo "$total"
}
# Context switches of all the process's threads: "voluntary" (the thread blocked: a wait, and the
# wake-up that ends it), "involuntary" (the scheduler preempted a thread that could have run on:
# other load on its processor, or the terminal it just woke taking the processor), and the
# voluntary ones of the threads other than the main one (the key reader).
switches() {
    local v=0 n=0 o=0 a b
    for task in /proc/"$1"/task/*; do
        read -r a b < <(awk '/^voluntary_ctxt/ { v = $2 } /^nonvoluntary_ctxt/ { n = $2 } END { print v + 0, n + 0 }' \
            "$task/status" 2>/dev/null)
        v=$((v + ${a:-0})); n=$((n + ${b:-0}))
        [ "${task##*/}" = "$1" ] || o=$((o + ${a:-0}))
    done
    echo "$v $n $o"
}
now_ns() { date +%s%N; }
# One window of the process in $WORK/pid: its share of a core, the tmux server's, its wake-ups
# (voluntary switches) and preemptions (involuntary ones) a second.
measure_window() {
    local state=$1 pid start p0 s0 v0 n0 o0 end p1 s1 v1 n1 o1
    pid=$(cat "$WORK/pid")
    start=$(now_ns); p0=$(cpu_ns "$pid"); s0=$(cpu_ns "$SERVER_PID"); read -r v0 n0 o0 < <(switches "$pid")
    sleep "$WINDOW"
    p1=$(cpu_ns "$pid"); s1=$(cpu_ns "$SERVER_PID"); read -r v1 n1 o1 < <(switches "$pid"); end=$(now_ns)
    awk -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v v=$((v1 - v0)) -v i=$((n1 - n0)) -v o=$((o1 - o0)) \
        -v t=$((end - start)) -v n="$state" 'BEGIN {
        printf "cpu_%s\tpercent\t%.6f\ncpu_%s\tserver_percent\t%.6f\n", n, 100 * p / t, n, 100 * s / t
        printf "cpu_%s\twakeups_per_s\t%.3f\ncpu_%s\tpreemptions_per_s\t%.3f\n", n, v * 1e9 / t, n, i * 1e9 / t
        printf "cpu_%s\tother_thread_wakeups_per_s\t%.3f\n", n, o * 1e9 / t }' >>"$WORK/cpu_windows.tsv"
}
pane_has() { bench_tmux capture-pane -p -t "$1" | tr -d ' ' | grep -qF -- "$(echo "$2" | tr -d ' ')"; }
wait_for() {
    local waited=0
    while ! pane_has "$1" "$2"; do
        sleep 0.1
        waited=$((waited + 1))
        [ "$waited" -ge 100 ] && { note "did not see '$2'"; return 1; }
    done
    sleep 0.5
}
# A window running a command that writes its pid first.
start_in_window() {
    local name=$1 command=$2
    rm -f "$WORK/pid"
    bench_tmux new-window -d -n "$name" \
        "env -i HOME=$WORK PATH=$PATH TERM=$TERM LANG=C.UTF-8 MOVISTRIP_PARAMS=$WORK/params sh -c 'echo \$\$ > $WORK/pid; exec $command'"
    for _ in $(seq 50); do [ -s "$WORK/pid" ] && break; sleep 0.05; done
}
# The waits (menu, help page, step method) are measured with the sets that have "waits" as $2.
flipreel_playing() {
    local set=$1 waits=${2:-}
    start_in_window "$set" "$FLIPREEL --no-sound --drive-a $SETS"
    wait_for "$set" "Main Menu" || return 1
    [ "$waits" = waits ] && measure_window menu
    bench_tmux send-keys -t "$set" 4; wait_for "$set" "Enter the name" || return 1
    bench_tmux send-keys -t "$set" "$set" Enter; wait_for "$set" "Help Screen" || return 1
    [ "$waits" = waits ] && measure_window help
    bench_tmux send-keys -t "$set" Enter; sleep 1
    for _ in 1 2 3 4; do bench_tmux send-keys -t "$set" Up; sleep 0.3; done
    sleep 1
    measure_window "playback_$set"
    bench_tmux send-keys -t "$set" F2; sleep 1
    [ "$waits" = waits ] && measure_window step
    bench_tmux kill-window -t "$set"
}
peers_playing() {
    local set=$1
    start_in_window "ncurses-$set" "$NCURSES_PEER pictures $WORK/$set.pictures 32"
    sleep 1
    measure_window "ncurses_$set"
    bench_tmux kill-window -t "ncurses-$set"
    start_in_window "replay-$set" "$REPLAY $WORK/$set.flips 32"
    sleep 1
    measure_window "replay_$set"
    bench_tmux kill-window -t "replay-$set"
}
: >"$WORK/cpu_windows.tsv"
for run in $(seq "$REPEATS"); do
    note "processor time, run $run of $REPEATS ($((10 * WINDOW)) s)"
    # PAIR30 (30% of the cells change at each flip) beside PLAY (all of them): the cost should rise
    # with the amount changed.
    for set in DEMO PAIR30 PLAY; do
        flipreel_playing "$set" "$([ "$set" = PAIR30 ] || echo waits)" || note "flipreel on $set failed"
        peers_playing "$set"
    done
done
sort -k1,1 -k2,2 -k3,3g "$WORK/cpu_windows.tsv" | awk -F'\t' '
    { key = $1 "\t" $2; values[key, ++count[key]] = $3 }
    END { for (key in count) { n = count[key]; m = n % 2 ? values[key, (n + 1) / 2] : (values[key, n / 2] + values[key, n / 2 + 1]) / 2
          printf "%s\t%.6f\n", key, m } }' >>"$RESULTS"
bench_tmux kill-server >/dev/null 2>&1

# ---- Start-up, memory, flip timing and latency on a pty.
if part startup; then
    note "start-up, memory, flip timing, latency"
    "$PROBE" startup "$FLIPREEL" "$NCURSES_PEER" 15 >>"$RESULTS" || note "start-up measurement failed"
    "$PROBE" timing "$FLIPREEL" "$SETS" PLAY "$REPLAY" >>"$RESULTS" || note "timing measurement failed"
    "$PROBE" keystrokes "$EDITOR" >>"$RESULTS" || note "keystroke measurement failed"
fi

# ---- The table.
awk -F'\t' -v window="$WINDOW" -v repeats="$REPEATS" -v parts="$PARTS" '
    { value[$1, $2] = $3; seen[$1, $2] = 1 }
    function v(name, quantity) { return seen[name, quantity] ? value[name, quantity] + 0 : "" }
    function row(figure, target, measured, reference, ratio, met) {
        printf "| %-32s | %-26s | %-36s | %-44s | %-7s | %-4s |\n", figure, target, measured, reference, ratio, met
    }
    function yes(ok) { return ok ? "yes" : "NO" }
    function bytes(set, label, old, factor,   b, r, f, p, same) {
        b = v("flips_" set, "median_bytes"); r = v("flips_" set, "reference_bytes"); f = v("flips_" set, "repaint_bytes")
        p = v("peer_bytes_" set, "median_bytes"); same = v("picture_" set, "same")
        if (b == "") { row(label, "", "not measured", "", "", "NO"); return }
        row(label, sprintf("<= %.2fx %d B, < repaint", factor, old), sprintf("%d B = %.2fx %d B", b, b / old, old),
            sprintf("reference %d, repaint %d, ncurses %d%s", r, f, p, same == 1 ? "" : " PICTURES DIFFER"),
            sprintf("%.2f", b / r), yes(b <= factor * old && b < f && same == 1))
    }
    function cpu(state, label, limit,   p, s) {
        p = v("cpu_" state, "percent"); s = v("cpu_" state, "server_percent")
        row(label, "< " limit "% of a core", sprintf("%.3f%%, tmux server %.3f%%", p, s),
            sprintf("%.1f wake-ups/s", v("cpu_" state, "wakeups_per_s")), "", yes(p < limit))
    }
    function playback(set, label, limit,   p, s, n, ns, r, rs, w) {
        p = v("cpu_playback_" set, "percent"); s = v("cpu_playback_" set, "server_percent")
        n = v("cpu_ncurses_" set, "percent"); ns = v("cpu_ncurses_" set, "server_percent")
        r = v("cpu_replay_" set, "percent"); rs = v("cpu_replay_" set, "server_percent")
        w = v("cpu_playback_" set, "wakeups_per_s")
        row(label, limit == "" ? "below the 100% figure" : "< " limit "% of a core",
            sprintf("%.3f%%, tmux %.2f%%, %.0f wake-ups/s", p, s, w),
            sprintf("ncurses %.3f%% (tmux %.2f%%), replay %.3f%% (tmux %.2f%%)", n, ns, r, rs),
            sprintf("%.2f", p / n), limit == "" ? yes(p < v("cpu_playback_PLAY", "percent")) : yes(p < limit))
    }
    function startup(kind, label, limit,   m, x, pm) {
        m = v("startup_" kind, "median_ms"); x = v("startup_" kind, "max_ms"); pm = v("startup_peer", "median_ms")
        row(label, "< " limit " ms", sprintf("median %.2f ms, max %.2f ms", m, x), sprintf("ncurses program %.2f ms", pm),
            sprintf("%.2f", m / pm), yes(m < limit))
    }
    function memory(kind, label, limit,   m, pm) {
        m = v("startup_" kind, "vmhwm_kb") / 1024; pm = v("startup_peer", "vmhwm_kb") / 1024
        row(label, limit == "" ? "" : "< " limit " MB", sprintf("%.1f MB", m), sprintf("ncurses program %.1f MB", pm),
            sprintf("%.2f", m / pm), limit == "" ? "" : yes(m < limit))
    }
    # The program beside two clock_nanosleep loops: a thread of the probe ("loop"), and at 32 one in a
    # process of its own writing the program'"'"'s flips to a pty the probe reads as it reads the
    # program'"'"'s ("on a pty": the same way from a timer to the probe'"'"'s clock). Their medians show how
    # far the median of intervals strays by noise alone; the mean shows whether the flips keep time.
    function interval(delay,   name, med, mean, dev, pmed, pdev, tdev, ref, peer) {
        name = "flip_interval_" delay
        med = v(name, "median_ms"); mean = v(name, "mean_ms"); dev = v(name, "p99_deviation_ms")
        pmed = v(name, "peer_median_ms"); pdev = v(name, "peer_p99_deviation_ms"); tdev = v(name, "pty_peer_p99_deviation_ms")
        peer = tdev != "" ? tdev : pdev
        ref = sprintf("loop p99 off %.3f (median %.3f)", pdev, pmed)
        if (tdev != "") ref = ref sprintf(", on a pty %.3f (%.3f)", tdev, v(name, "pty_peer_median_ms"))
        row("flip interval, frame_delay " delay, "median +-0.01%, p99 <= loop" (tdev != "" ? " on a pty" : ""),
            sprintf("median %.3f ms (mean %.3f), p99 off %.3f ms", med, mean, dev), ref,
            sprintf("%.2f", dev / peer), yes(med >= delay * 0.9999 && med <= delay * 1.0001 && dev <= peer))
    }
    # Wake-ups are the voluntary context switches of all threads (the reader thread'"'"'s shown apart);
    # preemptions (involuntary switches) are the scheduler'"'"'s: other load, or the terminal the
    # program just woke taking its processor. The replay writes the same flips at the same pace
    # from a plain sleep loop: a pty that cannot take a whole flip at once makes it wait as often.
    function wakeups(set, label,   w, i, o, rw, ri) {
        w = v("cpu_playback_" set, "wakeups_per_s"); i = v("cpu_playback_" set, "preemptions_per_s")
        o = v("cpu_playback_" set, "other_thread_wakeups_per_s")
        rw = v("cpu_replay_" set, "wakeups_per_s"); ri = v("cpu_replay_" set, "preemptions_per_s")
        row(label, "~1 a flip (31.25/s) or replay", sprintf("%.1f/s (reader %.1f), preempted %.1f/s", w, o, i),
            sprintf("replay %.1f/s, preempted %.1f/s", rw, ri), sprintf("%.2f", w / rw),
            yes(w <= 1.1 * 31.25 || w <= 1.1 * rw))
    }
    function micro(name, label, target_ns,   t, peer) {
        t = v(name "/repeats:7_median", "real_ns"); peer = v("BM_PeerClockRead/repeats:7_median", "real_ns")
        row(label, sprintf("< %d ns", target_ns), sprintf("%.2f ns", t), sprintf("steady_clock::now %.2f ns", peer),
            sprintf("%.3f", t / peer), yes(t < target_ns))
    }
    END {
        printf "| %-32s | %-26s | %-36s | %-44s | %-7s | %-4s |\n", "figure", "target", "measured", "reference or peer, same run", "ratio", "met"
        printf "|%s|%s|%s|%s|%s|%s|\n", "----------------------------------", "----------------------------",
               "--------------------------------------", "----------------------------------------------", "---------", "------"
        if (parts == "all") {
            bytes("DEMO", "bytes per flip, demo 100x30", 1304, 0.75)
            bytes("PAIR30", "bytes per flip, 80 col., 30%", 8241, 0.70)
            bytes("PAIR100", "bytes per flip, 80 col., 100%", 15234, 0.70)
        }
        playback("DEMO", "processor, demo at fastest", 0.4)
        playback("PAIR30", "processor, 80 col. 30% fastest", "")
        playback("PLAY", "processor, 80 col. 100% fastest", 1)
        wakeups("DEMO", "wake-ups, demo at fastest")
        wakeups("PLAY", "wake-ups, 80 col. 100% fastest")
        cpu("menu", "processor, main menu wait", 0.5)
        cpu("help", "processor, help page wait", 0.5)
        cpu("step", "processor, step method wait", 0.5)
        if (parts == "all") {
            startup("no_sound", "start-up, --no-sound", 5)
            startup("sound", "start-up, with sound", 8)
            memory("no_sound", "peak memory, --no-sound", 4)
            memory("sound", "peak memory, with sound", "")
            interval(512); interval(32)
            m = v("latency_pty", "median_ms"); p = v("latency_pty", "p99_ms"); pm = v("latency_pty", "peer_median_ms"); pp = v("latency_pty", "peer_p99_ms")
            row("key to first byte, step Up", "< 1 ms", sprintf("median %.3f ms, p99 %.3f ms", m, p),
                sprintf("cat echo median %.3f ms, p99 %.3f ms", pm, pp), sprintf("%.1f", m / pm), yes(m < 1))
            m = v("keystroke", "median_bytes"); x = v("keystroke", "max_bytes"); r = v("keystroke", "reference_bytes")
            f = v("keystroke", "typed_cell_in_first_drawing")
            row("editor keystroke to screen", "1 drawing, a few dozen B", sprintf("%d%% in the 1st, median %d B, max %d B", f * 100, m, x),
                sprintf("reference encoder %d B", r), sprintf("%.2f", m / r), yes(f == 1 && x < 100))
            micro("BM_PollNothingToDispatch", "polling point, nothing to do", 10)
        }
        printf "\nProcessor time: median of %d windows of %d s each, in a 100x30 tmux pane, TERM=tmux-256color;\n", repeats, window
        printf "the fastest speed is one flip every 32 ms (31.25 a second). Bytes: median over the pages of a set.\n"
    }' "$RESULTS"
