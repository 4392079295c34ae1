#!/usr/bin/env bash
# The README's install commands, run as written on a copy of the checkout: cmake --install
# into a folder of one's own, from which the programs and a C program built with pkg-config
# start without LD_LIBRARY_PATH; and the places the README says ./run.sh and ./test.sh put
# the programs are where they are. (The pip block is python_install_test.sh's, the .deb's
# scripts/package_test.sh's.)
# Usage: readme_install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir "$HOME" "$work/checkout"
unset LD_LIBRARY_PATH

# A copy of the checkout as a clone would have it, with this build as its build/.
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 tar -cf - --) | tar -xf - -C "$work/checkout"
ln -s "$build" "$work/checkout/build"
cp "$source/tests/c_api_example.c" "$work/checkout/prog.c"

commands=$(bash "$source/tests/readme_commands.sh" "$source/README.md" prefix "$work/install")
(cd "$work/checkout" && bash -euo pipefail -c "$commands")
test -x "$work/install/bin/pallarizer-cli"
(cd "$work" && install/bin/pallarizer-cli test-pattern 8x4 p.raw &&
  install/bin/pallarizer-cli decode p.raw p.bmp && install/bin/pallarizer-cli encode p.bmp q.raw &&
  cmp p.raw q.raw)

# Where the README says the build puts the programs, the module and the page.
for path in $(grep -o '`build/[a-z/-]*`' "$source/README.md" | tr -d '`' | sort -u); do
  test -e "$build/${path#build/}" || { echo "README names $path, which the build lacks" >&2; exit 1; }
done
for program in ui/pallarizer cli/pallarizer-cli; do
  grep -q "\`build/$program\`" "$source/README.md" || { echo "README does not name build/$program" >&2; exit 1; }
done
