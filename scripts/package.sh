#!/usr/bin/env bash
# Builds the Debian package pallarizer_VERSION_ARCH.deb (both programs, the CLI's Qt
# module, the desktop entry and icon, the man page, the C library with its header and
# pallarizer.pc, the Python module for Debian's python3) and prints its path.
#
#   scripts/package.sh [--arch arm64] [OUTDIR]
#       into OUTDIR (default: the build folder, build-deb or build-deb-arm64); --arch arm64
#       cross-builds the arm64 package (cmake/aarch64-linux-gnu.cmake)
#
# Built as the tests build (RelWithDebInfo), stripped by cpack.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-deb
purpose=package
cross=()
if [[ ${1:-} == --arch ]]; then
  [[ ${2:-} == arm64 ]] || { echo "package.sh: --arch arm64 is the one cross build" >&2; exit 2; }
  build=build-deb-arm64
  # Debian's multiarch library folder, which CMake gives only a native build.
  cross=(-DPALLARIZER_DEB_ARCHITECTURE=arm64 -DCMAKE_INSTALL_LIBDIR=lib/aarch64-linux-gnu)
  # Read at the first configure only (CMake warns of it later).
  [[ -f $build/CMakeCache.txt ]] || cross+=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake)
  # dpkg-shlibdeps reads the arm64 programs with arm64's objdump and libraries.
  export DEB_HOST_ARCH=arm64
  purpose=package-arm64
  shift 2
fi
scripts/setup.sh "$purpose"
out=${1:-$build}
cmake -S . -B "$build" -G Ninja "${cross[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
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
