#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# How long S takes on a directory of many files (bench/browse_driver: the
# menu, S, Esc, X on the headless machine), cold and warm, for one build or
# several side by side. The files lie on an ext4 image of this script's own
# through a loop device in direct I/O mode (so the backing file stays out of
# the host's cache); cold means the image unmounted and mounted again before
# the run, so none of its inodes or directory blocks is cached, and no cache
# of the machine is dropped. Warm runs follow at once, on the same mount.
# Builds and file counts take turns from round to round. Run as root.
#
#   bench/browse_bench.sh [BUILD_DIR]...
#
# Each BUILD_DIR (default: build) is a built tree with bench/browse_driver.
# FILES (default "4368 50000"), ROUNDS (default 5), WORK (default a new
# directory under TMPDIR). Prints "files build round cold|warm seconds panel".
set -eu
files_counts=${FILES:-4368 50000}
rounds=${ROUNDS:-5}
[ $# -eq 0 ] && set -- build
work=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/browse_bench.XXXXXX")}

image=$work/disk.img
mnt=$work/mnt
loop=
mkdir -p "$mnt"
release() {
    if mountpoint -q "$mnt"; then umount "$mnt"; fi
    if [ -n "$loop" ]; then losetup -d "$loop"; fi
    loop=
}
trap 'release; rm -rf "$work"' EXIT INT TERM

now() { date +%s.%N; }

largest=0
for count in $files_counts; do [ "$count" -gt "$largest" ] && largest=$count; done
truncate -s 1G "$image"
mkfs.ext4 -q -F -N $((largest * 2 + 1000)) "$image"
loop=$(losetup --find --show --direct-io=on "$image")
mount "$loop" "$mnt"
# Names that are 8.3 names already, made in a shuffled order, as a directory
# that grew over time holds them.
for count in $files_counts; do
    mkdir "$mnt/d$count"
    (cd "$mnt/d$count" && seq 0 $((count - 1)) | shuf --random-source=/dev/zero |
        awk '{ printf "F%07d.DAT\n", $1 }' | xargs touch)
done
sync

time_run() {
    start=$(now)
    panel=$("$1/bench/browse_driver" "$2")
    end=$(now)
    printf '%.3f\t%s' "$(echo "$end - $start" | bc)" "$panel"
}

round=1
while [ "$round" -le "$rounds" ]; do
    # The first build of the round turns, so that neither always runs first.
    shift_by=$(((round - 1) % $#))
    order=
    i=0
    for build; do
        [ "$i" -ge "$shift_by" ] && order="$order $build"
        i=$((i + 1))
    done
    i=0
    for build; do
        [ "$i" -lt "$shift_by" ] && order="$order $build"
        i=$((i + 1))
    done
    for count in $files_counts; do
        for build in $order; do
            umount "$mnt"
            mount "$loop" "$mnt"
            printf '%s\t%s\t%d\tcold\t%s\n' "$count" "$build" "$round" \
                "$(time_run "$build" "$mnt/d$count")"
            printf '%s\t%s\t%d\twarm\t%s\n' "$count" "$build" "$round" \
                "$(time_run "$build" "$mnt/d$count")"
        done
    done
    round=$((round + 1))
done
