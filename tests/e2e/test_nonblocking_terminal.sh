#!/usr/bin/env bash
# A terminal left non-blocking (O_NONBLOCK on the descriptor the shell shares with Flipreel) must
# still get every cell: the 80-column page is exactly the screen file's after each step (rows 1-24;
# the player writes on the bottom row in the step method).
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_WORK/drive"
printf '#!/bin/sh\n' > "$E2E_WORK/drive/KINEDIT.EXE"  # the program diskette: F9 on the menu ends the run
chmod +x "$E2E_WORK/drive/KINEDIT.EXE"
# Three pages in which every cell differs from the same cell of the other two.
for n in 1 2 3; do
    awk -v f="$n" 'BEGIN { for (r = 0; r < 25; r++) { s = ""; for (c = 0; c < 80; c++) s = s sprintf("%c", 33 + (r * 7 + c + f * 29) % 90); print s } }' > "$E2E_WORK/page$n.txt"
    "$SCREEN_TOOL" make "$E2E_WORK/page$n.txt" "$E2E_WORK/drive/FULL.S8$n" >/dev/null || fail "screen tool failed"
done
# Colours that change from cell to cell (never blinking), so that a page is many bytes of output
# and fills the terminal's buffer: each attribute byte after the 7-byte header.
python3 - "$E2E_WORK"/drive/FULL.S8? <<'PY'
import sys
for number, path in enumerate(sys.argv[1:]):
    data = bytearray(open(path, 'rb').read())
    for cell in range(2000):
        data[7 + 2 * cell + 1] = (cell * 5 + number * 3) % 0x80
    open(path, 'wb').write(data)
PY
cat > "$E2E_WORK/nonblocking.py" <<'PY'
import fcntl, os, sys
for fd in (0, 1):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)
os.execv(sys.argv[1], sys.argv[1:])
PY

# The picture's first 24 rows as the pane shows them (80 columns centred in 100, from the third row).
picture() { e2e_screen | sed -n '3,26p' | cut -c11-90; }
for n in 1 2 3; do head -n 24 "$E2E_WORK/page$n.txt" > "$E2E_WORK/rows$n.txt"; done
# Waits until the picture is one of the pages and stays so; prints its number.
settled_page() {
    local shot previous=""
    for _ in $(seq 1 40); do
        shot=$(picture)
        if [ "$shot" = "$previous" ]; then
            for n in 1 2 3; do
                [ "$shot" = "$(cat "$E2E_WORK/rows$n.txt")" ] && { echo "$n"; return 0; }
            done
        fi
        previous=$shot
        sleep 0.1
    done
    return 1
}

e2e_start 100 30
e2e_keys "python3 nonblocking.py $FLIPREEL_BIN --no-sound --wide40=off --drive-a drive; echo \"EXIT=\$?\" > exit.status; python3 -c 'import fcntl,os; [fcntl.fcntl(f, fcntl.F_SETFL, fcntl.fcntl(f, fcntl.F_GETFL) & ~os.O_NONBLOCK) for f in (0,1)]'; stty -a > stty.after" Enter
e2e_wait_for "Main Menu" || e2e_finish
e2e_keys 4
e2e_wait_for "Enter the name of your"
e2e_keys f u l l Enter
e2e_wait_for "Help Screen" || e2e_finish
e2e_keys Enter
sleep 0.5
# The step method: each Up shows the next page, drawn over the last one.
e2e_keys F2
last=$(settled_page) || { fail "the page after the step method began is not one of the three"; diff <(picture) "$E2E_WORK/rows1.txt" | head; e2e_finish; }
for step in 1 2 3 4 5 6; do
    e2e_keys Up
    page=""
    for _ in $(seq 1 20); do
        page=$(settled_page) && [ "$page" != "$last" ] && break
        sleep 0.1
    done
    if [ -z "$page" ] || [ "$page" = "$last" ]; then
        fail "step $step: the picture is not the next page in full"
        diff <(picture) "$E2E_WORK/rows$(( last % 3 + 1 )).txt" | head -20
        break
    fi
    last=$page
done
e2e_keys F9
e2e_wait_for "Are you sure (Y/N)?"
e2e_keys y
e2e_wait_for "Main Menu"
e2e_keys F9
e2e_wait_end 10
[ "$(e2e_exit_status)" = 0 ] || fail "exit status $(e2e_exit_status), expected 0"
e2e_finish
