#!/usr/bin/env bash
# Builds the quarn-lz libFuzzer target with clang (ASan + UBSan) and runs it for the given number
# of seconds (default 300), seeded from the vendor-made test streams. Not part of CI.
# Usage: scripts/fuzz.sh [seconds] [extra libFuzzer options...]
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
mkdir -p "$build/corpus" "$build/seeds"
clang++-19 -std=c++23 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" "$root"/quarn-lz/*.cpp "$root/quarn-lz/fuzz/lz_fuzz.cpp" -o "$build/lz_fuzz"

# Seeds: the first one and two blocks of each test stream, as "u32 raw size + stream". (Whole
# streams decode too slowly for the fuzzer to get far.)
python3 - "$root/testdata/lz" "$build/seeds" <<'PY'
import os, struct, sys
src, dst = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(src)):
    if not name.startswith("xml."):
        continue
    data = open(os.path.join(src, name), "rb").read()
    raw = struct.unpack_from("<Q", data)[0]
    header = 8
    if raw >= 0x10000000000:
        raw, header = raw & 0xFFFFFFFF, 4
    stream = data[header:]
    end = 0
    for blocks in (1, 2):
        # A block header (2 bytes), then a normal quantum header (3 bytes) holding the size - 1.
        quantum = ((stream[end + 2] << 16 | stream[end + 3] << 8 | stream[end + 4]) & 0x3FFFF) + 1
        end += 5 + quantum
        size = min(raw, blocks * 0x40000)
        open(os.path.join(dst, f"{name}.{blocks}"), "wb").write(struct.pack("<I", size) + stream[:end])
PY

"$build/lz_fuzz" -max_total_time="$seconds" -max_len=262144 -rss_limit_mb=4096 -print_final_stats=1 "$@" \
  "$build/corpus" "$build/seeds"
