#!/usr/bin/env bash
# `make run` asks only for what the program needs: its package list holds none of the tests', and the
# program configures without the tests' and benchmarks' libraries looked for.
#
#     package_lists.sh SOURCE_DIR
set -u
SOURCE=$(realpath "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-packages.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FAILED=0
fail() {
    echo "FAIL: $*"
    FAILED=1
}

run_commands=$(make -s -C "$SOURCE" -n run BUILD="$WORK/build")
for package in googletest libgtest-dev libbenchmark-dev tmux xvfb xdotool imagemagick ansilove asciinema weston \
    dosfstools zip; do
    grep -qw -- "$package" <<<"$run_commands" && fail "make run installs $package, which only the tests need"
done
grep -qw -- libncurses-dev <<<"$run_commands" || fail "make run does not install libncurses-dev"

cmake -S "$SOURCE" -B "$WORK/build" -DFLIPREEL_TESTS=OFF -DFLIPREEL_BENCH=OFF -DFLIPREEL_MAN=OFF >"$WORK/log" 2>&1 ||
    fail "the program alone does not configure: $(tail -5 "$WORK/log")"
for wanted in GTest benchmark X11_FOUND; do
    grep -q "^$wanted" "$WORK/build/CMakeCache.txt" 2>/dev/null && fail "the program alone looks for $wanted"
done
[ $FAILED = 0 ] && echo PASS
exit $FAILED
