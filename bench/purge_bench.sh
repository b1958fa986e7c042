#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times klento's purge against tools that do the same work (overwrite, commit,
# delete) and prints bench/README.md's tables of the purge, in Markdown, on
# standard output; progress goes to standard error.
#
#   bench/purge_bench.sh [--smoke] [--no-build] [BUILD_DIR]
#
# BUILD_DIR (default: build) is a configured build tree; purge_driver and
# purge_floor are built there first unless --no-build is given. Every timed run
# starts from fresh files, flushed, on an ext4 image of the script's own
# through a loop device in direct I/O mode (so the backing file stays out of
# the host's cache), unmounted and mounted again before the run, so that each
# tool reads from the disk while no cache of the machine is dropped (this
# needs root; without it the runs are warm, in BENCH_DIR, and the report says
# so). hyperfine times each run; the order of the tools turns from round to
# round; the report gives medians, and ratios as the median of the per-round
# ratios with their range.
#
# ROUNDS (default 5) sets the rounds; LARGE_MIB (default 1024) the sizes of
# the one large file; MIXED_COUNT (default 20000) the files of 0-64 KiB of the
# mixed case; BENCH_DIR (default: BUILD_DIR/bench) where the script keeps its
# work, and the files of warm runs; RESULTS, a directory that keeps
# hyperfine's JSON of every round and the table of all times; AWK (default
# awk) the awk that makes the tables: mawk, gawk and busybox awk alike.
# --smoke: small sizes, one round, warm, so that the tests can run it in
# seconds.
# The awk programs are quoted for awk, which shellcheck cannot tell behind "${awk[@]}".
# shellcheck disable=SC2016
set -euo pipefail

smoke=0
build_first=1
while [ $# -gt 0 ]; do
    case $1 in
        --smoke) smoke=1 ;;
        --no-build) build_first=0 ;;
        -*) echo "usage: $0 [--smoke] [--no-build] [BUILD_DIR]" >&2; exit 2 ;;
        *) break ;;
    esac
    shift
done
build=$(realpath "${1:-build}")
# A command of words, so that AWK="busybox awk" works.
read -ra awk <<<"${AWK:-awk}"

if [ "$smoke" -eq 1 ]; then
    rounds=1 large_mib="1 2" small_count=20 mixed_count=30
else
    rounds=${ROUNDS:-5} large_mib=${LARGE_MIB:-1024} small_count=2000
    mixed_count=${MIXED_COUNT:-20000}
