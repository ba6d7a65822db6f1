#!/usr/bin/env bash
# Builds the menu page fuzz target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds
# (default 60) from the seed menus written by menu_seeds, each behind a
# page byte.
#   tools/fuzz_menu_page.sh [seconds]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
seeds="$build/seeds_menu_page"
bash "$root/tools/fuzz_build.sh" fuzz_menu_page menu_seeds

rm -rf "$seeds" "$build/seed_menus_page"
mkdir -p "$seeds" "$build/seed_menus_page"
"$build/tools/menu_seeds" "$build/seed_menus_page"
for d in "$build/seed_menus_page"/*/; do
  for page in 01 04; do
    { printf "\\x$page"; cat "$d/menudef"; } > "$seeds/$(basename "$d")_$page"
  done
done
bash "$root/tools/fuzz_run.sh" menu_page fuzz_menu_page "$seeds" 65536 "${1:-60}"
