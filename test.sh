#!/usr/bin/env bash
# Sets up, builds and runs every test.
#
#   ./test.sh [CTEST_OPTION...]              in ./build
#   ./test.sh --sanitize [CTEST_OPTION...]   in ./build-sanitize, everything built with
#                                            AddressSanitizer and UBSan; any finding fails
set -euo pipefail
cd "$(dirname "$0")"
if [[ ${1:-} == --sanitize ]]; then
  shift
  scripts/setup.sh sanitize
  cd build-sanitize
  # A finding ends its program with 86, which no program here exits with otherwise, and is
  # written to sanitizer-logs/ (the CLI holds its stderr back while it works); any report
  # there fails the run, also when the test around the program did not look at its status.
  logs=$PWD/sanitizer-logs
  mkdir -p "$logs"
  chmod 1777 "$logs" # the tests run some programs as nobody
  rm -f "$logs"/*
  export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1:exitcode=86:log_path=$logs/finding"
  export UBSAN_OPTIONS="print_stacktrace=1:exitcode=86:log_path=$logs/finding"
  export LSAN_OPTIONS="suppressions=$(cd .. && pwd)/tests/lsan.supp:print_suppressions=0"
  status=0
  ctest --output-on-failure --parallel "$(nproc)" "$@" || status=$?
  shopt -s nullglob
  findings=("$logs"/*)
  if ((${#findings[@]})); then
    for f in "${findings[@]}"; do
      echo "=== sanitizer finding: $f"
      cat "$f"
    done
    echo "test.sh: ${#findings[@]} sanitizer report(s) in $logs" >&2
    exit 1
  fi
  exit "$status"
else
  scripts/setup.sh test
  cd build
fi
ctest --output-on-failure --parallel "$(nproc)" "$@"
