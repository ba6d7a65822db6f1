#!/usr/bin/env bash
# Builds the show composition fuzz target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds
# (default 60) from the seed shows written by show_seeds, each behind a size
# byte.
#   tools/fuzz_show_compose.sh [seconds]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
seeds="$build/seeds_show_compose"
bash "$root/tools/fuzz_build.sh" fuzz_show_compose show_seeds

rm -rf "$seeds" "$build/seed_shows_compose"
mkdir -p "$seeds" "$build/seed_shows_compose"
"$build/tools/show_seeds" "$build/seed_shows_compose"
for f in "$build/seed_shows_compose"/*; do
  for size in 07 4f; do
    { printf "\\x$size"; cat "$f"; } > "$seeds/$(basename "$f")_$size"
  done
done
bash "$root/tools/fuzz_run.sh" show_compose fuzz_show_compose "$seeds" 262144 "${1:-60}"
