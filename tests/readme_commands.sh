#!/usr/bin/env bash
# Prints the commands of one of the README's install blocks (the ```sh block after the line
# "<!-- install: NAME -->"), with the placeholder folder DIR replaced by a real one, so that
# the tests run what a reader types.
# Usage: readme_commands.sh README NAME [DIR]
set -euo pipefail
readme=$1 name=$2 dir=${3:-DIR}
commands=$(awk -v mark="<!-- install: $name -->" '
  $0 == mark { found = 1; next }
  found && /^```sh$/ { inside = 1; next }
  inside && /^```$/ { exit }
  inside { print }
' "$readme")
[[ -n $commands ]] || { echo "$readme has no install block \"$name\"" >&2; exit 1; }
printf '%s\n' "${commands//DIR/$dir}"
