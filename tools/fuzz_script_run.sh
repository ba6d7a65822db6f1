#!/usr/bin/env bash
# Builds the script execution fuzz target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds
# (default 60) from the fixed seeds in fuzz/seeds/script_run (script
# folders, their files cut at NUL bytes).
#   tools/fuzz_script_run.sh [seconds]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/fuzz_build.sh" fuzz_script_run
bash "$root/tools/fuzz_run.sh" script_run fuzz_script_run "$root/fuzz/seeds/script_run" 8192 "${1:-60}"
