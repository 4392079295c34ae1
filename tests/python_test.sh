#!/usr/bin/env bash
# Runs pytest on the Python module's tests with Debian's python3, the module from the
# build folder, and a home and temporary folder of their own, removed afterwards; fails
# if the tests left anything in the home folder.
# Usage: python_test.sh MODULE_DIR CLI TEST_FILE [PYTEST_OPTION...]
set -euo pipefail
module=$1 cli=$2 tests=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/tmp"
status=0
env HOME="$work/home" TMPDIR="$work/tmp" PYTHONPATH="$module" PYTHONDONTWRITEBYTECODE=1 \
  PYTHONNOUSERSITE=1 PALLARIZER_CLI="$cli" \
  /usr/bin/python3 -m pytest -p no:cacheprovider -q --basetemp="$work/tmp/pytest" \
  --rootdir="$(dirname "$tests")" "$tests" "$@" || status=$?
if [[ -n $(ls -A "$work/home") ]]; then
  echo "the tests left files in their home folder:" >&2
  ls -AR "$work/home" >&2
  exit 1
fi
exit "$status"
