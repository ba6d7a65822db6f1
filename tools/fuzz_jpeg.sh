#!/usr/bin/env bash
# Builds the JPEG decoder fuzz target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds
# (default 60), with a fixed random seed, from a corpus made by cjpeg out of
# pictures of a fixed generator.
#   tools/fuzz_jpeg.sh [seconds] [jobs]
set -euo pipefail

seconds="${1:-60}"
jobs="${2:-1}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
corpus="$build/corpus_jpeg"
seeds="$build/seeds_jpeg"

command -v cjpeg >/dev/null || { echo "missing cjpeg (package libjpeg-turbo-progs)" >&2; exit 2; }
bash "$root/tools/fuzz_build.sh" fuzz_jpeg_decode

# Pseudo-random bytes from a fixed generator (a linear congruential one), so
# that the same seed number always gives the same pixels and a failure found
# from the seeds reproduces on every machine.
#   fixed_bytes <seed> <count>
fixed_bytes() {
  perl -e 'my ($s, $n) = @ARGV; binmode STDOUT;
           for (1 .. $n) { $s = ($s * 1103515245 + 12345) % 2147483648; print chr(($s >> 16) & 255) }' "$1" "$2"
}

# Seeds: small generated pictures through cjpeg with the options the decoder
# reads (and some it refuses), each file prefixed by the box byte. They are
# made again on every run, so they always match the generator.
mkdir -p "$corpus" "$seeds"
rm -f "$seeds"/seed_*
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
n=0
for size in "1 1" "9 7" "33 17" "64 48"; do
  set -- $size
  w=$1; h=$2
  { printf 'P5\n%d %d\n255\n' "$w" "$h"; fixed_bytes $((w * 7 + h)) $((w * h)); } > "$tmp/g.pgm"
  { printf 'P6\n%d %d\n255\n' "$w" "$h"; fixed_bytes $((w * 11 + h)) $((w * h * 3)); } > "$tmp/c.ppm"
  printf '0;\n1;\n2;\n' > "$tmp/scans.txt"
  for opts in "-quality 10" "-quality 75" "-quality 95 -restart 1B" "-sample 1x1" "-sample 1x1 -restart 2" \
              "-sample 1x1 -scans $tmp/scans.txt" "-sample 2x2" "-progressive"; do
    for pic in "$tmp/g.pgm" "$tmp/c.ppm"; do
      case "$opts" in *scans*|*sample*) [ "$pic" = "$tmp/g.pgm" ] && continue ;; esac
      # shellcheck disable=SC2086
      cjpeg $opts "$pic" > "$tmp/out.jpg" 2>/dev/null || continue
      for box in '\x00' '\x29'; do
        { printf "$box"; cat "$tmp/out.jpg"; } > "$seeds/seed_$n"
        n=$((n + 1))
      done
    done
  done
done

mkdir -p "$build/artifacts"
cd "$build/artifacts"
"$build/fuzz/fuzz_jpeg_decode" -seed=1 -max_total_time="$seconds" -max_len=65536 -timeout=10 -artifact_prefix="$build/artifacts/" \
  -jobs="$jobs" -workers="$jobs" "$corpus" "$seeds"
