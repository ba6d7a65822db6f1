#!/usr/bin/env bash
# Configures the fuzz build (clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# in build/fuzz and builds the named targets there.
#   tools/fuzz_build.sh <target>...
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "missing $tool (package clang)" >&2; exit 2; }
done
cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DKALIDOR_SANITIZE=ON -DKALIDOR_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" --target "$@" -j "$(nproc)"
