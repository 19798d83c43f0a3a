#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang 19 (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds (default 300), starting from its seeds. A target
# that finds something (a crash, leak, timeout or out-of-memory input) stops, and the next one
# runs. What each finds goes to build/fuzz/findings/<target>/, emptied when that target starts;
# its log to build/fuzz/logs/<target>.log. A summary of runs and findings per target ends the
# output; the exit status is 1 when any target found something. Not part of CI, which replays the
# seeds once through the test build.
# Usage: scripts/fuzz.sh [seconds] [target...]   (targets: the names of fuzz/*_fuzz.cpp, default all)
# The default timeout lies above the longest accepted geist entry in this build (about 17 s).
# FUZZ_FLAGS adds libFuzzer flags behind the defaults, which they override: for example
# FUZZ_FLAGS="-rss_limit_mb=1024 -timeout=30" on the geist targets to treat an input as a finding
# when it takes more memory or time than any accepted geist entry does in this build.
# The build runs CMAKE_BUILD_PARALLEL_LEVEL jobs at once (when it is not set, Ninja's default of
# about one a core); the targets then run one after another, each on one core. Targets that read
# files write each input to a file under TMPDIR: unless TMPDIR is set, the script gives them a
# folder in /dev/shm, in memory, where they run faster than on a disk (2 to 60 times, by the disk).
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

# After the build, so that the compiler's own temporary files stay where they were.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/ombrel-fuzz.XXXXXX)
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# What the software Vulkan driver keeps until the process ends is not ours, as in the tests.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/quarn-gpu/tests/vulkan_driver.supp}"
mkdir -p "$build/logs"
summary=()
found_any=0
for target in "${targets[@]}"; do
  echo "== $target"
  seeds="$build/seeds/$target"
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  "$build/fuzz/$target-seeds" "$seeds"
  status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len=262144 -rss_limit_mb=4096 -timeout=60 \
    -print_final_stats=1 -artifact_prefix="$findings/" ${FUZZ_FLAGS:-} "$corpus" "$seeds" 2>&1 | tee "$log" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  count=$(find "$findings" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$count" -ne 0 ]; then
    found_any=1
    summary+=("$target: ${runs:-?} runs, FOUND $count input(s) in $findings (exit status $status)")
  else
    summary+=("$target: ${runs:-?} runs, nothing found")
  fi
done

echo "== summary"
printf '%s\n' "${summary[@]}"
exit "$found_any"
