#!/usr/bin/env bash
# cmake --install puts the pallarizer package where Debian's python3 looks under the
# install prefix, and the README's pip command builds and installs it offline from a copy
# of the sources (pip builds in the source folder, which the tests leave alone).
# Usage: python_install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home TMPDIR=$work/tmp PYTHONDONTWRITEBYTECODE=1 PYTHONNOUSERSITE=1
mkdir "$HOME" "$TMPDIR"
python=/usr/bin/python3
check='import numpy, pallarizer as pz
raw = pz.encode(numpy.array([[0, 83], [166, 249]], numpy.uint8), palette="levels")
assert (pz.decode(raw) == [[0, 83], [166, 249]]).all()
print(pz.__file__)'

# cmake --install into a staging folder: the package lands under the prefix where the
# same python3 looks for it once installed for real.
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
dir=$(sed -n 's/^PALLARIZER_PYTHON_INSTALL_DIR:STRING=//p' "$build/CMakeCache.txt")
DESTDIR=$work/stage cmake --install "$build" >/dev/null
test -f "$work/stage$prefix/$dir/pallarizer/__init__.py"
test -f "$work/stage$prefix/$dir/pallarizer/_core.pyi"
"$python" -c "import sys; sys.exit('$prefix/$dir' not in sys.path)" ||
  { echo "$python does not look in $prefix/$dir" >&2; exit 1; }
found=$(PYTHONPATH="$work/stage$prefix/$dir" "$python" -c "$check")
[[ $found == "$work/stage$prefix/$dir/pallarizer/__init__.py" ]]

# pip, offline, with Debian's setuptools and pybind11: the README's commands as written,
# in a copy of the sources, with no index to reach.
mkdir "$work/src"
cp -r "$source/python" "$source/core" "$source/pictures" "$source/platform" "$source/CMakeLists.txt" \
  "$work/src/"
rm -rf "$work/src/python/build" "$work/src/python/"*.egg-info
commands=$(bash "$source/tests/readme_commands.sh" "$source/README.md" pip "$work/site")
(cd "$work/src" && PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_QUIET=1 \
  PALLARIZER_BUILD_JOBS=2 bash -euo pipefail -c "$commands" 2>&1) |
  grep -v "Running pip as the 'root' user" || true
found=$(cd "$work" && PYTHONPATH="$work/site" "$python" -c "$check")
[[ $found == "$work/site/pallarizer/__init__.py" ]]
