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

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "missing $tool (package clang)" >&2; exit 2; }
done

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DKALIDOR_SANITIZE=ON -DKALIDOR_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" --target fuzz_show_read show_seeds -j8

mkdir -p "$corpus" "$seeds" "$build/artifacts"
"$build/tools/show_seeds" "$seeds"
cd "$build/artifacts"
"$build/fuzz/fuzz_show_read" -max_total_time="$seconds" -max_len=262144 -timeout=10 -artifact_prefix="$build/artifacts/" \
  -jobs="$jobs" -workers="$jobs" "$corpus" "$seeds"
