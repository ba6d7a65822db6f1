#!/usr/bin/env bash
# Runs one fuzz target of build/fuzz (built by tools/fuzz_build.sh) for the
# given number of seconds with a fixed random seed, keeping its corpus in
# build/fuzz/corpus_<name> and what it finds in build/fuzz/artifacts, from
# the seed folder.
#   tools/fuzz_run.sh <name> <target> <seed folder> <max input length> <seconds>
set -euo pipefail

name="$1" target="$2" seeds="$3" max_len="$4" seconds="$5"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
corpus="$build/corpus_$name"

mkdir -p "$corpus" "$build/artifacts"
cd "$build/artifacts"
"$build/fuzz/$target" -seed=1 -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=4096 \
  -artifact_prefix="$build/artifacts/" "$corpus" "$seeds"
