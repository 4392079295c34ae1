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
  export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1"
  cd build-sanitize
else
  scripts/setup.sh test
  cd build
fi
ctest --output-on-failure --parallel "$(nproc)" "$@"
