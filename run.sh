#!/usr/bin/env bash
# Sets up, builds and starts Pallarizer's window.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh run
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run.sh: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "run.sh: start it from a desktop session, or on a virtual X server: xvfb-run ./run.sh" >&2
  exit 1
fi
exec build/ui/pallarizer "$@"
