#!/usr/bin/env bash
# Usage: program_starts.sh START_SCRIPT BUILD_FOLDER
# The program started by the start script from the build folder, on Qt's offscreen platform with
# user folders of its own: it must still be running a few seconds later.
set -uo pipefail
start=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" \
  QT_QPA_PLATFORM=offscreen "$start" "$build" &
program=$!
sleep 5
if ! kill -0 "$program" 2>/dev/null; then
  wait "$program"
  echo "The program ended with status $? within 5 seconds." >&2
  exit 1
fi
kill "$program"
wait "$program"
exit 0
