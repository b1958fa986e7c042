#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# --help and --version answer on standard output with status 0 while standard
# input is not a terminal (so the terminal is never touched), wherever they
# stand among the names; after "--" they are names, the program's own, which
# here means the refusal to run without a terminal.
# Usage: info_options_test.sh PROGRAM VERSION
set -eu
program=$1
version=$2
name=$(basename "$program")
work=$(mktemp -d -t klento-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "$name: $*" >&2
    exit 1
}

"$program" --help </dev/null >"$work/out" 2>"$work/err" || fail "--help exited with $?"
[ ! -s "$work/err" ] || fail "--help wrote to standard error: $(cat "$work/err")"
head -n 1 "$work/out" | grep -q "^Usage: $name" || fail "--help does not begin with a usage line"
grep -q 'Esc' "$work/out" || fail "--help does not name the keys"
grep -q '/share/klento' "$work/out" || fail "--help does not say where the documents are"
if LC_ALL=C grep -q "$(printf '\033')" "$work/out"; then fail "--help wrote terminal controls"; fi
[ "$(wc -L <"$work/out")" -le 80 ] || fail "--help has lines wider than 80 columns"

"$program" --version </dev/null >"$work/out" 2>"$work/err" || fail "--version exited with $?"
[ "$(head -n 1 "$work/out")" = "$name $version" ] || fail "--version printed '$(cat "$work/out")'"
[ ! -s "$work/err" ] || fail "--version wrote to standard error"

"$program" more --help </dev/null >"$work/out" 2>"$work/err" || fail "'more --help' exited with $?"
head -n 1 "$work/out" | grep -q "^Usage: $name" || fail "'more --help' did not answer with the usage"

if "$program" -- --help </dev/null >"$work/out" 2>"$work/err"; then
    fail "'-- --help' was taken as --help"
fi
grep -q 'terminal' "$work/err" || fail "'-- --help' did not reach the terminal check"
[ ! -s "$work/out" ] || fail "'-- --help' printed the usage"
echo "$name: --help and --version answered"
