#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders each man page given (plain or gzip-compressed) and fails on any
# warning of groff or man. Exits 77 (skipped) where groff is not installed.
set -eu
command -v groff >/dev/null || { echo "groff is not installed" >&2; exit 77; }

page_source() {
    case $1 in
        *.gz) gzip -dc "$1" ;;
        *) cat "$1" ;;
    esac
}

status=0
for page in "$@"; do
    warnings=$(page_source "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
    if command -v man >/dev/null; then
        warnings="$warnings$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l -Tutf8 "$page" 2>&1 >/dev/null)"
    fi
    if [ -n "$warnings" ]; then
        printf '%s:\n%s\n' "$page" "$warnings" >&2
        status=1
    elif ! LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^NAME'; then
        echo "$page: renders without a NAME section" >&2
        status=1
    fi
done
exit "$status"
