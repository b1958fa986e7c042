# SPDX-License-Identifier: GPL-3.0-or-later
# Turns the times of purge_bench.sh ("case round name seconds" lines) into
# bench/README.md's Markdown tables. Ratios are klento's time over the other tool's,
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

# Median of a's time over b's, round by round; sets low and high to the range.
function ratio(c, a, b,    r, n, v) {
    n = 0
    for (r = 1; r <= rounds; r++) {
        if (!((c, r, a) in t)) missing(c, a)
        if (!((c, r, b) in t)) missing(c, b)
        v[++n] = t[c, r, a] / t[c, r, b]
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

# The largest of a tool's ratios in a table decides its goal.
function ratio_cell(c, name,    m, cell) {
    m = ratio(c, "klento", name)
    cell = sprintf("%.2f", m)
    if (cell + 0 > worst[table, name]) worst[table, name] = cell + 0
    return rounds > 1 ? sprintf("%s (%.2f-%.2f)", cell, low, high) : cell
}

function goal(name, limit) {
    return sprintf("at most %.2f: %s", limit, worst[table, name] <= limit ? "met" : "NOT met")
}

function large_row(label, name, limit,    i, cells) {
    cells = ""
    for (i = 1; i <= sizes; i++) {
        cells = cells sprintf(" %.3f | %s |", seconds("large" size[i], name),
                              ratio_cell("large" size[i], name))
    }
    printf "| %s |%s %s |\n", label, cells, limit == "" ? "" : goal(name, limit)
}

function many_row(c, label, name, limit,    cell) {
    cell = ratio_cell(c, name)
    printf "| %s | %.3f | %s | %s |\n", label, seconds(c, name), cell,
           limit == "" ? "" : goal(name, limit)
}

# The tools that purge many files, each against klento.
function many_table(c, count) {
    printf "| tool | s | klento / tool | goal |\n|---|--:|--:|---|\n"
    printf "| klento P | %.3f | 1 | |\n", seconds(c, "klento")
    table = c
    many_row(c, "C loop of the same shape, statuses read first (the floor)", "floor", "")
    many_row(c, "the floor with 2 files in flight", "floor_2", "")
    many_row(c, "the floor with 4 files in flight", "floor_4", "")
    many_row(c, "the floor with 8 files in flight", "floor_8", "")
    many_row(c, "`shred -n 0 -z -u *`", "shred", c == "small" ? 0.25 : "")
    many_row(c, "`dd conv=notrunc,fdatasync && rm`, file by file", "dd_rm", "")
}

function per_file(name) {
    return seconds("small", name) * 1e6 / small_count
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
    printf "Machine: %s; file system %s; %s build; %s.\n\n", machine, filesystem, build_type,
           hyperfine
    if (cold) {
        printf "Cold runs: fresh files, flushed, on an ext4 image of the script's own that is "
        printf "unmounted and mounted again before every run, so that nothing of it is cached "
        printf "(no cache of the machine is dropped). "
    } else {
        printf "**Warm runs**: the page cache was not dropped, so files may be read from memory. "
    }
    printf "%d round%s, the order of the tools turning from round to round. ", rounds,
           (rounds == 1 ? "" : "s")
    printf "Times are medians, in seconds; a ratio is klento's time over the tool's, the "
    printf "median of the per-round ratios, with their range in brackets. A goal holds when "
    printf "the ratio, as shown, is within it for every size.\n\n"
    printf "One file, overwritten in place and deleted:\n\n| tool |"
    for (i = 1; i <= sizes; i++) printf " %s: s | klento / tool |", mib_label(size[i])
    printf " goal |\n|---|"
    for (i = 1; i <= sizes; i++) printf "--:|--:|"
    printf "---|\n"
    printf "| klento P |"
    for (i = 1; i <= sizes; i++) printf " %.3f | 1 |", seconds("large" size[i], "klento")
    printf " |\n"
    table = "large"
    large_row("C loop of the same shape, status read first (the floor)", "floor", 1.00)
    large_row("`dd bs=32K conv=notrunc,fdatasync && rm`", "dd_rm", 1.00)
    large_row("`shred -n 0 -z -u`", "shred", "")
    large_row("`dd bs=32K conv=notrunc,fdatasync` (no delete)", "dd", "")
    printf "\nThe delete alone (`dd && rm` less dd):"
    for (i = 1; i <= sizes; i++) {
        printf "%s %.2f s per GiB at %s", (i > 1 ? "," : ""),
               (seconds("large" size[i], "dd_rm") - seconds("large" size[i], "dd")) * 1024 / size[i],
               mib_label(size[i])
    }
    printf ".\n"

    printf "\n%d files of %d KiB, all purged at once (`*.*`):\n\n", small_count, small_kib
    many_table("small")
    many_row("small", "`rm *`", "rm", "")

    klento_us = per_file("klento")
    printf "\nWhere klento's time per small file goes: the floor drops its steps one after "
    printf "another from the last, and each row is the difference of two medians, so the rows "
    printf "add up; what klento does beyond the floor is its checks and the program's own work:\n\n"
    printf "| step | us per file | share |\n|---|--:|--:|\n"
    split_row("delete (`unlink`)", per_file("floor") - per_file("floor_kept"))
    split_row("commit (`fdatasync`)", per_file("floor_kept") - per_file("floor_kept_uncommitted"))
    split_row("read, and the seek back",
              per_file("floor_kept_uncommitted") - per_file("floor_write_only"))
    split_row("open, fill, write, close", per_file("floor_write_only"))
    split_row("checks and the program: directory search, 8.3 names, identity, screen",
              klento_us - per_file("floor"))
    split_row("klento P, in all", klento_us)

    printf "\n%d files of 0 to %d KiB, each size as likely, all purged (`*.*`; klento in as ",
           mixed_count, mixed_kib
    printf "many P commands as its target list needs):\n\n"
    many_table("mixed")

    n = split(rss, peaks, " ")
    printf "\nPeak resident memory of klento's purge (getrusage):"
    for (i = 1; i <= n; i++) {
        split(peaks[i], pair, ":")
        printf "%s %.1f MiB for a %s file", (i > 1 ? "," : ""), pair[2] / 1024, mib_label(pair[1])
    }
    printf ".\n"
    if (syscalls != "") {
        split(syscalls, calls, " ")
        printf "\nSystem calls per small file (`strace -f -c`): klento %.1f, the floor %.1f, " \
               "the floor with 4 files in flight %.1f.\n", calls[1] / small_count,
               calls[2] / small_count, calls[3] / small_count
    }
}
