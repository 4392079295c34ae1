#!/usr/bin/env bash
# cmake --install puts the C library, its header and pallarizer.pc in place; a C program
# built with cc and pkg-config against them, with the shared library and statically, runs
# (without LD_LIBRARY_PATH) and finds every answer right, and no Qt library comes anywhere near it.
# Usage: c_api_test.sh BUILD_DIR EXAMPLE.c
set -euo pipefail
build=$1
example=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

pc=$(find "$prefix" -name pallarizer.pc)
[[ -n $pc ]] || { echo "pallarizer.pc is not installed" >&2; exit 1; }
export PKG_CONFIG_PATH=${pc%/*}
libdir=$(pkg-config --variable=libdir pallarizer)
test -f "$libdir/libpallarizer.a"
test -f "$prefix/include/pallarizer.h"

no_qt() {  # what, text
  if grep -Eq '(-l|lib)Qt' <<<"$2"; then
    printf '%s names Qt:\n%s\n' "$1" "$2" >&2
    exit 1
  fi
}
no_qt "pkg-config --libs" "$(pkg-config --libs pallarizer)"
no_qt "pkg-config --libs --static" "$(pkg-config --libs --static pallarizer)"

# The shared library: the program needs it, and nothing of Qt.
# shellcheck disable=SC2046  # pkg-config's words are separate arguments
cc -std=c11 -Wall -Wextra -Werror -o "$prefix/example" "$example" \
  $(pkg-config --cflags --libs pallarizer)
needed=$(readelf -d "$prefix/example" | grep NEEDED)
grep -q 'libpallarizer\.so' <<<"$needed" || { echo "not linked to libpallarizer.so" >&2; exit 1; }
no_qt "readelf -d example" "$needed"
# It finds the installed library by itself, without LD_LIBRARY_PATH (pkg-config's rpath).
libraries=$(env -u LD_LIBRARY_PATH ldd "$prefix/example")
grep -q "libpallarizer\.so.* => $libdir/" <<<"$libraries" || {
  printf 'libpallarizer.so is not the installed one:\n%s\n' "$libraries" >&2
  exit 1
}
no_qt "ldd example" "$libraries"
env -u LD_LIBRARY_PATH "$prefix/example"

# The static library, with what pkg-config --static adds: no shared library at all.
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror -static -o "$prefix/example-static" "$example" \
  $(pkg-config --cflags --libs --static pallarizer)
if readelf -d "$prefix/example-static" | grep -q NEEDED; then
  echo "the static program needs shared libraries:" >&2
  readelf -d "$prefix/example-static" >&2
  exit 1
fi
"$prefix/example-static"
