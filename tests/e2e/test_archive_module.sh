#!/usr/bin/env bash
# Archives are read at run time through flipreel-archive.so: the program binary does not link
# libarchive, a run on folders never maps it, the demo plays from a ZIP on drive B: through the
# module, and without the module a ZIP drive is refused at the start with the reason, status 1.
source "$(dirname "$0")/lib.sh"

if readelf -d "$FLIPREEL_BIN" | grep -i 'NEEDED.*libarchive'; then fail "flipreel links libarchive"; fi

(cd "$DEMO_DIR" && zip -q "$E2E_WORK/demo.zip" DEMO.S4?) || fail "zip failed"
e2e_make_editor_stand_in  # the exit looks for the program diskette
e2e_make_with_pid

# Runs flipreel with the arguments in the pane, waits for the menu and copies the maps of its process.
menu_maps() {
    rm -f "$E2E_WORK/exit.status" "$E2E_WORK/pid" "$E2E_WORK/maps.txt"
    e2e_keys "sh with-pid.sh pid $FLIPREEL_BIN --no-sound --wide40=off $*; echo \"EXIT=\$?\" > exit.status" Enter
    e2e_wait_for "Main Menu" || return 1
    cp "/proc/$(cat "$E2E_WORK/pid")/maps" "$E2E_WORK/maps.txt"
}

e2e_start 100 30
menu_maps --drive-a drive
grep -E 'flipreel-archive|libarchive' "$E2E_WORK/maps.txt" && fail "a run on a folder mapped the archive module"
e2e_keys F9
e2e_wait_end 10

menu_maps --drive-a drive --drive-b demo.zip
grep -q 'flipreel-archive.so' "$E2E_WORK/maps.txt" || fail "a ZIP drive did not open the archive module"
e2e_keys 4
e2e_wait_for "Enter the name of your"
e2e_keys b : d e m o Enter
e2e_wait_for "Help Screen" || e2e_finish
e2e_keys Enter
e2e_wait_for "FLIPREEL DEMO" 5
e2e_wait_for "2/8" 5
e2e_keys F9
e2e_wait_for "Are you sure (Y/N)?"
e2e_keys y
e2e_wait_for "Main Menu"
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "exit status $(e2e_exit_status) after playing from a ZIP"

# The program alone, away from the build tree: no module beside it (and none installed here).
if ls /usr/lib*/flipreel/flipreel-archive.so /usr/lib/*/flipreel/flipreel-archive.so \
    /usr/local/lib*/flipreel/flipreel-archive.so >/dev/null 2>&1; then
    echo "SKIP: a flipreel-archive.so is installed on this machine"
else
    mkdir "$E2E_WORK/alone"
    cp "$FLIPREEL_BIN" "$E2E_WORK/alone/flipreel"
    status=0
    "$E2E_WORK/alone/flipreel" --no-sound --drive-a "$E2E_WORK/drive" --drive-b "$E2E_WORK/demo.zip" \
        </dev/null >/dev/null 2>"$E2E_WORK/err.txt" || status=$?
    [ "$status" = 1 ] || fail "exit status $status for a ZIP drive without the module"
    grep -q 'drive B: .*demo.zip .*archives cannot be read: flipreel-archive.so is not installed' \
        "$E2E_WORK/err.txt" || fail "no clear message without the module: $(cat "$E2E_WORK/err.txt")"
fi
e2e_finish
