#!/usr/bin/env bash
# Builds the WAVE decoder's and sound-file probes' fuzz target with clang
# (AddressSanitizer and UndefinedBehaviorSanitizer) and runs it for the given
# number of seconds (default 60) from the fixed seeds in fuzz/seeds/wave
# (short PCM, MS ADPCM and IMA ADPCM files made by sox, each behind its mode
# byte).
#   tools/fuzz_wave.sh [seconds]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/fuzz_build.sh" fuzz_wave_decode
bash "$root/tools/fuzz_run.sh" wave fuzz_wave_decode "$root/fuzz/seeds/wave" 16384 "${1:-60}"
