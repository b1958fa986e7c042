#!/bin/sh
# Purging one file with klento's P command, side by side with
# `shred -n 0 -z -u` (one pass of zeros, then unlink) and with
# `dd if=/dev/zero conv=notrunc,fdatasync` (the overwrite alone), on the same
# file system, in one run. Prints a Markdown report.
#
#   bench/purge_bench.sh build/bench/purge_driver [DIRECTORY]
#
# SIZE_MIB (default 256) sets the file's size, ROUNDS (default 5) how often
# each tool runs; the median counts. Every run starts from a fresh copy of the
# same random file, flushed to the disk, so that each tool finds the file in
# the same state.
set -eu

driver=$(realpath "$1")
dir=${2:-$(mktemp -d "${TMPDIR:-/tmp}/purge-bench.XXXXXX")}
size_mib=${SIZE_MIB:-256}
rounds=${ROUNDS:-5}
small_mib=16
source="$dir/source.bin"
target="$dir/PURGE.DAT"
results="$dir/results.txt"
: >"$results"

head -c "${size_mib}M" /dev/urandom >"$source"
sync "$source"

fresh_copy() {
    head -c "${1}M" "$source" >"$target"
    sync "$target"
}

# Runs a command on a fresh copy; appends "tool seconds peak_kib" to the results.
measure() {
    tool=$1
    shift
    fresh_copy "$size_mib"
    sync
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$dir/rss.txt" "$@" >/dev/null
    end=$(date +%s%N)
    echo "$tool $(((end - start) / 1000)) $(cat "$dir/rss.txt")" >>"$results"
}

run_klento() { measure klento "$driver" "$dir" PURGE.DAT; }
run_shred() { measure shred shred -n 0 -z -u "$target"; }
run_dd() {
    measure dd dd if=/dev/zero of="$target" bs=32K count=$((size_mib * 32)) \
        conv=notrunc,fdatasync status=none
    rm -f "$target"
}

# The order turns from round to round, so that none always goes first.
round=0
while [ "$round" -lt "$rounds" ]; do
    case $((round % 3)) in
        0) run_klento; run_shred; run_dd ;;
        1) run_shred; run_dd; run_klento ;;
        2) run_dd; run_klento; run_shred ;;
    esac
    round=$((round + 1))
done

# Peak memory of a purge of a file 16 times smaller.
fresh_copy "$small_mib"
/usr/bin/time -f "%M" -o "$dir/rss.txt" "$driver" "$dir" PURGE.DAT >/dev/null
small_rss=$(cat "$dir/rss.txt")

filesystem=$(df -T "$dir" | awk 'NR == 2 { print $2 " on " $1 }')
awk -v size="$size_mib" -v rounds="$rounds" -v small="$small_mib" -v small_rss="$small_rss" \
    -v fs="$filesystem" '
function median(tool,    n, i, j, t, v) {
    n = 0
    for (i = 1; i <= count; i++) if (name[i] == tool) v[++n] = us[i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
function peak(tool,    i, p) {
    p = 0
    for (i = 1; i <= count; i++) if (name[i] == tool && rss[i] > p) p = rss[i]
    return p
}
{ name[++count] = $1; us[count] = $2; rss[count] = $3 }
END {
    k = median("klento"); s = median("shred"); d = median("dd")
    printf "Purging one %d MiB file (%s), median of %d runs each:\n\n", size, fs, rounds
    printf "| tool | seconds | MiB/s | peak RSS |\n|---|---|---|---|\n"
    printf "| klento P (read, overwrite, commit, delete) | %.3f | %.0f | %d KiB |\n", k / 1e6, size / (k / 1e6), peak("klento")
    printf "| shred -n 0 -z -u | %.3f | %.0f | %d KiB |\n", s / 1e6, size / (s / 1e6), peak("shred")
    printf "| dd if=/dev/zero bs=32K conv=notrunc,fdatasync | %.3f | %.0f | %d KiB |\n\n", d / 1e6, size / (d / 1e6), peak("dd")
    printf "klento / shred time: %.2f (throughput ratio %.2f); klento / dd time: %.2f (throughput ratio %.2f).\n", k / s, s / k, k / d, d / k
    printf "klento peak RSS: %d KiB for %d MiB, %d KiB for %d MiB.\n", peak("klento"), size, small_rss, small
}' "$results"

rm -f "$source" "$target" "$results" "$dir/rss.txt"
if [ $# -lt 2 ]; then rm -rf "$dir"; fi
