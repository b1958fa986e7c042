#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package of a build, unpacks it into a temporary root, runs
# the programs' --version from there and leskat in an empty directory, which
# shows the documents from the unpacked data folder. A package for /usr goes
# through lintian, which may report nothing worse than information. Exits 77
# (skipped) without the Debian package tools.
# Usage: package_test.sh BUILD_DIRECTORY INSTALL_PREFIX VERSION
set -eu
build=$1
prefix=$2
version=$3
for tool in cpack dpkg-deb dpkg-shlibdeps tmux; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 77; }
done
work=$(mktemp -d -t klento-XXXXXX)
socket=$work/tmux
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

fail() {
    echo "package: $*" >&2
    exit 1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
set -- "$work"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single .deb: $*"
deb=$1

depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends" | grep -q 'libncursesw' || fail "the ncurses library is not a dependency: $depends"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"

dpkg-deb -x "$deb" "$work/root"
root=$work/root$prefix
for file in bin/klento bin/leskat share/man/man1/klento.1.gz share/man/man1/leskat.1.gz \
    share/klento/TOVAL.DOC share/klento/KLENTO.DOC share/klento/BESTIG.DOC \
    share/klento/MURAVO.DOC share/doc/klento/copyright share/doc/klento/changelog.gz \
    share/doc/klento/README.md; do
    [ -f "$root/$file" ] || fail "$prefix/$file is missing"
done
for program in klento leskat; do
    answer=$("$root/bin/$program" --version </dev/null | head -n 1) ||
        fail "$program --version failed"
    [ "$answer" = "$program $version" ] || fail "$program --version printed '$answer'"
done

# leskat where no document is, with the data folder of the unpacked root.
mkdir "$work/empty"
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$work/empty" \
    "env TERM=tmux-256color LANG=C.UTF-8 KLENTO_DATA_DIR='$root/share/klento' '$root/bin/leskat'; sleep 60"
tries=0
until tmux -S "$socket" capture-pane -p | grep -q 'Current file, "TOVAL.DOC"'; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || fail "leskat did not show TOVAL.DOC: $(tmux -S "$socket" capture-pane -p)"
    sleep 0.1
done
tmux -S "$socket" send-keys Escape

if [ "$prefix" = /usr ]; then
    command -v lintian >/dev/null || { echo "lintian is not installed" >&2; exit 77; }
    # Its caches go with the rest of this test's files; it leaves them behind.
    TMPDIR=$work lintian -EviIL +pedantic "$deb" >"$work/lintian.log" 2>&1 || true
    grep -E '^[EWX]: ' "$work/lintian.log" >&2 && fail "lintian found the above"
    grep -E '^[IP]: ' "$work/lintian.log" || true
fi
echo "package $(basename "$deb"), $(wc -c <"$deb") bytes: depends on $depends; both programs run"
