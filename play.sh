#!/usr/bin/env bash
# Plays a show package: ./play.sh plays the bundled demo (built under
# build/demo on first use), ./play.sh DIR the package folder DIR.
# The package folder is the program folder and the current directory; its
# data file (the "*.dat" file next to "ix") goes on the command line.
# With a display (DISPLAY or WAYLAND_DISPLAY) the show plays in a window with
# sound; without one it plays headless on the virtual clock and is recorded
# into the folder KALIDOR_RECORD names (default: build/recording).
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
  [ -f "$package/manifest.txt" ] || "$make_demo" "$package"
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
echo "play.sh: no display; playing headless on the virtual clock, recording into $KALIDOR_RECORD"
"$program" "${data[@]}" && status=0 || status=$?
echo "play.sh: the program ended with $status; the recording is in $KALIDOR_RECORD"
exit "$status"
