#!/usr/bin/env bash
# Builds the fuzz target of the packed index and data file with clang
# (AddressSanitizer and UndefinedBehaviorSanitizer) and runs it for the given
# number of seconds (default 60) from the fixed seeds in fuzz/seeds/pack.
#   tools/fuzz_pack.sh [seconds]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/fuzz_build.sh" fuzz_pack
bash "$root/tools/fuzz_run.sh" pack fuzz_pack "$root/fuzz/seeds/pack" 65536 "${1:-60}"
