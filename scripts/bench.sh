#!/usr/bin/env bash
# Builds the benchmarks of bench/ in Release and runs them; arguments go to every benchmark
# (for example --benchmark_filter=Kraken).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBREL_BENCH=ON -DOMBREL_APP=OFF >/dev/null
cmake --build "$build"
for program in "$build"/bench/*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" "$@"
done
