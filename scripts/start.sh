#!/usr/bin/env bash
# Starts the program of a build folder from where that build put it: scripts/run.sh starts the
# Release one this way, and a test starts the test build's.
set -euo pipefail
build=$1
shift
path_file="$build/ombrel-path.txt"
if [ ! -f "$path_file" ]; then
  echo "No program has been built in $build." >&2
  exit 1
fi
# Without a display Qt aborts with a long report on its platform plugins.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "ombrel needs a display: start it in an X11 or Wayland session." >&2
  exit 1
fi
exec "$(<"$path_file")" "$@"
