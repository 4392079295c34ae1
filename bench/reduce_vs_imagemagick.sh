#!/usr/bin/env bash
# Reduction of a 16-megapixel photo-like picture to the four greys with Floyd-Steinberg
# dithering: pallarizer-cli against ImageMagick's nearest equivalent, whole processes
# (reading the PNG, reducing, writing), timed alternately in the same run. Prints a
# markdown table with the medians and their ratio, and writes it to OUT.
#
#   bench/reduce_vs_imagemagick.sh [PALLARIZER_CLI] [WORK_DIR] [OUT]
#
# RUNS (default 3) sets how many times each side runs. Build pallarizer-cli in Release
# for figures that mean something.
set -euo pipefail
cd "$(dirname "$0")/.."

cli=${1:-build/cli/pallarizer-cli}
work=${2:-build/bench/reduce}
out=${3:-build/bench/reduce.md}
runs=${RUNS:-3}
mkdir -p "$work" "$(dirname "$out")"

# Smooth shapes with fine grain, like a photo; made once and kept.
photo=$work/photo-4096x4096.png
if [[ ! -f $photo ]]; then
  convert -seed 1 -size 4096x4096 plasma:fractal -depth 8 "$photo.tmp.png"
  mv "$photo.tmp.png" "$photo"
fi
greys=$work/four-greys.png
convert xc:'#000000' xc:'#535353' xc:'#A6A6A6' xc:'#F9F9F9' +append "$greys"

# Wall seconds and peak KiB of one run, as "SECONDS KIB".
measure() {
  local report=$work/time.txt
  /usr/bin/time -f '%e %M' -o "$report" "$@" >/dev/null
  cat "$report"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ours=() theirs=() ours_mem=() theirs_mem=()
for ((i = 0; i < runs; i++)); do
  read -r s m < <(measure "$cli" encode "$photo" "$work/out.raw" --reduce --dither floyd-steinberg)
  ours+=("$s") ours_mem+=("$m")
  read -r s m < <(measure convert "$photo" -colorspace gray -dither FloydSteinberg -remap "$greys" \
    "$work/imagemagick.png")
  theirs+=("$s") theirs_mem+=("$m")
done

t_ours=$(printf '%s\n' "${ours[@]}" | median)
t_theirs=$(printf '%s\n' "${theirs[@]}" | median)
m_ours=$(printf '%s\n' "${ours_mem[@]}" | median)
m_theirs=$(printf '%s\n' "${theirs_mem[@]}" | median)
ratio=$(awk -v a="$t_theirs" -v b="$t_ours" 'BEGIN { printf "%.1f", a / b }')

{
  echo "| 16 Mpx photo to four greys, Floyd-Steinberg (median of $runs) | wall s | peak MiB |"
  echo "| --- | ---: | ---: |"
  echo "| pallarizer-cli encode --reduce --dither floyd-steinberg | $t_ours | $((m_ours / 1024)) |"
  echo "| convert -colorspace gray -dither FloydSteinberg -remap four-greys.png | $t_theirs | $((m_theirs / 1024)) |"
  echo "| ImageMagick time / pallarizer-cli time (target: at least 3) | $ratio | |"
} | tee "$out"
