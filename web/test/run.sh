#!/usr/bin/env bash
# The page's test in a real browser (see browser_test.mjs), with a home of its own.
#
#   web/test/run.sh SITE_FOLDER PALLARIZER_CLI WORK_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
site=$1
work=$3
if [[ ! -f $site/index.html || ! -f $site/pallarizer_wasm.wasm ]]; then
  echo "FAIL: no page in $site: web/build.sh builds it (./test.sh does)"
  exit 1
fi
if [[ ! -d $here/node_modules/puppeteer-core ]]; then
  echo "FAIL: the browser driver is missing: scripts/setup.sh test installs it (npm ci in web/test)"
  exit 1
fi
rm -rf "$work"
mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
  node "$here/browser_test.mjs" "$site" "$2" "$work/run"
