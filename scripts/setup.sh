#!/usr/bin/env bash
# Installs what one purpose needs (Debian packages), then configures and builds. Quiet and
# quick when everything is already there. Linux (Debian) only.
#
#   scripts/setup.sh run         building and running the programs: the build in ./build
#   scripts/setup.sh test        the same and the tests' tools: the build in ./build, the
#                                page (web/build.sh) in ./build/web/site
#   scripts/setup.sh sanitize    as test, every target with AddressSanitizer and UBSan,
#                                in ./build-sanitize
#   scripts/setup.sh fuzz        packages for ./fuzz.sh (which builds for itself)
#   scripts/setup.sh bench       packages for ./bench.sh (which builds for itself)
#   scripts/setup.sh package     packages for scripts/package.sh and its test
#   scripts/setup.sh package-arm64  and for scripts/package.sh --arch arm64
#   scripts/setup.sh arm64       the arm64 cross build (cmake/aarch64-linux-gnu.cmake) in
#                                ./build-arm64, run under qemu-aarch64
#
# BUILD_TYPE (default RelWithDebInfo) and PALLARIZER_WERROR (default ON) are passed at every
# configure, so a build folder always has the options its purpose asks for.
set -euo pipefail
cd "$(dirname "$0")/.."

purpose=${1:-}
build_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libpng-dev qt6-image-formats-plugins libqt6svg6
  libcli11-dev nlohmann-json3-dev libtiff-dev libjpeg-dev
)
test_packages=(
  libgtest-dev libbenchmark-dev libx11-dev
  xvfb xauth xclip x11-utils xdotool imagemagick fonts-dejavu-core man-db time python3 strace
  python3-pil libxfixes-dev dbus-daemon dbus-bin at-spi2-core python3-pyatspi
  python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-dask
  python3-distributed python3-pip python3-setuptools python3-mypy
)
# The Debian package: the Python module in it, dpkg-shlibdeps and lintian; and what the
# package depends on or recommends beyond the build's libraries, so that installing it asks
# apt-get for nothing more.
package_packages=(
  python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pil dpkg-dev lintian man-db
)
# The arm64 cross build: Debian's cross compiler and the :arm64 libraries beside the
# machine's own. libpython3-dev:arm64, not python3-dev:arm64, which would replace the
# machine's Python; pybind11's headers are the machine's.
arm64_packages=(
  crossbuild-essential-arm64 qemu-user file pybind11-dev python3-dev
  libpng-dev:arm64 libjpeg-dev:arm64 libtiff-dev:arm64 qt6-base-dev:arm64 libgl-dev:arm64
  libpython3-dev:arm64 libx11-dev:arm64 libxfixes-dev:arm64 zlib1g-dev:arm64 libgtest-dev:arm64
)
# The page: the core library in WebAssembly, and a browser to test it in.
# Chromium recommends Mesa and a font set, which a headless run needs too; unzip reads
# the page's zip of many pictures on its own.
web_packages=(emscripten nodejs chromium libgl1-mesa-dri fonts-liberation unzip)
case $purpose in
  run) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}" "${web_packages[@]}") ;;
  sanitize) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  fuzz) packages=("${build_packages[@]}" clang libclang-rt-dev) ;;
  bench) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  package) packages=("${build_packages[@]}" "${package_packages[@]}") ;;
  arm64) packages=("${build_packages[@]}" "${arm64_packages[@]}") ;;
  package-arm64)
    packages=("${build_packages[@]}" "${package_packages[@]}" "${arm64_packages[@]}")
    ;;
  *)
    echo "usage: scripts/setup.sh run|test|sanitize|fuzz|bench|package|package-arm64|arm64" >&2
    exit 2
    ;;
esac

# A package counts as there when installed for the architecture it is asked for: the
# machine's own unless the name says (libpng-dev:arm64), or "all". With the same package of
# another architecture beside it (as a cross build needs), dpkg-query prints one line each.
native=$(dpkg --print-architecture)
installed() { # package[:arch]
  local name=${1%%:*} arch=$native
  [[ $1 == *:* ]] && arch=${1#*:}
  local lines
  lines=$(dpkg-query -W -f='${Status} ${Architecture}\n' "$name" 2>/dev/null) || return 1
  grep -qxE "install ok installed ($arch|all)" <<<"$lines"
}
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

if [[ $purpose == *arm64 ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  [[ $(id -u) -eq 0 ]] && dpkg --add-architecture arm64 || sudo dpkg --add-architecture arm64
fi
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

case $purpose in
  fuzz | bench | package | package-arm64) exit 0 ;;
esac

build=build
options=(-DPALLARIZER_SANITIZE=OFF)
case $purpose in
  arm64)
    build=build-arm64
    # The tests too: scripts/arm64_test.sh runs the core's and the library's under qemu.
    options+=(-DPALLARIZER_TESTS=ON -DPALLARIZER_BENCH=OFF)
    # Read at the first configure only (CMake warns of it later).
    [[ -f $build/CMakeCache.txt ]] || options+=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake)
    ;;
  run) options+=(-DPALLARIZER_TESTS=OFF -DPALLARIZER_BENCH=OFF) ;;
  test) options+=(-DPALLARIZER_TESTS=ON -DPALLARIZER_BENCH=ON) ;;
  sanitize)
    build=build-sanitize
    options=(-DPALLARIZER_SANITIZE=ON -DPALLARIZER_TESTS=ON -DPALLARIZER_BENCH=OFF)
    ;;
esac

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DPALLARIZER_WERROR="${PALLARIZER_WERROR:-ON}" "${options[@]}" >/dev/null
if ! log=$(cmake --build "$build" --parallel "$(nproc)" 2>&1); then
  printf '%s\n' "$log"
  exit 1
fi

if [[ $purpose == test ]]; then
  web/build.sh "$build/web"
  # The tests' npm packages, as pinned in their lock files: the browser driver (Chromium is
  # Debian's) and MicroPython, whose framebuf draws the exported modules.
  for folder in web/test tests/micropython; do
    lock=$folder/package-lock.json
    if ! cmp -s "$lock" "$folder/node_modules/.installed-from-lock" 2>/dev/null; then
      (cd "$folder" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error \
        >/dev/null && cp package-lock.json node_modules/.installed-from-lock)
    fi
  done
fi
