#!/bin/sh
# Makes the Debian package of a build, unpacks it into a temporary root and
# runs the programs' --version from there. Exits 77 (skipped) without the
# Debian package tools.
# Usage: package_test.sh BUILD_DIRECTORY INSTALL_PREFIX VERSION
set -eu
build=$1
prefix=$2
version=$3
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
    share/doc/klento/TOVAL.DOC share/doc/klento/KLENTO.DOC share/doc/klento/BESTIG.DOC \
    share/doc/klento/MURAVO.DOC; do
    [ -f "$root/$file" ] || fail "$prefix/$file is missing"
done
for program in klento leskat; do
    answer=$("$root/bin/$program" --version </dev/null) || fail "$program --version failed"
    [ "$answer" = "$program $version" ] || fail "$program --version printed '$answer'"
done
echo "package $(basename "$deb"): depends on $depends; both programs run"
