#!/usr/bin/env bash
# The whole sweeps of the export-process tests (src/tests/game/export_processes_test.cpp), too
# long for every test run: an export killed at each change it makes, from an older export and from
# an empty folder, with and without hard links, into a copy and on exFAT (every second or third
# change there), and ROUNDS rounds (default 50: 300 pairs) of two exports at once into one folder.
# Builds and runs them as test.sh does; arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export EXPORT_SWEEP_STRIDE=1
export EXPORT_SWEEP_ROUNDS="${ROUNDS:-50}"
exec "$root/scripts/test.sh" -R ExportProcesses --timeout 7200 "$@"
