#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The program holds none of the faults and hooks that the tests put at the
# file layer's seam: no symbol speaks of a fault (but for "default" and the
# sanitizers' own runtime) or of a hook of the tests. The seam itself is there, which shows that the program's
# symbols were read at all.
# Usage: no_test_code_test.sh PROGRAM
set -eu
program=$1
name=$(basename "$program")
symbols=$(nm -C "$program") || {
    echo "$name: nm could not read the symbols" >&2
    exit 1
}
test_code=$(printf '%s\n' "$symbols" | grep -vE '__(sanitizer|asan|ubsan|lsan|interception)' |
    sed 's/[Dd]efault//g' |
    grep -iE 'fault|FileFaults|set_race_hook|keep_written_files' || true)
if [ -n "$test_code" ]; then
    echo "$name: test code in the program:" >&2
    printf '%s\n' "$test_code" >&2
    exit 1
fi
if ! printf '%s\n' "$symbols" | grep -q 'platform::FileSeam::'; then
    echo "$name: no symbol of the file layer's seam: stripped?" >&2
    exit 1
fi
echo "$name: no test code"
