#!/usr/bin/env bash
# Builds the MP3 decoder fuzz target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds
# (default 60) from the fixed seeds in fuzz/seeds/mp3 (pieces of the
# conformance vectors, each behind its mode byte), with a fixed random seed.
#   tools/fuzz_mp3.sh [seconds]
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
corpus="$build/corpus_mp3"

bash "$root/tools/fuzz_build.sh" fuzz_mp3_decode

mkdir -p "$corpus" "$build/artifacts"
cd "$build/artifacts"
"$build/fuzz/fuzz_mp3_decode" -seed=1 -max_total_time="$seconds" -max_len=16384 -timeout=10 \
  -artifact_prefix="$build/artifacts/" "$corpus" "$root/fuzz/seeds/mp3"
