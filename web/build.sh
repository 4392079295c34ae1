#!/usr/bin/env bash
# Builds the page: the core library in WebAssembly beside the page's own files, in
# BUILD_FOLDER/site (default build/web/site). That folder is the whole page: serve it, or
# copy it anywhere.
#
#   web/build.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/web}
# Debian's Emscripten runs under Node.js and finds its acorn among Debian's Node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
if ! log=$(emcmake cmake -S web -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release 2>&1) ||
  ! log=$(cmake --build "$build" 2>&1); then
  printf '%s\n' "$log"
  exit 1
fi
