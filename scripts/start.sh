#!/usr/bin/env bash
# Starts the program of a build folder from where that build put it: scripts/run.sh starts the
# Release one this way, and a test starts the test build's.
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "Usage: $0 BUILD_FOLDER [PROGRAM_ARGUMENT...]: starts the program built in BUILD_FOLDER." >&2
  exit 2
fi
build=$1
shift
path_file="$build/ombrel-path.txt"
# The path is written when the build is configured, before the program is built.
program=
[ -f "$path_file" ] && program=$(<"$path_file")
if [ -z "$program" ] || [ ! -f "$program" ] || [ ! -x "$program" ]; then
  echo "No program has been built in $build: cmake --build $build --target ombrel builds it." >&2
  exit 1
fi

# Without a display Qt aborts with a long report on its platform plugins. The platforms Qt tries:
# those of -platform, else of QT_QPA_PLATFORM, each as "name[:options]" in a list split by ";".
platforms=${QT_QPA_PLATFORM:-}
source_name=QT_QPA_PLATFORM
previous=
for argument in "$@"; do
  if [ "$previous" = -platform ] || [ "$previous" = --platform ]; then
    platforms=$argument
    source_name="-platform"
  fi
  previous=$argument
done
display_missing() {
  local needed=() names name
  if [ -z "$platforms" ]; then
    [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && return 1
    echo "ombrel needs a display: start it in an X11 or Wayland session." >&2
    return 0
  fi
  IFS=';' read -r -a names <<<"$platforms"
  for name in "${names[@]}"; do
    name=${name%%:*}
    case $name in
      "") ;;
      xcb) [ -n "${DISPLAY:-}" ] && return 1; needed+=("DISPLAY (X11)") ;;
      wayland*) [ -n "${WAYLAND_DISPLAY:-}" ] && return 1; needed+=("WAYLAND_DISPLAY (Wayland)") ;;
      *) return 1 ;;  # offscreen, vnc, eglfs...: no display wanted
    esac
  done
  [ ${#needed[@]} -eq 0 ] && return 1
  local joined
  joined=$(printf ' or %s' "${needed[@]}")
  echo "ombrel needs a display: the platform \"$platforms\" ($source_name) needs ${joined# or } to be set." >&2
  return 0
}
if display_missing; then
  exit 1
fi
exec "$program" "$@"
