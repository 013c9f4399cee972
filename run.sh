#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")"

./tools/bootstrap
cmake --preset release >/dev/null
cmake --build --preset release

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: Scribent runs offscreen (its window is not shown). Ctrl+C ends it."
  export QT_QPA_PLATFORM=offscreen
fi
exec build/release/scribent "$@"
