#!/usr/bin/env bash
# CI's arm64 stage: the project cross-built for arm64 (core, CLI with its Qt module, window,
# Python module, tests) into build-arm64, the core's and the library's suites run under
# qemu-aarch64 (not the suites that start programs: the machine hands an arm64 program it
# is asked to start to no emulator), and a table of conversions whose
# bytes must equal the amd64 build's (build/, made by scripts/setup.sh test): decode, encode
# in both layouts, --reduce with each dither, export in several layouts; then the arm64
# Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh arm64
scripts/setup.sh test >/dev/null
amd64=$PWD/build/cli/pallarizer-cli
arm64=$PWD/build-arm64/cli/pallarizer-cli
export QEMU_LD_PREFIX=/usr/aarch64-linux-gnu
for built in "$arm64" build-arm64/ui/pallarizer build-arm64/lib/pallarizer/pallarizer-cli-qt.so \
  build-arm64/python/pallarizer/_core.cpython-*-aarch64-linux-gnu.so; do
  [[ $(file -bL "$built") == *"ARM aarch64"* ]] || { echo "arm64_test: $built is not arm64's" >&2; exit 1; }
done
# No vector kernels of arm64's own: the plain loops, and --version --verbose says so.
version=$(qemu-aarch64 "$arm64" --version --verbose)
echo "$version"
[[ $version == *"pixels=plain runs=plain"* ]] ||
  { echo "arm64_test: not the plain kernels" >&2; exit 1; }
# The core's and the library's suites, run by ctest through the build's emulator.
(cd build-arm64 && ctest -L emulated --output-on-failure --parallel "$(nproc)")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir "$HOME" "$work/amd64" "$work/arm64"
# Pictures: a photograph-like one of smooth waves, large enough that a multiply-add
# rounded once instead of twice tips some pixel to another grey; and one of four colours.
/usr/bin/python3 - "$work" <<'PY'
import math, sys
from PIL import Image
w, h = 400, 300
photo = Image.new("RGB", (w, h))
photo.putdata([(int(127.5 + 127.5 * math.sin(x / 23 + y / 41)), 255 * x // w,
                int(127.5 + 127.5 * math.cos(x * y / 2900))) for y in range(h) for x in range(w)])
photo.save(sys.argv[1] + "/photo.png")
w, h = 97, 61
four = Image.new("RGB", (w, h))
colours = [(10, 20, 30), (200, 10, 10), (90, 160, 90), (250, 250, 240)]
four.putdata([colours[(x // 7 + y // 5) % 4] for y in range(h) for x in range(w)])
four.save(sys.argv[1] + "/four.png")
PY
"$amd64" encode "$work/four.png" "$work/four.raw" -q
"$amd64" encode "$work/photo.png" "$work/photo.raw" -q --reduce --resize 200x120

# name, then the command's arguments, with IN/ for the inputs and OUT for the output
cases=(
  "decode-png|decode IN/four.raw OUT.png"
  "decode-pgm|decode IN/photo.raw OUT.pgm"
  "decode-bmp-through-qt|decode IN/photo.raw OUT.bmp"
  "encode-rle|encode IN/four.png OUT.raw --layout rle"
  "encode-packed|encode IN/four.png OUT.raw --layout packed"
  "test-pattern|test-pattern 37x19 OUT.raw"
  "reduce-lanczos-gamma-sharpen|encode IN/photo.png OUT.raw --reduce --resize 50x30 --gamma 1.3 --sharpen 0.6 --contrast 0.2"
  "reduce-mitchell-cover|encode IN/photo.png OUT.raw --reduce --resize 40x40 --fit cover --filter mitchell"
  "reduce-rotate-invert-levels|encode IN/photo.png OUT.raw --reduce --rotate 90 --invert --auto-levels --panel-greys 000000,4A4A4A,9C9C9C,F0F0F0"
  "export-c|export IN/photo.raw --to c -o OUT.h"
  "export-planes-columns|export IN/photo.raw --to bin --pack planes --scan columns --origin bottom-right -o OUT.bin"
  "export-lsb-codes|export IN/photo.raw --to micropython --pixel-order lsb-first --codes 3,1,2,0 -o OUT.py"
  "export-lvgl9|export IN/photo.raw --to lvgl9-bin -o OUT.bin"
  "export-png-palette|export IN/four.raw --to png-palette -o OUT.png"
  "export-c-header|export-c IN/four.raw -o OUT.h"
)
for dither in floyd-steinberg jarvis-judice-ninke stucki burkes sierra sierra-2 sierra-lite \
  atkinson bayer:2 bayer:4 bayer:8 bayer:16 blue-noise none; do
  cases+=("reduce-$dither|encode IN/photo.png OUT.raw --reduce --resize 296x128 --dither $dither")
  cases+=("reduce-$dither-plain|encode IN/photo.png OUT.raw --reduce --dither $dither --strength 0.8 --no-serpentine")
done

failed=0
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  read -ra args <<<"${entry#*|}"
  for arch in amd64 arm64; do
    run=("$amd64")
    [[ $arch == arm64 ]] && run=(qemu-aarch64 "$arm64")
    out=$work/$arch/$name
    command=()
    for a in "${args[@]}"; do
      a=${a//IN\//$work/}
      command+=("${a/#OUT/$out}")
    done
    "${run[@]}" "${command[@]}" >/dev/null 2>"$out.err" || true
  done
  amd_files=$(cd "$work/amd64" && ls "$name".* | grep -v '\.err$' || true)
  if [[ -z $amd_files ]]; then
    echo "arm64_test: $name: amd64 wrote nothing: $(cat "$work/amd64/$name.err")" >&2
    failed=1
    continue
  fi
  for f in $amd_files; do
    if ! cmp -s "$work/amd64/$f" "$work/arm64/$f"; then
      echo "arm64_test: $name: arm64 gives other bytes than amd64 ($f)" >&2
      failed=1
    fi
  done
done
echo "arm64_test: ${#cases[@]} conversions compared"

# The arm64 package: lintian, then its programs run from the unpacked package (installing
# it here would bring arm64's Python in place of the machine's), the CLI finding its Qt
# module beside it.
deb=$(scripts/package.sh --arch arm64 "$work" | tail -1)
[[ $(dpkg-deb -f "$deb" Architecture) == arm64 ]]
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log"
  exit 1
}
dpkg-deb -x "$deb" "$work/root"
qemu-aarch64 "$work/root/usr/bin/pallarizer-cli" decode "$work/photo.raw" "$work/package.bmp"
cmp "$work/package.bmp" "$work/amd64/decode-bmp-through-qt.bmp" || failed=1
echo "arm64_test: $(basename "$deb") built and its CLI run"
exit "$failed"
