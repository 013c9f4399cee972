#!/usr/bin/env bash
# Installs what is missing, checks the format of the changed C++ files, builds and runs every test.
# Usage: ./test.sh [preset]   (default, asan or tsan)
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-default}"

# Runs one step and says on stderr how long it took, for timing CI phase by phase.
step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "test.sh $preset: $name took $((SECONDS - start)) s" >&2
}

step bootstrap ./tools/bootstrap
step format ./tools/check-format
step configure cmake --preset "$preset" >/dev/null
step build cmake --build --preset "$preset"
# A sanitizer suite's few long runs wait for much of their time (on timers, processes, the print
# system): two runs more than there are cores keep the cores busy.
jobs=$(nproc)
[ "$preset" = default ] || jobs=$((jobs + 2))
step tests ctest --preset "$preset" -j "$jobs" --timeout 300
