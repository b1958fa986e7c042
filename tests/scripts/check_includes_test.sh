#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The include check on a small tree of the project's folders with one include
# planted at a time: an include that points up a layer, or reaches a host from
# where no host is built, fails it; so does a relative include and one of
# ours in angle brackets, which pass by the include roots of the build; one
# that points down passes.
# Usage: check_includes_test.sh CHECK_INCLUDES
set -eu
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# Each case: the file that includes, the header it includes, and whether the
# check passes or fails. A header in angle brackets is planted so.
while read -r file header expected; do
    [ -n "$file" ] || continue
    tree="$work/tree"
    rm -rf "$tree"
    mkdir -p "$tree/$(dirname "$file")"
    case $header in
        "<"*) printf '#include %s\n' "$header" >"$tree/$file" ;;
        *) printf '#include "%s"\n' "$header" >"$tree/$file" ;;
    esac
    if "$check" "$tree" >/dev/null 2>"$work/err"; then outcome=passes; else outcome=fails; fi
    if [ "$outcome" != "$expected" ]; then
        echo "$file including $header: the check $outcome, expected: $expected" >&2
        failures=$((failures + 1))
    elif [ "$outcome" = fails ] && ! grep -q "^$file:1: .*$header" "$work/err"; then
        echo "$file including $header: the failure does not name the include: $(cat "$work/err")" >&2
        failures=$((failures + 1))
    fi
done <<'CASES'
console/pause.cpp                   platform/terminal/display.h       fails
console/pause.cpp                   platform/headless/headless_host.h fails
shell/main_loop.cpp                 platform/terminal/terminal_host.h fails
viewer/viewer.cpp                   platform/terminal/terminal_host.h fails
purge/purge_command.cpp             platform/headless/headless_host.h fails
apps/klento.cpp                     platform/terminal/terminal_host.h passes
apps/klento.cpp                     platform/headless/headless_host.h fails
tests/support/machine.h             platform/headless/headless_host.h passes
tests/platform/display_test.cpp     platform/terminal/display.h       passes
bench/shell_bench.cpp               platform/headless/headless_host.h passes
bench/terminal_bench.cpp            platform/terminal/key_decoder.h   passes
platform/machine.cpp                platform/terminal/terminal_host.h fails
platform/machine.cpp                platform/headless/headless_host.h fails
platform/machine.cpp                platform/pc/text_screen.h         passes
platform/terminal/display.cpp       platform/pc/cp437.h               passes
platform/terminal/display.cpp       platform/terminal/cell_style.h    passes
platform/terminal/display.cpp       platform/headless/headless_host.h fails
platform/headless/headless_host.cpp platform/pc/keyboard.h            passes
platform/headless/headless_host.cpp platform/terminal/display.h       fails
platform/pc/cp437.cpp               console/screen_writer.h           fails
platform/dos/dos_files.cpp          platform/linux_dir/storage.h      passes
platform/dos/dos_files.cpp          platform/pc/host_text.h           passes
platform/dos/dos_files.cpp          platform/machine.h                fails
platform/linux_dir/storage.cpp      platform/dos/dos_files.h          fails
platform/linux_dir/storage.cpp      platform/pc/cp437.h               fails
platform/pc/text_screen.cpp         platform/dos/found_file.h         fails
platform/pc/text_screen.cpp         platform/linux_dir/storage.h      fails
console/pause.cpp                   platform/dos/dos_files.h          passes
console/pause.cpp                   shell/main_loop.h                 fails
shell/main_loop.cpp                 console/pause.h                   passes
viewer/viewer.cpp                   console/pause.h                   fails
console/pause.cpp                   vterm/vterm.h                     passes
platform/pc/cp437.cpp               ../dos/dos_files.h                fails
platform/dos/dos_files.cpp          ../linux_dir/storage.h            fails
console/pause.cpp                   ../platform/terminal/display.h    fails
console/pause.cpp                   ./pause.h                         fails
shell/main_loop.cpp                 console/../shell/program.h        fails
console/pause.cpp                   <platform/dos/dos_files.h>        fails
platform/pc/cp437.cpp               <platform/dos/dos_files.h>        fails
tests/support/machine.h             <platform/machine.h>              fails
console/pause.cpp                   <vector>                          passes
console/pause.cpp                   <vterm.h>                         passes
CASES

[ "$failures" -eq 0 ] || exit 1
echo "include check: every planted include judged as expected"
