#!/usr/bin/env bash
# cmake --install puts both programs and the man page in place, and man finds the page;
# the installed pallarizer-cli finds its Qt module for the pictures only Qt writes.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/pallarizer-cli"
test -x "$prefix/bin/pallarizer"
page=$(MANPATH="$prefix/share/man" man -w pallarizer-cli)
[[ "$page" == "$prefix/share/man/man1/pallarizer-cli.1" ]]
text=$(MANPATH="$prefix/share/man" MANPAGER=cat MANWIDTH=80 man pallarizer-cli 2>&1)
for section in NAME SYNOPSIS COMMANDS OPTIONS "EXIT STATUS" EXAMPLES; do
  grep -q "^$section" <<<"$text" || { echo "man page lacks $section" >&2; exit 1; }
done
cd "$prefix"
"$prefix/bin/pallarizer-cli" test-pattern 8x4 pattern.raw
"$prefix/bin/pallarizer-cli" decode pattern.raw pattern.png  # without Qt
"$prefix/bin/pallarizer-cli" decode pattern.raw pattern.bmp  # through the module
"$prefix/bin/pallarizer-cli" encode pattern.bmp again.raw
cmp pattern.raw again.raw
