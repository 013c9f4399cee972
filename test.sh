#!/usr/bin/env bash
# Installs what is missing, checks the format of the changed C++ files, builds and runs every test.
# Usage: ./test.sh [preset]   (default, asan or tsan)
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-default}"

./tools/bootstrap
./tools/check-format
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)" --timeout 300
