#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the tests.
#   ./test.sh           default preset (RelWithDebInfo)
#   ./test.sh --asan    AddressSanitizer + UndefinedBehaviorSanitizer
#   ./test.sh --tsan    ThreadSanitizer (every suite but the screen's)
# Extra arguments after the preset flag go to ctest (for example -L codec).
set -euo pipefail
cd "$(dirname "$0")"

preset=default
ctest_args=()
for arg in "$@"; do
  case "$arg" in
    --asan) preset=asan ;;
    --tsan) preset=tsan ;;
    *) ctest_args+=("$arg") ;;
  esac
done

bash tools/install_deps.sh

jobs=$(nproc 2>/dev/null || echo 4)
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
# The screen suite drives the display's own libraries, which ThreadSanitizer
# cannot see into; every other suite runs under it.
if [ "$preset" = tsan ] && [ ${#ctest_args[@]} -eq 0 ]; then
  ctest_args=(-LE screen)
fi
# A run that finds no tests is a failure, not a pass.
ctest --preset "$preset" --no-tests=error -j "$jobs" "${ctest_args[@]}"
