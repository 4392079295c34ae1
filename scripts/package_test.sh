#!/usr/bin/env bash
# CI's package stage: the README's commands for the Debian package, run as written on a
# copy of the checkout (scripts/package.sh, then apt-get install ./pallarizer_*.deb), lintian
# on it, then the installed package used as a user would: both programs, a conversion
# through the CLI and its Qt module, the Python module for /usr/bin/python3, the man page, and
# the C example built against the installed pallarizer.pc, run without LD_LIBRARY_PATH.
# The package is removed (purged: nothing of it left) at the end, whatever happened. Needs root (or sudo) for apt-get.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
if dpkg-query -W pallarizer >/dev/null 2>&1; then
  echo "package_test: the package pallarizer is installed already; purge it first" >&2
  exit 1
fi
work=$(mktemp -d)
as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
cleanup() {
  if dpkg-query -W pallarizer >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get purge -y -qq pallarizer >/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/checkout" "$work/home" "$work/bin"
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 tar -cf - --) | tar -xf - -C "$work/checkout"
# The README's sudo, where root has none.
if [[ $(id -u) -eq 0 ]] && ! command -v sudo >/dev/null; then
  printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
  chmod +x "$work/bin/sudo"
fi

commands=$(bash "$source/tests/readme_commands.sh" "$source/README.md" deb)
if ! (cd "$work/checkout" && PATH=$work/bin:$PATH DEBIAN_FRONTEND=noninteractive \
  bash -euo pipefail -c "$commands" </dev/null >"$work/install.log" 2>&1); then
  cat "$work/install.log"
  exit 1
fi
deb=$(ls "$work/checkout"/pallarizer_*.deb)
echo "package_test: installed $(basename "$deb")"
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
((${status:-0} == 0)) || { echo "package_test: lintian finds errors" >&2; exit 1; }

# Used from the system, as a user would, with nothing of the build around.
export HOME=$work/home
unset LD_LIBRARY_PATH PYTHONPATH
cd "$work"
[[ $(command -v pallarizer-cli) == /usr/bin/pallarizer-cli ]]
pallarizer-cli --version
pallarizer --version
pallarizer-cli test-pattern 16x8 pattern.raw
pallarizer-cli decode pattern.raw pattern.png  # the program alone
pallarizer-cli decode pattern.raw pattern.bmp  # through the Qt module in /usr/lib
pallarizer-cli encode pattern.bmp again.raw
cmp pattern.raw again.raw
/usr/bin/python3 -c 'import pallarizer, sys
raw = pallarizer.encode("pattern.png")
assert raw == open("pattern.raw", "rb").read(), "the module encodes other bytes"
assert pallarizer.__file__.startswith("/usr/lib/python3/dist-packages/"), pallarizer.__file__'
[[ $(man -w pallarizer-cli) == /usr/share/man/man1/pallarizer-cli.1.gz ]]
cc -std=c11 -Wall -Wextra -Werror -o example "$source/tests/c_api_example.c" \
  $(pkg-config --cflags --libs pallarizer)
library=$(ldd example | sed -n 's/^\s*libpallarizer\.so\.1 => \(\S*\) .*/\1/p')
[[ $(readlink -f "$library") == /usr/lib/$(gcc -print-multiarch)/libpallarizer.so.1.* ]] ||
  { echo "the example does not use the installed library: $library" >&2; exit 1; }
./example
cd /
cleanup
trap - EXIT
if dpkg-query -W pallarizer >/dev/null 2>&1 || [[ -e /usr/bin/pallarizer-cli ]]; then
  echo "package_test: the package is still there after apt-get purge" >&2
  exit 1
fi
echo "package_test: the package worked, and is gone again"
