#!/usr/bin/env bash
# Builds the JPEG encoder's fuzz target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds
# (default 60) from the fixed seeds in fuzz/seeds/jpeg_encode.
#   tools/fuzz_jpeg_encode.sh [seconds]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/fuzz_build.sh" fuzz_jpeg_encode
bash "$root/tools/fuzz_run.sh" jpeg_encode fuzz_jpeg_encode "$root/fuzz/seeds/jpeg_encode" 8192 "${1:-60}"