fi
largest=${large_mib##* }
rss_mib="1 $largest"
mixed_kib=64
small_kib=4

if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "$build is not a configured build tree: run cmake --preset default first" >&2
    exit 1
fi
command -v hyperfine >/dev/null || { echo "needs hyperfine (scripts/install-deps)" >&2; exit 1; }
if [ "$build_first" -eq 1 ]; then
    cmake --build "$build" -j2 --target purge_driver purge_floor >&2
fi
driver=$build/bench/purge_driver
floor=$build/bench/purge_floor

mkdir -p "${BENCH_DIR:-$build/bench}"
work=$(mktemp -d "$(realpath "${BENCH_DIR:-$build/bench}")/purge-bench.XXXXXX")
mnt=$work/mnt
loop=
keep_results() {
    if [ -n "${RESULTS:-}" ]; then
        mkdir -p "$RESULTS"
        # What there is: a run that failed midway has fewer rounds.
        cp "$work"/*.json "$work/times.tsv" "$RESULTS/" 2>/dev/null || true
    fi
    if mountpoint -q "$mnt"; then umount "$mnt"; fi
    if [ -n "$loop" ]; then losetup -d "$loop"; fi
    rm -rf "$work"
}
trap keep_results EXIT
# The paths go into the command lines that hyperfine hands to the shell.
case $work$build in
    *[!A-Za-z0-9_./-]*) echo "paths with blanks or quotes are not supported: $work" >&2; exit 1 ;;
esac

# Cold unless an image of our own cannot be mounted (not root, or a container).
cold=0
files_dir=$work
if [ "$smoke" -eq 0 ]; then
    mkdir "$mnt"
    # Room for the large file or the mixed files, and the copy of the small ones.
    truncate -s $((largest + mixed_count * mixed_kib / 1024 + 1024))M "$work/disk.img"
    if mkfs.ext4 -q -F "$work/disk.img" 2>/dev/null &&
        loop=$(losetup --find --show --direct-io=on "$work/disk.img" 2>/dev/null) &&
        mount "$loop" "$mnt" 2>/dev/null; then
        cold=1
        files_dir=$mnt
    else
        echo "warning: cannot mount an image of our own (needs root): the runs are warm" >&2
    fi
fi
flush="sync"
[ "$cold" -eq 1 ] && flush="sync && umount $mnt && mount $loop $mnt"

times=$work/times.tsv
: >"$times"

# Times the commands once per round, in an order that turns from round to
# round, each after the prepare command; appends "case round name seconds".
#   run_case CASE PREPARE NAME COMMAND [NAME COMMAND]...
run_case() {
    local case=$1 prepare=$2
    shift 2
    local -a names=() commands=()
    while [ $# -gt 0 ]; do
        names+=("$1") commands+=("$2")
        shift 2
    done
    local count=${#names[@]} round i k
    for ((round = 1; round <= rounds; round++)); do
        echo "$case: round $round of $rounds" >&2
        local -a arguments=()
        for ((i = 0; i < count; i++)); do
            k=$(((i + round - 1) % count))
            arguments+=(--command-name "${names[k]}" "${commands[k]}")
        done
        local json=$work/$case.$round.json
        hyperfine --runs 1 --style none --prepare "$prepare" --export-json "$json" \
            "${arguments[@]}" >/dev/null
        "${awk[@]}" -v bench_case="$case" -v round="$round" '
            /"command":/ { sub(/.*"command": "/, ""); sub(/",$/, ""); name = $0 }
            /"mean":/ { sub(/.*"mean": /, ""); sub(/,$/, ""); print bench_case, round, name, $0 }
        ' "$json" >>"$times"
    done
}

# One large file: the same random data for every size and every run.
head -c "${largest}M" /dev/urandom >"$work/source.bin"
target_dir=$files_dir/target
target=$target_dir/PURGE.DAT
for mib in $large_mib; do
    blocks=$((mib * 1024 / 32))
    run_case "large$mib" \
        "rm -rf $target_dir && mkdir $target_dir && head -c ${mib}M $work/source.bin > $target && $flush" \
        klento "$driver $target_dir PURGE.DAT" \
        floor "cd $target_dir && $floor PURGE.DAT" \
        dd_rm "dd if=/dev/zero of=$target bs=32K count=$blocks conv=notrunc,fdatasync status=none && rm $target" \
        shred "shred -n 0 -z -u $target" \
        dd "dd if=/dev/zero of=$target bs=32K count=$blocks conv=notrunc,fdatasync status=none"
done

# dd and rm for each file of a directory, as a script would purge them.
dd_rm=$work/dd_rm.sh
cat >"$dd_rm" <<'SCRIPT'
for f in *; do
    dd if=/dev/zero of="$f" bs=32K count="$(stat -c %s "$f")" iflag=count_bytes \
        conv=notrunc,fdatasync status=none && rm "$f"
done
SCRIPT

# Many small files, all matched by *.*. The floor drops its steps one after
# another from the last, so that the differences tell what each step adds.
template=$work/small
mkdir "$template"
head -c $((small_count * small_kib * 1024)) /dev/urandom |
    split -b "${small_kib}K" -a 4 -d --additional-suffix=.DAT - "$template/F"
run_case small \
    "rm -rf $target_dir && cp -r $template $target_dir && $flush" \
    klento "cd $target_dir && $driver . '*.*'" \
    floor "cd $target_dir && $floor *" \
    floor_2 "cd $target_dir && $floor --in-flight=2 *" \
    floor_4 "cd $target_dir && $floor --in-flight=4 *" \
    floor_8 "cd $target_dir && $floor --in-flight=8 *" \
    floor_kept "cd $target_dir && $floor --skip=delete *" \
    floor_kept_uncommitted "cd $target_dir && $floor --skip=delete --skip=commit *" \
    floor_write_only "cd $target_dir && $floor --skip=delete --skip=commit --skip=read *" \
    shred "cd $target_dir && shred -n 0 -z -u *" \
    dd_rm "cd $target_dir && sh $dd_rm" \
    rm "cd $target_dir && rm *"

# Many files of 0 to 64 KiB, each size as likely, the same for every run.
mixed=$work/mixed
mkdir "$mixed"
"${awk[@]}" -v count="$mixed_count" -v most=$((mixed_kib * 1024)) 'BEGIN {
    srand(1)
    for (i = 0; i < count; i++) printf "%d %07d\n", int(rand() * (most + 1)), i
}' | while read -r size number; do
    head -c "$size" "$work/source.bin" >"$mixed/M$number.DAT"
done
run_case mixed \
    "rm -rf $target_dir && cp -r $mixed $target_dir && $flush" \
    klento "cd $target_dir && $driver . '*.*'" \
    floor "cd $target_dir && $floor *" \
    floor_2 "cd $target_dir && $floor --in-flight=2 *" \
    floor_4 "cd $target_dir && $floor --in-flight=4 *" \
    floor_8 "cd $target_dir && $floor --in-flight=8 *" \
    shred "cd $target_dir && shred -n 0 -z -u *" \
    dd_rm "cd $target_dir && sh $dd_rm"

# Peak resident memory of a purge, by size.
rss=""
for mib in $rss_mib; do
    rm -rf "$target_dir" && mkdir "$target_dir"
    head -c "${mib}M" "$work/source.bin" >"$target"
    kib=$("$driver" "$target_dir" PURGE.DAT | sed -n 's/^max_rss_kib=//p')
    rss="$rss $mib:$kib"
done

# How many system calls each makes for the small files, when strace is there.
syscalls=""
count_syscalls() {
    rm -rf "$target_dir" && cp -r "$template" "$target_dir"
    # LeakSanitizer cannot run under ptrace; a sanitizer build then counts without it.
    (cd "$target_dir" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -f -c -o "$work/strace.txt" "$@" >/dev/null)
    syscalls="$syscalls $("${awk[@]}" '$NF == "total" { print $4 }' "$work/strace.txt")"
}
if command -v strace >/dev/null; then
    count_syscalls "$driver" . '*.*'
    count_syscalls sh -c "exec $floor *"
    count_syscalls sh -c "exec $floor --in-flight=4 *"
fi

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory_gib=$("${awk[@]}" '/^MemTotal:/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo)
on=$(findmnt -n -o SOURCE -T "$files_dir")
if [ "$cold" -eq 1 ]; then
    on="$on, a loop device in direct I/O mode over a file on $(findmnt -n -o FSTYPE -T "$work") on $(findmnt -n -o SOURCE -T "$work")"
fi
filesystem="$(findmnt -n -o FSTYPE -T "$files_dir") ($(findmnt -n -o OPTIONS -T "$files_dir")) on $on"
machine="${cpu:-unknown CPU}, $(nproc) cores, $memory_gib GiB, Linux $(uname -r)"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")

"${awk[@]}" -v machine="$machine" -v filesystem="$filesystem" -v build_type="${build_type:-none}" \
    -v hyperfine="$(hyperfine --version)" -v cold="$cold" -v rounds="$rounds" \
    -v large_mib="$large_mib" -v small_count="$small_count" -v small_kib="$small_kib" \
    -v mixed_count="$mixed_count" -v mixed_kib="$mixed_kib" \
    -v rss="$rss" -v syscalls="$syscalls" -f "$(dirname "$0")/purge_report.awk" "$times"
