#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The licence check in a small git work tree: a new source file without the
# line fails it, even untracked; the files of a build tree that no ignore
# rule names (a folder with a CMakeCache.txt, such as out/) are the build's
# and pass.
# Usage: spdx_test.sh SPDX
set -eu
spdx=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
git init -q .
printf '// SPDX-License-Identifier: GPL-3.0-or-later\nint a;\n' >a.cpp
git add a.cpp
mkdir -p build_here/sub
: >build_here/CMakeCache.txt
printf 'set(x 1)\n' >build_here/sub/cmake_install.cmake
printf 'int generated;\n' >build_here/sub/generated.cpp

failures=0
if ! "$spdx" check "$work" 2>"$work/err"; then
    echo "a build tree's own files fail the check: $(cat "$work/err")" >&2
    failures=$((failures + 1))
fi
printf 'int b;\n' >new.cpp
if "$spdx" check "$work" 2>"$work/err"; then
    echo "a new file without the line passes the check" >&2
    failures=$((failures + 1))
elif [ "$(cat "$work/err")" != "new.cpp: no 'SPDX-License-Identifier: GPL-3.0-or-later' line at its top" ]; then
    echo "the check names other files than new.cpp: $(cat "$work/err")" >&2
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || exit 1
echo "spdx check: new files caught, build trees left to the build"
