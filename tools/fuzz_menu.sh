#!/usr/bin/env bash
# Builds the menu reader's fuzz target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds
# (default 60) from the fixed seed menus written by menu_seeds.
#   tools/fuzz_menu.sh [seconds] [jobs]
set -euo pipefail

seconds="${1:-60}"
jobs="${2:-1}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
corpus="$build/corpus_menu"
seeds="$build/seeds_menu"

bash "$root/tools/fuzz_build.sh" fuzz_menu_read menu_seeds

mkdir -p "$corpus" "$seeds" "$build/artifacts" "$build/seed_menus"
"$build/tools/menu_seeds" "$build/seed_menus"
for d in "$build/seed_menus"/*/; do cp "$d/menudef" "$seeds/$(basename "$d")"; done
cd "$build/artifacts"
"$build/fuzz/fuzz_menu_read" -max_total_time="$seconds" -max_len=65536 -timeout=10 -artifact_prefix="$build/artifacts/" \
  -jobs="$jobs" -workers="$jobs" "$corpus" "$seeds"
