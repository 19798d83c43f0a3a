#!/usr/bin/env bash
# Usage: start_script_cases.sh START_SCRIPT
# The start script over build folders in each state and displays of each kind, and without a build
# folder: it starts the program (here a stand-in that says so) only when both are there, and
# otherwise says what is missing in one line of its own instead of the shell's or Qt's report.
set -uo pipefail
start=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

built="$scratch/built"
mkdir -p "$built/bin"
printf '#!/bin/sh\necho "started $*"\n' >"$built/bin/ombrel"
chmod +x "$built/bin/ombrel"
echo "$built/bin/ombrel" >"$built/ombrel-path.txt"
# Configured, never built: the path file names a program that is not there.
configured="$scratch/configured"
mkdir -p "$configured"
echo "$configured/bin/ombrel" >"$configured/ombrel-path.txt"
# The path names a folder, or a file that cannot run.
folder="$scratch/folder"
mkdir -p "$folder/bin/ombrel"
echo "$folder/bin/ombrel" >"$folder/ombrel-path.txt"
unrunnable="$scratch/unrunnable"
mkdir -p "$unrunnable/bin"
touch "$unrunnable/bin/ombrel"
echo "$unrunnable/bin/ombrel" >"$unrunnable/ombrel-path.txt"

not_built="No program has been built in"
no_display="ombrel needs a display"
# build folder (none: the script is given no argument at all) | environment (beside an empty
# DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM) | arguments | what the first line of output starts with
cases=(
  "|DISPLAY=:1||Usage: $start BUILD_FOLDER"
  "$scratch/none||x|$not_built"
  "$configured|DISPLAY=:1|x|$not_built"
  "$folder|DISPLAY=:1|x|$not_built"
  "$unrunnable|DISPLAY=:1|x|$not_built"
  "$built|DISPLAY=:1|x|started x"
  "$built|WAYLAND_DISPLAY=wayland-0|x|started x"
  "$built||x|$no_display: start it in an X11 or Wayland session."
  "$built|QT_QPA_PLATFORM=xcb|x|$no_display: the platform \"xcb\" (QT_QPA_PLATFORM) needs DISPLAY (X11) to be set."
  "$built|QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=wayland-0|x|$no_display"
  "$built|QT_QPA_PLATFORM=xcb DISPLAY=:1|x|started x"
  "$built|QT_QPA_PLATFORM=wayland-egl DISPLAY=:1|x|$no_display"
  "$built|QT_QPA_PLATFORM=wayland;xcb:nograb|x|$no_display: the platform \"wayland;xcb:nograb\" (QT_QPA_PLATFORM) needs WAYLAND_DISPLAY (Wayland) or DISPLAY (X11) to be set."
  "$built|QT_QPA_PLATFORM=wayland;xcb:nograb DISPLAY=:1|x|started x"
  "$built|QT_QPA_PLATFORM=offscreen|x|started x"
  "$built|QT_QPA_PLATFORM=vnc:size=800x600|x|started x"
  "$built|QT_QPA_PLATFORM=offscreen|-platform xcb|$no_display: the platform \"xcb\" (-platform) needs DISPLAY (X11) to be set."
  "$built|QT_QPA_PLATFORM=xcb|-platform offscreen|started -platform offscreen"
)
failed=0
for case in "${cases[@]}"; do
  IFS='|' read -r build environment arguments expected <<<"$case"
  folder_argument=()
  [ -n "$build" ] && folder_argument=("$build")
  # shellcheck disable=SC2086 # the environment and the arguments are word lists
  output=$(env DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= $environment "$start" "${folder_argument[@]}" $arguments 2>&1)
  status=$?
  first=${output%%$'\n'*}
  expected_status=1
  [[ $expected == started* ]] && expected_status=0
  [[ $expected == Usage:* ]] && expected_status=2
  if [[ $first != "$expected"* ]] || [ "$status" -ne "$expected_status" ]; then
    echo "FAILED: ${build#"$scratch/"} [$environment] [$arguments]: status $status, said: $output" >&2
    failed=1
  fi
done
exit "$failed"
