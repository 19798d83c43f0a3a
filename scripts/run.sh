#!/usr/bin/env bash
# Installs what is missing, builds the Release program and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" --target ombrel
exec "$root/scripts/start.sh" "$root/build/release" "$@"
