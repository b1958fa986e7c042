#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Bytes that klento writes to a real terminal (tmux, 80x25, TERM given) for
# the file browser: opening it from the menu (the whole screen rewritten),
# one Down move that does not scroll, and End over a list of 4368 files.
# Usage: bench/browser_bytes.sh path/to/klento [TERM]
set -eu

klento=$(realpath "$1")
term=${2:-tmux-256color}
work=$(mktemp -d)
socket=""
stop() { [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null || true; }
trap 'stop; rm -rf "$work"' EXIT INT TERM

# Polls the pane until it shows the text.
wait_for() {
    tries=0
    until tmux -L "$socket" capture-pane -p -t bench | grep -qF -- "$1"; do
        tries=$((tries + 1))
        [ "$tries" -lt 500 ] || { echo "timed out waiting for: $1" >&2; exit 1; }
        sleep 0.02
    done
}

# Waits until the log has stopped growing, then prints its size.
settled_size() {
    last=-1
    size=$(wc -c <"$work/log")
    while [ "$size" -ne "$last" ]; do
        last=$size
        sleep 0.2
        size=$(wc -c <"$work/log")
    done
    echo "$size"
}

# Starts klento in a directory of $1 files, with the output log empty.
start() {
    dir="$work/files-$1"
    mkdir -p "$dir"
    i=0
    while [ "$i" -lt "$1" ]; do
        : >"$dir/$(printf 'F%04d.TXT' "$i")"
        i=$((i + 1))
    done
    stop
    socket="browser-bytes-$$-$1"
    tmux -L "$socket" -f /dev/null new-session -d -s bench -x 80 -y 25 \
        "cd '$dir' && TERM=$term LANG=C.UTF-8 '$klento'"
    tmux -L "$socket" set-option -g escape-time 0 >/dev/null
    wait_for "Purge a file/s"
    : >"$work/log"
    tmux -L "$socket" pipe-pane -o -t bench "cat >>'$work/log'"
}

# Starts klento in a directory of that many files and opens the browser;
# sets opened to the bytes written so far.
open_browser() {
    start "$1"
    tmux -L "$socket" send-keys -t bench s
    wait_for "Select Bar at file number: 1"
    opened=$(settled_size)
}

open_browser 100
tmux -L "$socket" send-keys -t bench Down
wait_for "Select Bar at file number: 2"
after_down=$(settled_size)
echo "$term: opening the browser (whole screen): $opened bytes"
echo "$term: one Down move without scrolling: $((after_down - opened)) bytes"

open_browser 4368
tmux -L "$socket" send-keys -t bench End
wait_for "Select Bar at file number: 4,368"
after_end=$(settled_size)
echo "$term: End over 4368 files: $((after_end - opened)) bytes"
