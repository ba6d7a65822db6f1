#!/usr/bin/env bash
# Builds the script fuzz target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds
# (default 60) from the fixed seeds in fuzz/seeds/script, with a fixed
# random seed.
#   tools/fuzz_script.sh [seconds]
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
corpus="$build/corpus_script"

bash "$root/tools/fuzz_build.sh" fuzz_script

mkdir -p "$corpus" "$build/artifacts"
cd "$build/artifacts"
"$build/fuzz/fuzz_script" -seed=1 -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -artifact_prefix="$build/artifacts/" "$corpus" "$root/fuzz/seeds/script"
