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
# Every apt-get the Makefile runs waits for another apt that holds the lock.
apt_commands=$(make -s -C "$SOURCE" -n deps deps-program deb format-check tidy fuzz BUILD="$WORK/build" | grep -- 'apt-get')
[ -n "$apt_commands" ] || fail "make -n shows no apt-get command"
while IFS= read -r command; do
    for call in $(grep -o 'apt-get[^;&|]*' <<<"$command" | tr ' ' '~'); do
        grep -q 'DPkg::Lock::Timeout=' <<<"$call" || fail "an apt-get that does not wait for the lock: ${call//\~/ }"
    done
done <<<"$apt_commands"

# `make deb` installs what debian/control's Build-Depends name (pkgconf is pkg-config's).
deb_commands=$(make -s -C "$SOURCE" -n deb BUILD="$WORK/build")
build_depends=$(sed -n '/^Build-Depends:/,/^[A-Z]/p' "$SOURCE/debian/control" | sed 's/^Build-Depends://; /^[A-Z]/d' |
    tr ',' '\n' | sed 's/[(<].*//; s/ //g' | grep .)
[ "$(wc -l <<<"$build_depends")" -ge 10 ] || fail "debian/control's Build-Depends read as: $build_depends"
for package in $build_depends; do
    case $package in
    debhelper-compat) package=debhelper ;;
    pkgconf) package=pkg-config ;;
    esac
    grep -qw -- "$package" <<<"$deb_commands" || fail "make deb does not install $package, a Build-Depends"
done
[ $FAILED = 0 ] && echo PASS
exit $FAILED
