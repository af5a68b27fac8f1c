#!/usr/bin/env bash
# flipreel-screen render beside ansilove, the same 80x25 page as a 640x400 PNG of 16 colours: the
# processor time (user + system) of RUNS renders each, taken in turns REPEATS times, and the files'
# sizes. Both are whole processes, so their start-up is in the figure too.
#
#   bash bench/render_peer.sh BUILD_DIR [RUNS] [REPEATS]
set -eu
BUILD=$(realpath "${1:-build}")
RUNS=${2:-100}
REPEATS=${3:-5}
SCREEN_TOOL=$BUILD/flipreel-screen
PAGE=$BUILD/demo/WIDE.S81
command -v ansilove >/dev/null || { echo "render_peer: ansilove is needed" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-render-peer.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
# The page as a BIN file for ansilove: the screen file's cells as they stand.
"$SCREEN_TOOL" export WIDE -d "$BUILD/demo" -o set.bin >/dev/null
head -c 4000 set.bin >page.bin

# The processor time of its children in seconds, for a command run RUNS times.
cpu_of() {
    local TIMEFORMAT='%U %S'
    local times
    times=$({ time (for _ in $(seq "$RUNS"); do "$@" >/dev/null 2>&1; done); } 2>&1)
    awk '{ printf "%.4f\n", $1 + $2 }' <<<"$times"
}
ours=()
theirs=()
for _ in $(seq "$REPEATS"); do
    ours+=("$(cpu_of "$SCREEN_TOOL" render "$PAGE" --font=vga -o ours.png)")
    theirs+=("$(cpu_of ansilove -q -t bin -c 80 -o theirs.png page.bin)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
m_ours=$(median "${ours[@]}")
m_theirs=$(median "${theirs[@]}")
awk -v o="$m_ours" -v t="$m_theirs" -v n="$RUNS" -v os="$(stat -c %s ours.png)" -v ts="$(stat -c %s theirs.png)" 'BEGIN {
    printf "render, 80x25 page to PNG\t%.3f ms a render\tansilove %.3f ms, ratio %.2f\n", 1000 * o / n, 1000 * t / n, o / t
    printf "render, PNG size\t%d B\tansilove %d B, ratio %.2f\n", os, ts, os / ts
}'
