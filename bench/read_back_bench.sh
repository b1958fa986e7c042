#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What the read-back from the disk costs: klento's purge (bench/purge_driver)
# with and without it, on one large file and on many small ones, cold. Each
# run gets a fresh ext4 image through a loop device in direct I/O mode (so
# the backing file's pages stay out of the host's cache), its files written
# and the image mounted afresh: the purge starts with nothing of the file
# system cached, and no cache of the machine is dropped. Also times the
# journal's checkpoint on a sparse 16 GiB image with mkfs's default journal.
# Run as root from the top of the repository once build is configured.
# ROUNDS (default 3), LARGE_MIB (default 1024), SMALL_FILES (default 2000),
# BUILD_DIR (default build), WORK (default a new directory under TMPDIR).
set -eu
rounds=${ROUNDS:-3}
large_mib=${LARGE_MIB:-1024}
small_files=${SMALL_FILES:-2000}
build=${BUILD_DIR:-build}
work=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/read_back_bench.XXXXXX")}
driver=$build/bench/purge_driver
cmake --build "$build" -j2 --target purge_driver >&2

image=$work/disk.img
mnt=$work/mnt
loop=
mkdir -p "$mnt"
release() {
    mountpoint -q "$mnt" && umount "$mnt"
    [ -n "$loop" ] && losetup -d "$loop"
    loop=
}
trap 'release; rm -rf "$work"' EXIT INT TERM

now() { date +%s.%N; }

# fresh_image MIB: a new image, mounted, its loop device in $loop.
fresh_image() {
    rm -f "$image"
    truncate -s "${1}M" "$image"
    mkfs.ext4 -q -F "$image"
    loop=$(losetup --find --show --direct-io=on "$image")
    mount "$loop" "$mnt"
    # The driver wants the directory left empty.
    rmdir "$mnt/lost+found"
}

# Unmounted and mounted again: nothing of it is left in any cache.
remount() {
    umount "$mnt"
    mount "$loop" "$mnt"
}

# run_case LABEL FILES: FILES lays out the files; prints the seconds of a
# purge with the read-back and without, one line per round.
run_case() {
    label=$1 layout=$2
    round=1
    while [ "$round" -le "$rounds" ]; do
        for mode in with without; do
            fresh_image $((large_mib + 512))
            $layout
            sync
            remount
            option=
            [ "$mode" = without ] && option=--no-read-back
            start=$(now)
            # shellcheck disable=SC2086
            out=$("$driver" $option "$mnt" '*.*')
            end=$(now)
            said=$(printf '%s\n' "$out" | grep -o 'verified on the disk: [0-9,]* of [0-9,]* files*\|not verified: [^;]*' || true)
            printf '%s\t%s\t%d\t%.3f\t%s\n' "$label" "$mode" "$round" \
                "$(echo "$end - $start" | bc)" "$said"
            release
        done
        round=$((round + 1))
    done
}

large_layout() {
    dd if=/dev/urandom of="$mnt/LARGE.DAT" bs=1M count="$large_mib" status=none
}
small_layout() {
    i=1
    while [ "$i" -le "$small_files" ]; do
        head -c 4096 /dev/urandom >"$mnt/F$i.DAT"
        i=$((i + 1))
    done
}

printf 'case\tread-back\tround\tseconds\tsaid\n'
run_case "1 file of $large_mib MiB" large_layout
run_case "$small_files files of 4 KiB" small_layout

# The checkpoint: a 16 GiB sparse image, names created and deleted, then
# EXT4_IOC_CHECKPOINT with ZEROOUT through a purge of one small file.
rm -f "$image"
truncate -s 16G "$image"
mkfs.ext4 -q -F "$image"
loop=$(losetup --find --show "$image")
mount "$loop" "$mnt"
rmdir "$mnt/lost+found"
i=1
while [ "$i" -le 500 ]; do
    echo x >"$mnt/N$i.DAT"
    i=$((i + 1))
done
sync
rm -f "$mnt"/N*.DAT
echo small >"$mnt/ONE.DAT"
sync
start=$(now)
"$driver" --no-read-back "$mnt" ONE.DAT >/dev/null
end=$(now)
printf 'checkpoint: purge of one file with the journal cleared, 16 GiB image: %.3f s\n' \
    "$(echo "$end - $start" | bc)"
