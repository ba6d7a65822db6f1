#!/usr/bin/env bash
# Builds the program-stream demultiplexer fuzz target with clang
# (AddressSanitizer and UndefinedBehaviorSanitizer) and runs it for the given
# number of seconds (default 60) from the fixed seeds in fuzz/seeds/ps (short
# program streams from ffmpeg in both header forms, each behind its mode
# byte), with a fixed random seed.
#   tools/fuzz_ps.sh [seconds]
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
corpus="$build/corpus_ps"

bash "$root/tools/fuzz_build.sh" fuzz_ps_demux

mkdir -p "$corpus" "$build/artifacts"
cd "$build/artifacts"
"$build/fuzz/fuzz_ps_demux" -seed=1 -max_total_time="$seconds" -max_len=16384 -timeout=10 \
  -artifact_prefix="$build/artifacts/" "$corpus" "$root/fuzz/seeds/ps"
