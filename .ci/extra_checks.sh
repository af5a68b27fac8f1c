#!/usr/bin/env bash
# CI's reliability checks: the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# tests of the parts that run threads under ThreadSanitizer, then every fuzz target for a short while. On a 2-core machine the two take a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

section() {
    local name=$1 started=$SECONDS
    shift
    echo "==== $name"
    "$@"
    echo "==== $name took $((SECONDS - started)) s"
}

section "sanitizer build and tests" make sanitize
section "thread sanitizer build and tests" make tsan
section "fuzzing" env FUZZ_SECONDS="${FUZZ_SECONDS:-20}" make fuzz
