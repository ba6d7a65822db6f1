#!/usr/bin/env bash
# Builds the show reader's fuzz target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds
# (default 60) from the fixed seed shows written by show_seeds.
#   tools/fuzz_show.sh [seconds] [jobs]
set -euo pipefail

seconds="${1:-60}"
jobs="${2:-1}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
corpus="$build/corpus_show"
seeds="$build/seeds_show"

bash "$root/tools/fuzz_build.sh" fuzz_show_read show_seeds

mkdir -p "$corpus" "$seeds" "$build/artifacts"
"$build/tools/show_seeds" "$seeds"
cd "$build/artifacts"
"$build/fuzz/fuzz_show_read" -max_total_time="$seconds" -max_len=262144 -timeout=10 -artifact_prefix="$build/artifacts/" \
  -jobs="$jobs" -workers="$jobs" "$corpus" "$seeds"
