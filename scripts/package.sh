#!/usr/bin/env bash
# Builds the Debian package pallarizer_VERSION_ARCH.deb (both programs, the CLI's Qt
# module, the desktop entry and icon, the man page, the C library with its header and
# pallarizer.pc, the Python module for Debian's python3) and prints its path.
#
#   scripts/package.sh [OUTDIR]    into OUTDIR (default: the build folder, build-deb)
#
# Built as the tests build (RelWithDebInfo), stripped by cpack.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package
build=build-deb
out=${1:-$build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DPALLARIZER_DEB=ON -DPALLARIZER_TESTS=OFF -DPALLARIZER_BENCH=OFF \
  -DPALLARIZER_WERROR="${PALLARIZER_WERROR:-ON}" -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
if ! log=$(cmake --build "$build" --parallel "$(nproc)" 2>&1); then
  printf '%s\n' "$log"
  exit 1
fi
rm -f "$build"/pallarizer_*.deb
if ! log=$(cd "$build" && cpack -G DEB 2>&1); then
  printf '%s\n' "$log"
  exit 1
fi
mkdir -p "$out"
deb=$(cd "$build" && ls pallarizer_*.deb)
[[ $out -ef $build ]] || cp "$build/$deb" "$out/"
echo "$out/$deb"
