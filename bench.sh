#!/usr/bin/env bash
# Measures Pallarizer: Google Benchmark figures of the library and the window as ratios to
# floors measured in the same run, then whole-process figures of pallarizer-cli against
# ImageMagick (wall time and peak memory from /usr/bin/time -v). The table goes to
# build/bench.md. Takes a few minutes and needs about 2 GiB of memory and of /tmp.
#   ./bench.sh            everything
#   REPS=1 ./bench.sh     fewer repetitions of the whole-process runs (default 5)
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh bench

# A Release build of its own, next to the tests' build.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALLARIZER_TESTS=OFF \
  -DPALLARIZER_BENCH=ON -DPALLARIZER_SANITIZE=OFF >/dev/null
cmake --build build-bench --parallel "$(nproc)" \
  --target codec_bench window_bench pallarizer-cli make_picture bench_floor pallarizer_python \
  >/dev/null

out=build-bench/results
rm -rf "$out"
mkdir -p "$out"
echo "bench: library benchmarks" >&2
build-bench/bench/codec_bench --benchmark_out="$out/codec.json" --benchmark_out_format=json \
  >/dev/null
echo "bench: window benchmarks" >&2
build-bench/bench/window_bench --benchmark_out="$out/window.json" --benchmark_out_format=json \
  >/dev/null

# Whole-process runs, in memory-backed storage where there is some room.
work=$(mktemp -d "${TMPDIR:-/tmp}/pallarizer-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cli=build-bench/cli/pallarizer-cli
reps=${REPS:-5}

# ImageMagick's own resource policy (Debian's: 256 MiB of memory, 1 GiB of disk cache)
# refuses 64 Mpx pictures; a policy of its own for these runs lets it hold them in memory,
# as it does by default elsewhere. The machine's policy file stays as it is.
mkdir "$work/magick"
cat >"$work/magick/policy.xml" <<'EOF_POLICY'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
EOF_POLICY
export MAGICK_CONFIGURE_PATH="$work/magick"
: >"$out/whole.tsv"

# measure FIGURE SIDE KIND COMMAND...: the median wall time and peak memory of REPS runs.
measure() {
  local figure=$1 side=$2 kind=$3
  shift 3
  local i start end
  for ((i = 0; i < reps; ++i)); do
    # The wall time to the microsecond (time -v rounds it to 10 ms, too coarse for the
    # shortest runs); time -v for the peak memory.
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
      # A run that fails (out of memory, say) leaves its figure out; the rest go on.
      cat "$work/stderr" >&2
      echo "bench: $figure failed: $*" >&2
      return 0
    }
    end=$(date +%s%N)
    awk -v f="$figure" -v s="$side" -v k="$kind" -v ns=$((end - start)) '
      /Maximum resident set size/ { m = $NF }
      END { printf "%s\t%s\t%s\t%.4f\t%d\n", f, s, k, ns / 1e9, m }' "$work/time" >>"$out/whole.tsv"
  done
}

for side in 4096 8192; do
  measure floor "$side" - build-bench/bench/bench_floor "$side"
  for kind in noise bands; do
    echo "bench: whole-process runs, $side x $side $kind" >&2
    p="$work/$side-$kind"
    build-bench/bench/make_picture "$side" "$kind" "$p.pgm" "$p.gray2"
    "$cli" encode "$p.pgm" "$p.raw" --quiet
    "$cli" decode "$p.raw" "$p.png"
    gray=(-size "${side}x$side" -depth 2 "gray:$p.gray2")

    measure "decode .pgm" "$side" "$kind" "$cli" decode "$p.raw" "$work/out.pgm"
    measure "decode .pgm (ImageMagick)" "$side" "$kind" convert "${gray[@]}" "$work/im.pgm"
    measure "decode .png" "$side" "$kind" "$cli" decode "$p.raw" "$work/out.png"
    measure "decode .png (ImageMagick)" "$side" "$kind" convert "${gray[@]}" -depth 2 "$work/im.png"
    for png in out im; do
      [[ -f "$work/$png.png" ]] || continue
      figure="png size"
      [[ $png == im ]] && figure="png size (ImageMagick)"
      printf '%s\t%s\t%s\t%d\t0\n' "$figure" "$side" "$kind" "$(stat -c %s "$work/$png.png")" \
        >>"$out/whole.tsv"
    done
    for input in png pgm; do
      measure "encode .$input" "$side" "$kind" "$cli" encode "$p.$input" "$work/out.raw" --quiet
      measure "encode .$input (ImageMagick)" "$side" "$kind" \
        convert "$p.$input" -depth 2 "gray:$work/im.raw"
    done
    rm -f "$p".* "$work"/out.* "$work"/im.*
  done
done

# --reduce of a 16 Mpx photograph against ImageMagick's nearest equivalent (grey, then
# Floyd-Steinberg onto the four greys), and the CPU time of a large, nearly empty PNG
# reduced with a side-by-side preview.
echo "bench: --reduce of a photograph" >&2
convert -seed 1 -size 4096x4096 plasma:fractal -depth 8 "$work/photo.png"
convert xc:'#000000' xc:'#535353' xc:'#A6A6A6' xc:'#F9F9F9' +append "$work/greys.png"
measure "reduce photo" 4096 photo "$cli" encode "$work/photo.png" "$work/out.raw" --reduce
measure "reduce photo (ImageMagick)" 4096 photo convert "$work/photo.png" -colorspace Gray \
  -dither FloydSteinberg -remap "$work/greys.png" "$work/im.png"
convert -size 8192x8192 xc:white -fill black -draw "circle 4096,4096 4096,1000" \
  -fill '#808080' -draw "rectangle 100,100 3000,3000" -depth 8 "$work/sparse.png"
for ((i = 0; i < reps; ++i)); do
  /usr/bin/time -f '%U %S %M' -o "$work/time" "$cli" encode "$work/sparse.png" "$work/out.raw" \
    --reduce --preview "$work/p.png" --preview-compare
  awk '{ printf "reduce preview-compare cpu\t8192\tsparse\t%.4f\t%d\n", $1 + $2, $3 }' \
    "$work/time" >>"$out/whole.tsv"
done
rm -f "$work"/photo.png "$work"/sparse.png "$work"/out.* "$work"/im.* "$work"/p.png
# The Python module in one process against a process per picture (Debian's python3, for
# which the module is built).
echo "bench: the Python module against pallarizer-cli processes" >&2
PYTHONPATH=build-bench/python /usr/bin/python3 bench/python_bench.py "$cli" "$work/python" \
  >"$out/python.md"

python3 scripts/bench_report.py "$out" >build/bench.md
cat build/bench.md
