#!/usr/bin/env bash
# Measures Pallarizer. Google Benchmark figures of the library and the window, as ratios to
# floors measured in the same run; then whole pallarizer-cli runs against ImageMagick doing
# the same job and against a fair floor (the input read, the output written and synced, as
# the CLI does), the runs of one job alternated: ours, ImageMagick's, the floor's, ours, ...
# The table goes to build/bench.md.
#   ./bench.sh            everything (about 15 minutes; 2 GiB of memory and of disk)
#   QUICK=1 ./bench.sh    16 Mpx and the small jobs only, no Google Benchmark programs
#   REPS=N ./bench.sh     N runs of each whole-process job (default 5, 3 with QUICK)
#   SIDES="4096 8192"     the sides of the large pictures (default both, 4096 with QUICK)
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh bench

quick=${QUICK:-0}
reps=${REPS:-$([[ $quick == 1 ]] && echo 3 || echo 5)}

# A Release build of its own, next to the tests' build (BENCH_BUILD names another).
build=${BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALLARIZER_TESTS=OFF \
  -DPALLARIZER_BENCH=ON -DPALLARIZER_SANITIZE=OFF >/dev/null
targets=(pallarizer-cli make_picture bench_floor bench_deflate bench_run pallarizer_python)
[[ $quick == 1 ]] || targets+=(codec_bench window_bench)
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}" >/dev/null

out=$build/results
rm -rf "$out"
mkdir -p "$out" build
if [[ $quick != 1 ]]; then
  echo "bench: library benchmarks" >&2
  "$build"/bench/codec_bench --benchmark_out="$out/codec.json" --benchmark_out_format=json \
    >/dev/null
  echo "bench: window benchmarks" >&2
  "$build"/bench/window_bench --benchmark_out="$out/window.json" \
    --benchmark_out_format=json >/dev/null
fi

