# Turns the times of purge_bench.sh ("case round name seconds" lines) into
# the README's Markdown tables. Ratios are klento's time over the other tool's,
# the median of the per-round ratios, with their range in brackets.

function sort_values(v, n,    i, j, x) {
    for (i = 2; i <= n; i++) {
        x = v[i]
        for (j = i - 1; j >= 1 && v[j] > x; j--) v[j + 1] = v[j]
        v[j + 1] = x
    }
}

function median_of(v, n) {
    sort_values(v, n)
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}

# Median of one tool's times in a case.
function seconds(c, name,    r, n, v) {
    n = 0
    for (r = 1; r <= rounds; r++) if ((c, r, name) in t) v[++n] = t[c, r, name]
    if (n == 0) missing(c, name)
    return median_of(v, n)
}

# Median of a over b, or of a minus b, round by round; sets low and high.
function per_round(c, a, b, op,    r, n, v) {
    n = 0
    for (r = 1; r <= rounds; r++) {
        if (!((c, r, a) in t)) missing(c, a)
        if (!((c, r, b) in t)) missing(c, b)
        v[++n] = op == "/" ? t[c, r, a] / t[c, r, b] : t[c, r, a] - t[c, r, b]
    }
    sort_values(v, n)
    low = v[1]
    high = v[n]
    return median_of(v, n)
}

function missing(c, name) {
    printf "no time for %s in %s\n", name, c > "/dev/stderr"
    exit 1
}

function ratio_cell(c, name,    m) {
    m = per_round(c, "klento", name, "/")
    if (m > worst[name]) worst[name] = m
    return rounds > 1 ? sprintf("%.2f (%.2f-%.2f)", m, low, high) : sprintf("%.2f", m)
}

function goal(name, limit) {
    return sprintf("at most %.2f: %s", limit, worst[name] <= limit ? "met" : "NOT met")
}

function large_row(label, name, limit,    i, cells) {
    cells = ""
    for (i = 1; i <= sizes; i++) {
        cells = cells sprintf(" %.3f | %s |", seconds("large" size[i], name),
                              ratio_cell("large" size[i], name))
    }
    printf "| %s |%s %s |\n", label, cells, limit == "" ? "" : goal(name, limit)
}

function small_row(label, name, limit,    cell) {
    cell = ratio_cell("small", name)
    printf "| %s | %.3f | %s | %s |\n", label, seconds("small", name), cell,
           limit == "" ? "" : goal(name, limit)
}

function split_row(label, us) {
    printf "| %s | %.0f | %.0f%% |\n", label, us, 100 * us / klento_us
}

function mib_label(mib) {
    return mib >= 1024 && mib % 1024 == 0 ? (mib / 1024) " GiB" : mib " MiB"
}

{ t[$1, $2, $3] = $4 }

END {
    sizes = split(large_mib, size, " ")
    printf "Measured by `bench/purge_bench.sh` on %s; file system %s; %s build; timed by %s. ",
           machine, filesystem, build_type, hyperfine
    if (cold) {
        printf "Cold runs: fresh files, flushed, and the page cache dropped before every run. "
    } else {
        printf "**Warm runs**: the page cache was not dropped, so files may be read from memory. "
    }
    printf "%d round%s, the order of the tools turning from round to round; ", rounds,
           rounds == 1 ? "" : "s"
    printf "times are medians in seconds, ratios are klento's time over the tool's, "
    printf "the median of the per-round ratios (range).\n\n"

    printf "One file, overwritten in place and deleted:\n\n| tool |"
    for (i = 1; i <= sizes; i++) printf " %s: s | klento / tool |", mib_label(size[i])
    printf " goal |\n|---|"
    for (i = 1; i <= sizes; i++) printf "--:|--:|"
    printf "---|\n"
    printf "| klento P |"
    for (i = 1; i <= sizes; i++) printf " %.3f | 1 |", seconds("large" size[i], "klento")
    printf " |\n"
    large_row("C loop of the same shape (the floor)", "floor", 1.00)
    large_row("`dd bs=32K conv=notrunc,fdatasync && rm`", "dd_rm", 1.00)
    large_row("`shred -n 0 -z -u`", "shred", "")
    large_row("`dd bs=32K conv=notrunc,fdatasync` (no delete)", "dd", "")

    printf "\n%d files of %d KiB, all purged at once (`*.*`):\n\n", small_count, small_kib
    printf "| tool | s | klento / tool | goal |\n|---|--:|--:|---|\n"
    printf "| klento P | %.3f | 1 | |\n", seconds("small", "klento")
    small_row("C loop of the same shape (the floor)", "floor", "")
    small_row("`shred -n 0 -z -u *`", "shred", 0.25)
    small_row("`rm *`", "rm", "")

    klento_us = seconds("small", "klento") * 1e6 / small_count
    commit_us = per_round("small", "floor", "floor_no_commit", "-") * 1e6 / small_count
    delete_us = per_round("small", "floor", "floor_no_delete", "-") * 1e6 / small_count
    read_us = per_round("small", "floor", "floor_no_read", "-") * 1e6 / small_count
    floor_us = seconds("small", "floor") * 1e6 / small_count
    printf "\nWhere klento's time per small file goes (each step's cost is the floor's time "
    printf "less the floor's without that step; the checks are klento's time less the floor's):\n\n"
    printf "| step | us per file | share |\n|---|--:|--:|\n"
    split_row("commit (`fdatasync`)", commit_us)
    split_row("delete (`unlink`)", delete_us)
    split_row("read, and the seek back", read_us)
    split_row("open, fill, write, close", floor_us - commit_us - delete_us - read_us)
    split_row("checks and the program: directory search, 8.3 names, identity, screen",
              klento_us - floor_us)
    split_row("klento P, in all", klento_us)

    n = split(rss, peaks, " ")
    printf "\nPeak resident memory of klento's purge (getrusage):"
    for (i = 1; i <= n; i++) {
        split(peaks[i], pair, ":")
        printf "%s %.1f MiB for a %s file", (i > 1 ? "," : ""), pair[2] / 1024, mib_label(pair[1])
    }
    printf ".\n"
}
