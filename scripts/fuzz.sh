#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang 19 (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds (default 300), starting from its seeds. Not part of
# CI, which replays the seeds once through the test build.
# Usage: scripts/fuzz.sh [seconds] [target...]   (targets: the names of fuzz/*_fuzz.cpp, default all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
shift || true

for package in clang-19 libclang-rt-19-dev; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "Install $package first: sudo apt-get install -y $package" >&2
      exit 1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$package"
  fi
done

build="$root/build/fuzz"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-19 \
  -DCMAKE_C_COMPILER=clang-19 -DOMBREL_FUZZ=ON -DOMBREL_APP=OFF >/dev/null
build_targets=()
for target in "${targets[@]}"; do build_targets+=("$target" "$target-seeds"); done
cmake --build "$build" --target "${build_targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for target in "${targets[@]}"; do
  echo "== $target"
  seeds="$build/seeds/$target"
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  "$build/fuzz/$target-seeds" "$seeds"
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len=262144 -rss_limit_mb=4096 -timeout=10 \
    -print_final_stats=1 "$corpus" "$seeds"
done
