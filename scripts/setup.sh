#!/usr/bin/env bash
# Installs what building, running, testing and fuzzing Pallarizer needs, then configures
# and builds. Quiet and quick when everything is already there.
#
#   scripts/setup.sh              packages, then the build in ./build
#   scripts/setup.sh --sanitize   packages, then the build in ./build-sanitize, every
#                                 target with AddressSanitizer and UBSan
#   scripts/setup.sh --packages   packages only
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
case $mode in
  "" | --sanitize | --packages) ;;
  *)
    echo "usage: scripts/setup.sh [--sanitize | --packages]" >&2
    exit 2
    ;;
esac

packages=(
  cmake ninja-build g++ gcc pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libpng-dev qt6-image-formats-plugins libcli11-dev
  libqt6svg6 libx11-dev libxfixes-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth xclip x11-utils xdotool imagemagick fonts-dejavu-core man-db time
  python3 dbus-daemon dbus-bin at-spi2-core python3-pyatspi
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[[ $mode == --packages ]] && exit 0

build=build
options=()
if [[ $mode == --sanitize ]]; then
  build=build-sanitize
  options=(-DPALLARIZER_SANITIZE=ON)
fi

build_type=${BUILD_TYPE:-RelWithDebInfo}
werror=${PALLARIZER_WERROR:-ON}
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DPALLARIZER_WERROR="$werror" \
    "${options[@]}" >/dev/null
fi
if ! log=$(cmake --build "$build" --parallel "$(nproc)" 2>&1); then
  printf '%s\n' "$log"
  exit 1
fi
