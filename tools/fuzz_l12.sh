#!/usr/bin/env bash
# Builds the Layer I/II decoder fuzz target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds
# (default 60) from the fixed seeds in fuzz/seeds/l12 (short Layer II files
# from ffmpeg and a Layer I stream of the test writer, each behind its mode
# byte), with a fixed random seed.
#   tools/fuzz_l12.sh [seconds]
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
corpus="$build/corpus_l12"

bash "$root/tools/fuzz_build.sh" fuzz_l12_decode

mkdir -p "$corpus" "$build/artifacts"
cd "$build/artifacts"
"$build/fuzz/fuzz_l12_decode" -seed=1 -max_total_time="$seconds" -max_len=16384 -timeout=10 \
  -artifact_prefix="$build/artifacts/" "$corpus" "$root/fuzz/seeds/l12"
