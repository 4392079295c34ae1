#!/usr/bin/env bash
# scripts/setup.sh installs exactly the packages that are not there for the machine's own
# architecture (or as "all"), and asks apt-get nothing when all are: the same package of
# another architecture beside it (a cross build's libpng-dev:arm64) neither counts for it
# nor makes it look missing. dpkg, dpkg-query, apt-get and sudo are stand-ins that answer
# from a table and write down what they were asked.
# Usage: setup_packages_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
export HOME=$work/home STUB_TABLE=$work/table STUB_LOG=$work/apt-get.log
mkdir "$HOME"

cat >"$work/bin/dpkg" <<'STUB'
#!/bin/sh
[ "$1" = --print-architecture ] && { echo amd64; exit 0; }
exit 1
STUB
# Answers from the table as dpkg-query -W -f=FORMAT does, one FORMAT per architecture
# installed (${Status}, ${Architecture} and \n in it); a package not in the table is
# installed for amd64.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/bash
format='${Status}'
for arg; do [[ $arg == -f=* ]] && format=${arg#-f=}; name=$arg; done
name=${name%%:*}
lines=$(grep "^$name " "$STUB_TABLE") || lines="$name install ok installed amd64"
[[ $lines == absent ]] && exit 1
while read -r _ want ok state arch; do
  out=${format//'${Status}'/"$want $ok $state"}
  out=${out//'${Architecture}'/$arch}
  printf '%b' "$out"
done <<<"$lines"
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$STUB_LOG"
STUB
printf '#!/bin/sh\nwhile [ "$1" = env ] || [ "${1#*=}" != "$1" ]; do shift; done\nexec "$@"\n' \
  >"$work/bin/sudo"
chmod +x "$work/bin/"*

# The fuzz purpose installs its packages and stops before building.
run_setup() {
  rm -f "$STUB_LOG"
  PATH=$work/bin:$PATH bash "$source/scripts/setup.sh" fuzz >/dev/null
}

# package, status and architecture lines (several for one package: one per architecture)
cat >"$STUB_TABLE" <<'TABLE'
libpng-dev install ok installed amd64
libpng-dev install ok installed arm64
libjpeg-dev install ok installed arm64
libtiff-dev deinstall ok config-files amd64
qt6-base-dev install ok installed amd64
qt6-base-dev deinstall ok config-files arm64
nlohmann-json3-dev install ok installed all
libcli11-dev install ok installed all
libcli11-dev install ok installed arm64
clang absent
TABLE
run_setup
asked=$(grep '^install' "$STUB_LOG" | tr ' ' '\n' | grep -v '^-' | grep -vx install | sort | tr '\n' ' ')
[[ $asked == "clang libjpeg-dev libtiff-dev " ]] || {
  echo "setup.sh asked apt-get to install: $asked (expected: clang libjpeg-dev libtiff-dev)" >&2
  exit 1
}

# Everything there, with arm64 packages beside the amd64 ones: apt-get is not run at all.
cat >"$STUB_TABLE" <<'TABLE'
libpng-dev install ok installed amd64
libpng-dev install ok installed arm64
libjpeg-dev install ok installed amd64
libjpeg-dev install ok installed arm64
TABLE
run_setup
if [[ -e $STUB_LOG ]]; then
  echo "setup.sh ran apt-get with every package installed:" >&2
  cat "$STUB_LOG" >&2
  exit 1
fi