# Whole-process runs write to disk: the folder's file system goes into the table. Every
# output of ours is fsynced (file and folder), as is the floor's; ImageMagick syncs nothing.
work=$(mktemp -d "${TMPDIR:-/tmp}/pallarizer-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cli=$build/cli/pallarizer-cli
run=$build/bench/bench_run
floor=$build/bench/bench_floor
table=$out/whole.tsv
: >"$table"
{
  echo "storage	$(df -T "$work" | awk 'NR == 2 { print $2 " on " $1 }')"
  echo "date	$(date -u +%FT%TZ)"
  echo "cpus	$(nproc)"
  echo "load	$(cut -d' ' -f1-3 /proc/loadavg)"
  echo "reps	$reps"
} >"$out/context.tsv"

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

# job FIGURE SIDE KIND INPUT OUTPUT: runs the arrays ours, theirs (ImageMagick) and, when
# OUTPUT is not -, the fair floor: INPUT read, as many bytes written as our OUTPUT holds. One run of
# ours first (not counted) warms the page cache and gives the output's size; then REPS
# rounds of ours, theirs, floor. A job that fails is left out and the rest go on.
job() {
  local figure=$1 side=$2 kind=$3 input=$4 output=$5 i
  echo "bench: $figure, $side $kind" >&2
  "${ours[@]}" >/dev/null 2>"$work/stderr" || {
    cat "$work/stderr" >&2
    echo "bench: $figure failed: ${ours[*]}" >&2
    return 0
  }
  local size=0
  [[ $output == - ]] || size=$(stat -c %s "$output")
  for ((i = 0; i < reps; ++i)); do
    "$run" "$table" "$figure" "$side" "$kind" -- "${ours[@]}" || true
    if ((${#theirs[@]})); then
      "$run" "$table" "$figure (ImageMagick)" "$side" "$kind" -- "${theirs[@]}" || true
    fi
    if [[ $output != - ]]; then
      "$run" "$table" "$figure (floor)" "$side" "$kind" -- "$floor" "$input" \
        "$work/floor.out" "$size" || true
    fi
  done
  if [[ $output != - ]]; then
    printf '%s size\t%s\t%s\t0\t0\t%d\n' "$figure" "$side" "$kind" "$size" >>"$table"
  fi
}

sides=(4096 8192)
[[ $quick == 1 ]] && sides=(4096)
[[ -n ${SIDES:-} ]] && read -ra sides <<<"$SIDES"
for side in "${sides[@]}"; do
  for kind in noise bands; do
    p="$work/$side-$kind"
    "$build"/bench/make_picture "$side" "$kind" "$p.pgm" "$p.gray2"
    "$cli" encode "$p.pgm" "$p-rle.raw" --quiet
    "$cli" encode "$p.pgm" "$p-packed.raw" --quiet --layout packed
    # The inputs as users have them: 8-bit grey and RGB PNGs written by ImageMagick.
    convert "$p.pgm" -define png:color-type=0 -define png:bit-depth=8 "$p-grey.png"
    convert "$p.pgm" -define png:color-type=2 -define png:bit-depth=8 "$p-rgb.png"
    gray=(-size "${side}x$side" -depth 2 "gray:$p.gray2")
    layouts=(rle packed)
    [[ $kind == bands ]] && layouts=(rle)
    for layout in "${layouts[@]}"; do
      for format in pgm png; do
        ours=("$cli" decode "$p-$layout.raw" "$work/out.$format")
        theirs=(convert "${gray[@]}" -depth 2 "$work/im.$format")
        job "decode .$format" "$side" "$kind $layout" "$p-$layout.raw" "$work/out.$format"
      done
      # zlib's own time for the PNG of bands (noise is stored), at the level decode uses.
      if [[ $kind == bands ]]; then
        ours=("$build"/bench/bench_deflate "$side" 6 "$p.gray2" "$work/deflate.out")
        theirs=()
        job "decode .png (zlib alone)" "$side" "$kind $layout" - -
      fi
      printf 'png size (ImageMagick)\t%s\t%s\t0\t0\t%d\n' "$side" "$kind $layout" \
        "$(stat -c %s "$work/im.png")" >>"$table"
    done
    for input in grey.png rgb.png pgm; do
      [[ $input == pgm ]] && file=$p.pgm || file=$p-$input
      ours=("$cli" encode "$file" "$work/out.raw" --quiet)
      theirs=(convert "$file" -depth 2 "gray:$work/im.raw")
      job "encode .$input" "$side" "$kind" "$file" "$work/out.raw"
    done
    rm -f "$p"* "$work"/out.* "$work"/im.* "$work"/floor.*
  done
done

# A photograph as a JPEG, reduced to the four greys (Floyd-Steinberg on both sides).
if [[ $quick != 1 ]]; then
  convert -seed 1 -size 4096x4096 plasma:fractal -quality 90 "$work/photo.jpg"
  convert xc:'#000000' xc:'#535353' xc:'#A6A6A6' xc:'#F9F9F9' +append "$work/greys.png"
  ours=("$cli" encode "$work/photo.jpg" "$work/out.raw" --quiet --reduce)
  theirs=(convert "$work/photo.jpg" -colorspace gray -dither FloydSteinberg
    -remap "$work/greys.png" -depth 2 "gray:$work/im.raw")
  job "encode --reduce .jpg" 4096 photo "$work/photo.jpg" "$work/out.raw"
  rm -f "$work"/photo.jpg "$work"/out.* "$work"/im.*
fi

# Photographs past the panel's size to a panel (--resize), each run of ours alternated with
# Pillow's pipeline at full size, Pillow with draft (libjpeg's DCT scaling, in gamma space)
# and libjpeg's own decode of the file at full size (through Pillow): the floor of a result
# in linear light. Figures "to WxH" with "(Pillow)", "(Pillow draft)", "(libjpeg decode)".
reduce_job() {
  local figure=$1 side=$2 kind=$3 photo=$4 size=$5 i
  echo "bench: $figure, $kind" >&2
  local pillow=(/usr/bin/python3 bench/pillow_reduce.py)
  ours=("$cli" encode "$photo" "$work/out.raw" --quiet --reduce --resize "$size")
  "${ours[@]}" || return 0
  for ((i = 0; i < reps; ++i)); do
    "$run" "$table" "$figure" "$side" "$kind" -- "${ours[@]}" || true
    "$run" "$table" "$figure (Pillow)" "$side" "$kind" -- "${pillow[@]}" full "$photo" "$size" \
      "$work/pil.raw" || true
    "$run" "$table" "$figure (Pillow draft)" "$side" "$kind" -- "${pillow[@]}" draft "$photo" \
      "$size" "$work/pil.raw" || true
    "$run" "$table" "$figure (libjpeg decode)" "$side" "$kind" -- "${pillow[@]}" decode \
      "$photo" "$size" "$work/pil.raw" || true
  done
}
if [[ $quick != 1 ]]; then
  for photo in 9248x6936 12000x8400 4624x3468; do
    w=${photo%x*} h=${photo#*x}
    convert -seed 1 -size "$((w / 4))x$((h / 4))" plasma:fractal -resize "${photo}!" -quality 90 \
      "$work/photo.jpg"
    size=400x300
    [[ $photo == 4624x3468 ]] && size=1600x1200
    reduce_job "reduce .jpg to $size" "$w" "photo $photo" "$work/photo.jpg" "$size"
  done
  rm -f "$work"/photo.jpg "$work"/out.* "$work"/pil.raw
fi

# Start-up: one 64 x 64 picture each way.
small=$work/small
"$build"/bench/make_picture 64 bands "$small.pgm" "$small.gray2"
convert "$small.pgm" -define png:color-type=0 -define png:bit-depth=8 "$small.png"
"$cli" encode "$small.png" "$small.raw" --quiet
for format in png pgm; do
  ours=("$cli" encode "$small.$format" "$work/out.raw" --quiet)
  theirs=(convert "$small.$format" -depth 2 "gray:$work/im.raw")
  job "encode .$format" 64 bands "$small.$format" "$work/out.raw"
  ours=("$cli" decode "$small.raw" "$work/out.$format")
  theirs=(convert -size 64x64 -depth 2 "gray:$small.gray2" -depth 2 "$work/im.$format")
  job "decode .$format" 64 bands "$small.raw" "$work/out.$format"
done

# A batch of 400 small pictures against mogrify, then four 16 Mpx pictures on all cores
# against one core.
mkdir -p "$work/batch" "$work/batch-out" "$work/batch-im"
for ((i = 0; i < 400; ++i)); do cp "$small.png" "$work/batch/$i.png"; done
ours=("$cli" encode --quiet -o "$work/batch-out" "$work"/batch/*.png)
theirs=(mogrify -path "$work/batch-im" -format gray -depth 2 "$work"/batch/*.png)
job "batch encode of 400 .png" 64 bands - -
rm -rf "$work/batch" "$work/batch-out" "$work/batch-im"
mkdir -p "$work/four" "$work/four-out"
"$build"/bench/make_picture 4096 noise "$work/four.pgm"
for i in 1 2 3 4; do
  convert "$work/four.pgm" -define png:color-type=0 -define png:bit-depth=8 "$work/four/$i.png"
done
ours=("$cli" encode --quiet -o "$work/four-out" "$work"/four/*.png)
theirs=()
job "batch encode of four .png, all cores" 4096 noise - -
ours=(taskset -c 0 "$cli" encode --quiet -o "$work/four-out" "$work"/four/*.png)
job "batch encode of four .png, one core" 4096 noise - -
rm -rf "$work/four" "$work/four-out" "$work/four.pgm"

# A large, nearly empty PNG reduced with a side-by-side preview: the CPU it costs.
if [[ $quick != 1 ]]; then
  convert -size 8192x8192 xc:white -fill black -draw "circle 4096,4096 4096,1000" \
    -fill '#808080' -draw "rectangle 100,100 3000,3000" -depth 8 "$work/sparse.png"
  ours=("$cli" encode "$work/sparse.png" "$work/out.raw" --quiet --reduce --preview "$work/p.png"
    --preview-compare)
  theirs=()
  job "encode --reduce --preview-compare" 8192 sparse - -
  rm -f "$work"/sparse.png "$work"/out.* "$work"/p.png
fi

# The Python module in one process against a process per picture (Debian's python3, for
# which the module is built).
echo "bench: the Python module against pallarizer-cli processes" >&2
PYTHONPATH="$build/python" /usr/bin/python3 bench/python_bench.py "$cli" "$work/python" \
  >"$out/python.md"

python3 scripts/bench_report.py "$out" >build/bench.md
cat build/bench.md
