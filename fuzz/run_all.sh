#!/usr/bin/env bash
# Run every fuzz target for a while on a copy of its seed corpus, so that the committed corpus
# never grows. Fails when a target finds a crash, a leak, a timeout or a broken check; the input
# that did it is kept under fuzz-artifacts/ in the build directory.
#
# Usage: fuzz/run_all.sh BUILD_DIR SECONDS [TARGET...]
set -uo pipefail

build=${1:?usage: run_all.sh BUILD_DIR SECONDS [TARGET...]}
seconds=${2:?usage: run_all.sh BUILD_DIR SECONDS [TARGET...]}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_screen_file fuzz_music fuzz_listing fuzz_keys fuzz_key_decoder fuzz_screen_writer
    fuzz_ansi_reader fuzz_bin_reader fuzz_xbin_reader)

work=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

failed=()
for target in "${targets[@]}"; do
    binary="$build/fuzz/$target"
    if [ ! -x "$binary" ]; then
        echo "run_all.sh: $binary is missing; build with -DFLIPREEL_FUZZ=ON first" >&2
        failed+=("$target")
        continue
    fi
    corpus="$work/corpus-$target"
    mkdir -p "$corpus" "$work/tmp-$target" "$artifacts/$target"
    cp "$here/corpus/$target"/* "$corpus"/
    echo "== $target: $seconds s"
    # The targets make their temporary drives under TMPDIR; a crashing run leaves them there.
    if TMPDIR="$work/tmp-$target" "$binary" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/$target/" "$corpus" >"$work/$target.log" 2>&1; then
        grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$work/$target.log" | tr '\n' ' '
        echo "corpus $(ls "$corpus" | wc -l) inputs"
    else
        failed+=("$target")
        echo "-- $target FAILED; the end of its log:"
        tail -n 60 "$work/$target.log"
        ls -l "$artifacts/$target/"
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing failed: ${failed[*]}" >&2
    exit 1
fi
echo "fuzzing passed: ${targets[*]}"
