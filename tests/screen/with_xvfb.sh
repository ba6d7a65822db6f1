#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (1024x768, 24-bit).
# The server chooses a free display number itself and reports it (-displayfd),
# so suites of several checkouts started at the same moment never share a
# display; access takes a cookie of this run's own.
#   with_xvfb.sh <command> [args...]
set -euo pipefail

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kalidor-xvfb-XXXXXX")
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

cookie=$(mcookie)
: >"$tmp/server"
: >"$tmp/client"
# The server takes every cookie of its file whatever display it names.
xauth -q -f "$tmp/server" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -auth "$tmp/server" \
  3>"$tmp/display" 2>"$tmp/log" &
server=$!
# The read ends when the server has written its number, or when it ended.
display=
read -r display <"$tmp/display" || true
if [ -z "$display" ]; then
  echo "with_xvfb: the X server did not start:" >&2
  cat "$tmp/log" >&2
  exit 1
fi
xauth -q -f "$tmp/client" add ":$display" MIT-MAGIC-COOKIE-1 "$cookie"
export DISPLAY=":$display" XAUTHORITY="$tmp/client"
status=0
"$@" || status=$?
if [ "$status" -ne 0 ] && [ -s "$tmp/log" ]; then
  echo "with_xvfb: the X server said:" >&2
  cat "$tmp/log" >&2
fi
exit "$status"
