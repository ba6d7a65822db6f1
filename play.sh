#!/usr/bin/env bash
# Plays a show package: ./play.sh plays the bundled demo (built under
# build/demo, and built again when the demo tool changed), ./play.sh DIR
# the package folder DIR.
# The package folder is the program folder and the current directory; its
# data file (the "*.dat" file next to "ix") goes on the command line.
# With a display (DISPLAY or WAYLAND_DISPLAY) the show plays in a window with
# sound; without one it plays headless on the virtual clock and is recorded
# into the folder KALIDOR_RECORD names (default: build/recording), until
# KALIDOR_STOP_MS (default: one minute).
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

bash tools/install_deps.sh

program=$root/build/default/src/player/kalidor
make_demo=$root/build/default/tools/make_demo
# Builds what is missing or out of date (nothing when the build is current).
cmake --preset default > /dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 4)" --target kalidor make_demo

if [ $# -ge 1 ]; then
  package=$(cd "$1" && pwd)
else
  package=$root/build/demo
  # Made again when missing, older than the demo tool, or of another version.
  manifest=$package/manifest.txt
  if [ ! -f "$manifest" ] || [ "$make_demo" -nt "$manifest" ] ||
     [ "$(sed -n 's/^version //p' "$manifest")" != "$("$make_demo" --version)" ]; then
    rm -rf "$package"
    "$make_demo" "$package"
  fi
fi

data=()
for f in "$package"/*.dat; do
  [ -f "$f" ] && { data=("$f"); break; }
done

cd "$package"
export KALIDOR_PROGRAM_PATH=$package/kalidor
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${KALIDOR_BACKEND:-}" != headless ]; then
  exec "$program" "${data[@]}"
fi

export KALIDOR_BACKEND=headless
export KALIDOR_CLOCK=virtual
export KALIDOR_SCREEN=${KALIDOR_SCREEN:-640x480}
export KALIDOR_RECORD=${KALIDOR_RECORD:-$root/build/recording}
# A menu page waits for the user: without timed input (KALIDOR_INPUT) the
# run ends after a minute of virtual time.
export KALIDOR_STOP_MS=${KALIDOR_STOP_MS:-60000}
echo "play.sh: no display; playing headless on the virtual clock for up to $KALIDOR_STOP_MS ms, recording into $KALIDOR_RECORD"
"$program" "${data[@]}" && status=0 || status=$?
echo "play.sh: the program ended with $status; the recording is in $KALIDOR_RECORD"
exit "$status"
