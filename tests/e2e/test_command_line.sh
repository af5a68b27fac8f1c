#!/usr/bin/env bash
# The command line of both programs as a shell sees it: help that fits 80 columns, help and version
# that fail when they cannot be written, and exit status 2 for what is not understood.
source "$(dirname "$0")/lib.sh"

for program in "$FLIPREEL_BIN" "$SCREEN_TOOL"; do
    name=$(basename "$program")
    for option in --help -h; do
        help=$("$program" "$option") || fail "$name $option failed"
        width=$(printf '%s\n' "$help" | awk '{ if (length($0) > m) m = length($0) } END { print m + 0 }')
        [ "$width" -le 80 ] || fail "$name $option is $width columns wide"
        [ "$width" -gt 0 ] || fail "$name $option printed nothing"
    done
    for option in --help --version -V; do
        "$program" "$option" >/dev/full 2>/dev/null && fail "$name $option >/dev/full exited 0"
    done
    "$program" --version | grep -q "[0-9]" || fail "$name --version shows no version"
done

# Not understood: exit 2 and a message on standard error, nothing on standard output.
refused() {
    local program=$1 name
    name=$(basename "$program")
    shift
    out=$("$program" "$@" 2>"$E2E_WORK/err")
    status=$?
    [ "$status" = 2 ] || fail "$name $*: exit $status, not 2"
    [ -z "$out" ] || fail "$name $* wrote to standard output: $out"
    grep -q "^$name: " "$E2E_WORK/err" || fail "$name $*: no message: $(cat "$E2E_WORK/err")"
}
refused "$FLIPREEL_BIN" --bogus
refused "$FLIPREEL_BIN" -x
refused "$FLIPREEL_BIN" --drive-a
refused "$FLIPREEL_BIN" stray more
refused "$FLIPREEL_BIN" -- x --no-sound
refused "$FLIPREEL_BIN" --help=yes
refused "$FLIPREEL_BIN" --wide40=maybe
refused "$FLIPREEL_BIN" --play "no such name"
refused "$FLIPREEL_BIN" -a ""
refused "$FLIPREEL_BIN" --wi
refused "$SCREEN_TOOL"
refused "$SCREEN_TOOL" bogus
refused "$SCREEN_TOOL" show --bogus x.S41
refused "$SCREEN_TOOL" show
refused "$SCREEN_TOOL" make --width 50 in.txt OUT.S41

# A drive that names nothing (a mistyped path) is refused before the terminal is taken: status 1.
for option in -a -b; do
    "$FLIPREEL_BIN" "$option" "$E2E_WORK/nowhere" >"$E2E_WORK/out" 2>"$E2E_WORK/err" </dev/null
    status=$?
    [ "$status" = 1 ] || fail "$option nowhere: exit $status, not 1"
    grep -q "^flipreel: drive [AB]: $E2E_WORK/nowhere does not exist" "$E2E_WORK/err" ||
        fail "$option nowhere: message was '$(cat "$E2E_WORK/err")'"
done

# The help tells where the demo is, and --demo finds it from any folder.
"$FLIPREEL_BIN" --help | grep -qF "$DEMO_DIR" || fail "--help does not name the build tree's demo $DEMO_DIR"
e2e_finish
