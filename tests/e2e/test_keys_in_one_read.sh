#!/usr/bin/env bash
# Keys that reach the terminal in one write are separate presses: in the step method "Up Up" sent at
# once steps two pages, four Up step four, "Down Down Up" one back.
source "$(dirname "$0")/lib.sh"

mkdir -p "$E2E_WORK/drive"
for n in 1 2 3; do
    printf 'PAGE-%s\n' "$n" > "$E2E_WORK/page$n.txt"
    "$SCREEN_TOOL" make "$E2E_WORK/page$n.txt" "$E2E_WORK/drive/STEP.S4$n" >/dev/null || fail "screen tool failed"
done

# The number of the page on view, once it has stood still for a moment.
page_on_view() {
    local shot previous=""
    for _ in $(seq 1 30); do
        shot=$(e2e_screen | grep -o 'PAGE-[0-9]' | head -n 1)
        [ -n "$shot" ] && [ "$shot" = "$previous" ] && { echo "${shot#PAGE-}"; return 0; }
        previous=$shot
        sleep 0.2
    done
    return 1
}
expect_steps() {
    local keys=$1 steps=$2 before after
    before=$(page_on_view) || { fail "no page on view before $keys"; return 1; }
    # One tmux command: the keys reach Flipreel in one write.
    e2e_keys $keys
    sleep 0.5
    after=$(page_on_view)
    [ "$after" = $(( (before - 1 + steps + 300) % 3 + 1 )) ] || fail "$keys from page $before: page $after, expected $steps step(s)"
}

e2e_start 100 30
e2e_run_flipreel --drive-a drive
e2e_wait_for "Main Menu" || e2e_finish
e2e_keys 4
e2e_wait_for "Enter the name of your"
e2e_keys s t e p Enter
e2e_wait_for "Help Screen" || e2e_finish
e2e_keys Enter
e2e_wait_for "PAGE-"
e2e_keys F2
expect_steps "Up Up" 2
expect_steps "Up Up Up Up" 4
expect_steps "Down Down Up" -1
e2e_finish
