# Helpers for end-to-end tests: the real binary in a tmux pane of its own server.
# Usage in a test: source lib.sh; e2e_start; e2e_run "<command>"; e2e_wait_for "text"; ...; e2e_finish

set -u
FLIPREEL_BIN=$(realpath "$1")
SCREEN_TOOL=$(realpath "$2")
DEMO_DIR=$(realpath "$3")
E2E_SOCKET="flipreel-e2e-$$"
E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/flipreel-e2e.XXXXXX")
export MOVISTRIP_PARAMS="$E2E_WORK/params"
E2E_FAILED=0

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() {
    e2e_tmux kill-server >/dev/null 2>&1 || true
    sleep 0.2
    rm -rf "$E2E_WORK" 2>/dev/null || true
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "---- screen ----"
    e2e_screen || true
    E2E_FAILED=1
}

# The three-screen 40-column set ANIM on drive/ (FRAME-1 .. FRAME-3), made with the screen tool.
e2e_make_anim_set() {
    mkdir -p "$E2E_WORK/drive"
    for n in 1 2 3; do
        printf 'FRAME-%s\nof the test set\n' "$n" > "$E2E_WORK/frame$n.txt"
        "$SCREEN_TOOL" make "$E2E_WORK/frame$n.txt" "$E2E_WORK/drive/ANIM.S4$n" >/dev/null || fail "screen tool failed"
    done
}

# A stand-in for the editor on drive/: a shell script of the given body (default: it says it ran).
e2e_make_editor_stand_in() {
    mkdir -p "$E2E_WORK/drive"
    printf '#!/bin/sh\n%s\n' "${1:-echo \"STAND-IN EDITOR RAN\"}" > "$E2E_WORK/drive/KINEDIT.EXE"
    chmod +x "$E2E_WORK/drive/KINEDIT.EXE"
}

# with-pid.sh FILE COMMAND...: writes its own process id to FILE, then becomes the command, so the
# id is the command's.
e2e_make_with_pid() {
    printf '#!/bin/sh\necho $$ > "$1"\nshift\nexec "$@"\n' > "$E2E_WORK/with-pid.sh"
}

# A shell in a 100x30 pane, in the work folder.
e2e_start() {
    local cols=${1:-100} rows=${2:-30}
    e2e_tmux new-session -d -s e2e -x "$cols" -y "$rows" "env -i HOME=$E2E_WORK PATH=$PATH TERM=tmux-256color LANG=C.UTF-8 MOVISTRIP_PARAMS=$MOVISTRIP_PARAMS bash --norc --noprofile"
    e2e_tmux set-option -g default-terminal tmux-256color >/dev/null
    e2e_tmux set-option -s escape-time 0 >/dev/null
    sleep 0.3
    e2e_keys "cd $E2E_WORK && PS1='$ '" Enter
    e2e_keys "stty -a > stty.before" Enter
    sleep 0.2
}

e2e_keys() { e2e_tmux send-keys -t e2e "$@"; }
e2e_screen() { e2e_tmux capture-pane -p -J -t e2e; }

# Wait up to $2 seconds (default 10) for text to appear on the pane, then a moment more: a screen
# drops keys typed before it is ready (its beep may still hold it up after it is drawn).
e2e_wait_for() {
    local text=$1 limit=${2:-10} waited=0
    while ! e2e_screen | grep -qF -- "$text"; do
        sleep 0.1
        waited=$((waited + 1))
        if [ "$waited" -ge $((limit * 10)) ]; then
            fail "did not see '$text' within ${limit}s"
            return 1
        fi
    done
    sleep 0.3
}

# Wait up to $2 seconds (default 5) for text to go from the pane.
e2e_wait_gone() {
    local text=$1 limit=${2:-5} waited=0
    while e2e_screen | grep -qF -- "$text"; do
        sleep 0.1
        waited=$((waited + 1))
        if [ "$waited" -ge $((limit * 10)) ]; then
            fail "'$text' still there after ${limit}s"
            return 1
        fi
    done
}

e2e_expect_absent() {
    if e2e_screen | grep -qF -- "$1"; then fail "unexpectedly saw '$1'"; fi
}

# Run flipreel in the pane (one terminal column per cell, so that texts read as they are); when it
# ends, its exit status and the tty modes are written to files.
e2e_run_flipreel() {
    e2e_keys "$FLIPREEL_BIN --no-sound --wide40=off $*; echo \"EXIT=\$?\" > exit.status; stty -a > stty.after; echo FLIPREEL-ENDED" Enter
}

e2e_wait_end() {
    local limit=${1:-10} waited=0
    while [ ! -f "$E2E_WORK/exit.status" ]; do
        sleep 0.1
        waited=$((waited + 1))
        if [ "$waited" -ge $((limit * 10)) ]; then
            fail "flipreel did not end within ${limit}s"
            return 1
        fi
    done
    sleep 0.2
}

e2e_exit_status() { sed -n 's/^EXIT=//p' "$E2E_WORK/exit.status"; }

e2e_expect_terminal_restored() {
    if ! diff -q "$E2E_WORK/stty.before" "$E2E_WORK/stty.after" >/dev/null; then
        fail "terminal modes differ after the run:"
        diff "$E2E_WORK/stty.before" "$E2E_WORK/stty.after"
    fi
}

e2e_finish() {
    if [ "$E2E_FAILED" = 0 ]; then
        echo "PASS: $(basename "$0")"
        exit 0
    fi
    exit 1
}
