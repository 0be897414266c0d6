# scripts/bench --wine: the listing's, the start-up's and the saves' figures of the Windows build
# run under Wine, beside the Linux build's, against the same server and data, in the same run.
#
# Source it from scripts/bench after scripts/lib/common.sh. The Windows build of the benchmark has
# a tree of its own (build-bench-win), so that neither build-win nor CI's Windows build grows.
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"

BENCH_WIN_BUILD="$FCP_REPO_ROOT/build-bench-win"

# The Windows program and its benchmark (Release, no tests), and the Wine prefix they run in.
bench_wine_build() {
    QUORVANE_WIN_BUILD="$BENCH_WIN_BUILD" WIN_BUILD_TESTS=OFF WIN_BUILD_BENCH=ON \
        QUORVANE_WIN_JOBS="${FCP_BENCH_JOBS:-${FCP_BUILD_JOBS:-$(nproc)}}" \
        fcp_run "$FCP_REPO_ROOT/scripts/build-windows" >&2
    win_prepare_prefix "$BENCH_WIN_BUILD/wine" "$BENCH_WIN_BUILD/logs/wineboot.log"
}

# bench_wine_exe ARGS...: the Windows benchmark under Wine. Wine does not hand QT_QPA_PLATFORM on
# to Windows programs, so the platform goes as Qt's own option (see scripts/lib/wine-qtest).
bench_wine_exe() {
    (
        win_wine_env "$BENCH_WIN_BUILD/wine"
        "$WIN_WINE" "$BENCH_WIN_BUILD/bench/quorvane_bench.exe" "$@" -platform offscreen
    )
}

bench_linux_exe() { QT_QPA_PLATFORM=offscreen "$BENCH_DIR/bench/quorvane_bench" "$@"; }

# bench_start_times RUNNER RUNS: the wall time, in ms, of an empty Qt program from its launch to
# its first paint and exit, one line a run, after one run to warm the page cache (and, under Wine,
# to start the Wine server, which then stays up between the runs, as it does on a desktop).
bench_start_times() {
    local runner="$1" runs="$2" i t0 t1
    "$runner" --only start >/dev/null
    for ((i = 0; i < runs; i++)); do
        t0=$EPOCHREALTIME
        "$runner" --only start >/dev/null
        t1=$EPOCHREALTIME
        awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
    done
}

# Median, min and max of the numbers on standard input, as fcp_bench's tab-separated line.
bench_stats_line() {
    sort -g | awk -v figure="$1" -v where="$2" '
        { v[NR] = $1 }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%s\t%s\t%.3f\t%.3f\t%.3f\n", figure, where, m, v[1], v[NR] }'
}

# bench_wine RUNS ARGS...: both builds' figures on the deployments of ARGS (fcp_bench's options),
# then one Markdown table, which also goes to build-bench/bench-wine-table.md.
bench_wine() {
    local runs="$1" linux="$BENCH_DIR/bench-wine-linux.tsv" windows="$BENCH_DIR/bench-wine-windows.tsv"
    shift
    fcp_log "Linux build: the listing, the window's start and the saves"
    fcp_run bench_linux_exe --only compare "$@" >"$linux"
    fcp_log "Windows build under Wine: the same"
    fcp_run bench_wine_exe --only compare "$@" >"$windows"
    fcp_log "an empty Qt program's launch to first paint, natively and under Wine ($runs runs each)"
    bench_start_times bench_linux_exe "$runs" |
        bench_stats_line "empty Qt program: launch to first paint and exit (process start included)" "—" >>"$linux"
    bench_start_times bench_wine_exe "$runs" |
        bench_stats_line "empty Qt program: launch to first paint and exit (process start included)" "—" >>"$windows"
    bench_wine_table "$linux" "$windows" >"$BENCH_DIR/bench-wine-table.md"
    cat "$BENCH_DIR/bench-wine-table.md"
}

# bench_wine_table LINUX.tsv WINDOWS.tsv: the two builds' lines joined, as a Markdown table. A
# ratio above 1.5 is in bold.
bench_wine_table() {
    awk -F '\t' '
        function num(v) { return v >= 100 ? sprintf("%.0f", v) : v >= 10 ? sprintf("%.1f", v) : sprintf("%.2f", v) }
        function cell(m, lo, hi) { return num(m) " ms (" num(lo) "–" num(hi) ")" }
        FNR == NR { key[$1 "\t" $2] = cell($3, $4, $5); median[$1 "\t" $2] = $3; next }
        {
            k = $1 "\t" $2
            if (!(k in key)) { print "fcp_bench: no Linux figure for " k > "/dev/stderr"; exit 1 }
            if (!header++) {
                print "| figure | deployment | Linux build: median (min–max) | Windows build under Wine: median (min–max) | Wine / Linux |"
                print "|---|---|---|---|---|"
            }
            r = median[k] > 0 ? $3 / median[k] : 0
            ratio = sprintf("%.2f ×", r)
            if (r > 1.5) ratio = "**" ratio "**"
            printf "| %s | %s | %s | %s | %s |\n", $1, $2, key[k], cell($3, $4, $5), ratio
            if ($1 ~ /^empty Qt program/)
                printf "| Wine'"'"'s own start-up: the difference of the medians above | — | — | %s ms | — |\n", num($3 - median[k])
        }' "$1" "$2"
}
