#!/usr/bin/env bash
# SDL is loaded at run time: the program binary does not link it, a run without sound never maps it,
# a run with sound opens flipreel-sdl.so, and without the module a run with sound says so and plays on
# silently.
source "$(dirname "$0")/lib.sh"

if readelf -d "$FLIPREEL_BIN" | grep -i 'NEEDED.*SDL'; then fail "flipreel links SDL"; fi

# Runs flipreel (extra arguments in $2) as $1 in the pane, waits for the menu and copies the maps of
# its process to maps.txt before quitting with F9. With $3, the copy waits (up to 5 s) until the maps
# name $3: the audio device opens on a thread of its own, which may still be at it when the menu shows.
run_to_menu() {
    local binary=$1 arguments=$2 awaited=${3:-} waited=0
    rm -f "$E2E_WORK/exit.status" "$E2E_WORK/pid" "$E2E_WORK/maps.txt"
    e2e_keys "SDL_AUDIODRIVER=dummy sh -c 'echo \$\$ > pid; exec $binary --wide40=off --drive-a $DEMO_DIR $arguments' 2>err.txt; echo \"EXIT=\$?\" > exit.status" Enter
    e2e_wait_for "Main Menu" || return 1
    while [ -n "$awaited" ] && ! grep -q "$awaited" "/proc/$(cat "$E2E_WORK/pid")/maps" && [ "$waited" -lt 50 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    cp "/proc/$(cat "$E2E_WORK/pid")/maps" "$E2E_WORK/maps.txt"
    e2e_keys F9
    e2e_wait_end 10
    [ "$(e2e_exit_status)" = 0 ] || fail "$binary $arguments: exit status $(e2e_exit_status)"
}

e2e_start 100 30
run_to_menu "$FLIPREEL_BIN" --no-sound
grep -E 'flipreel-sdl|libSDL2' "$E2E_WORK/maps.txt" && fail "--no-sound mapped SDL"

run_to_menu "$FLIPREEL_BIN" "" flipreel-sdl.so
grep -q 'flipreel-sdl.so' "$E2E_WORK/maps.txt" || fail "with sound the module was not opened"
[ -s "$E2E_WORK/err.txt" ] && fail "with the module in place: $(cat "$E2E_WORK/err.txt")"

# SIGTERM as soon as the menu shows, with the machine's own audio drivers: here they take about a
# tenth of a second to give up, so the signal comes while the device is most likely still opening on
# its thread. The terminal comes back, the status is the signal's, nothing is said.
e2e_make_with_pid
rm -f "$E2E_WORK/exit.status" "$E2E_WORK/pid" "$E2E_WORK/stty.after"
e2e_keys "sh with-pid.sh pid $FLIPREEL_BIN --wide40=off --drive-a $DEMO_DIR 2>err.txt; echo \"EXIT=\$?\" > exit.status; stty -a > stty.after" Enter
for _ in $(seq 500); do e2e_screen | grep -q "Main Menu" && break; sleep 0.01; done
kill -TERM "$(cat "$E2E_WORK/pid")"
e2e_wait_end 10
[ "$(e2e_exit_status)" = 143 ] || fail "SIGTERM while the device opens: exit status $(e2e_exit_status)"
e2e_expect_terminal_restored
[ -s "$E2E_WORK/err.txt" ] && fail "SIGTERM while the device opens said: $(cat "$E2E_WORK/err.txt")"

# The module is there, but no audio device opens (an audio driver of SDL's that is not there): the
# program plays silently and says so when it ends.
rm -f "$E2E_WORK/exit.status"
e2e_keys "SDL_AUDIODRIVER=no-such-driver $FLIPREEL_BIN --wide40=off --drive-a $DEMO_DIR 2>err.txt; echo \"EXIT=\$?\" > exit.status" Enter
e2e_wait_for "Main Menu" || e2e_finish
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "no audio device: exit status $(e2e_exit_status)"
grep -q '^flipreel: no sound: no audio device could be opened' "$E2E_WORK/err.txt" ||
    fail "no audio device: nothing said: $(cat "$E2E_WORK/err.txt")"

# The program alone, away from the build tree: no module beside it (and none installed here).
if ls /usr/lib*/flipreel/flipreel-sdl.so /usr/lib/*/flipreel/flipreel-sdl.so \
    /usr/local/lib*/flipreel/flipreel-sdl.so >/dev/null 2>&1; then
    echo "SKIP: a flipreel-sdl.so is installed on this machine"
else
    mkdir "$E2E_WORK/alone"
    cp "$FLIPREEL_BIN" "$E2E_WORK/alone/flipreel"
    cp "$(dirname "$FLIPREEL_BIN")/flipreel-edit" "$E2E_WORK/alone/"  # the program diskette, as installed
    run_to_menu "$E2E_WORK/alone/flipreel" ""
    grep -q 'no sound: flipreel-sdl.so is not installed' "$E2E_WORK/err.txt" ||
        fail "no clear message without the module: $(cat "$E2E_WORK/err.txt")"
fi
e2e_finish
