#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into ./build-fuzz (the core, platform
# and picture libraries instrumented too) and runs each for SECONDS (default 30).
# Fails on any crash, sanitizer finding, leak, input taking over a second, or input
# needing over 2 GiB. Each target's corpus grows in build-fuzz/corpus/TARGET, seeded
# from fuzz/corpus/TARGET; findings and logs go to build-fuzz/findings/.
#
#   ./fuzz.sh [SECONDS [TARGET...]]     targets: load_raw round_trip picture_file reduce exif
set -euo pipefail
cd "$(dirname "$0")"

all_targets=(load_raw round_trip picture_file reduce exif)
seconds=${1:-30}
shift || true
targets=("$@")
((${#targets[@]})) || targets=("${all_targets[@]}")
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: ./fuzz.sh [SECONDS [TARGET...]]   (targets: ${all_targets[*]})" >&2
  exit 2
fi
for t in "${targets[@]}"; do
  if [[ ! -d fuzz/corpus/$t ]]; then
    echo "fuzz.sh: no target '$t' (targets: ${all_targets[*]})" >&2
    exit 2
  fi
done

scripts/setup.sh fuzz
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DPALLARIZER_FUZZ=ON -DPALLARIZER_WERROR=ON \
  -DPALLARIZER_TESTS=OFF -DPALLARIZER_BENCH=OFF >/dev/null
if ! log=$(cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/%/_fuzzer}" 2>&1); then
  printf '%s\n' "$log"
  exit 1
fi

# The reason a run ended badly, from libFuzzer's and the sanitizers' reports.
failure() {
  local log=$1
  if grep -q 'ERROR: libFuzzer: timeout' "$log"; then echo "timeout"
  elif grep -q -e 'ERROR: libFuzzer: out-of-memory' -e 'ERROR: libFuzzer: malloc' "$log"; then echo "out of memory"
  elif grep -q 'ERROR: LeakSanitizer' "$log"; then echo "leak"
  elif grep -q 'runtime error:' "$log"; then echo "undefined behaviour"
  elif grep -q 'ERROR: AddressSanitizer' "$log"; then echo "memory error"
  else echo "crash"
  fi
}

failed=0
mkdir -p "$build/findings"
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  log=$build/findings/$t.log
  mkdir -p "$corpus"
  # An input may take a second of our code's time. Picture files get longer: Qt's own image
  # readers (not ours, not instrumented) may spend seconds on a hostile GIF canvas that is
  # within their memory limit, before our code sees a pixel.
  timeout=1
  [[ $t == picture_file ]] && timeout=10
  # -close_fd_mask=2 keeps the libraries' complaints about broken input out of the log;
  # libFuzzer and the sanitizers still report there.
  if "$build/fuzz/${t}_fuzzer" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
    -detect_leaks=1 -close_fd_mask=2 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$t-" "$corpus" "fuzz/corpus/$t" >"$log" 2>&1; then
    result=ok
  else
    result="FAILED: $(failure "$log") (see $log)"
    failed=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  status=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$status")
  printf 'fuzz %-12s %s: %s runs in %ss, coverage %s edges, %s features, corpus %s\n' \
    "$t" "$result" "${runs:-?}" "$seconds" "${cov:-?}" "${ft:-?}" "${corp:-?}"
done
exit "$failed"
