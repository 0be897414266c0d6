# Shared by scripts/package-deb and scripts/test: the Debian package made from a built tree, and
# lintian's verdict on it.
#
# Source it after scripts/lib/common.sh.

# deb_pack DIR: runs cpack in the built tree DIR and prints the path of the .deb it made. cpack
# strips the program, so a RelWithDebInfo tree (the suite's) packs the same files as a Release one.
deb_pack() {
    local dir="$1"
    rm -f "$dir"/quorvane_*.deb
    (cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { tail -n 40 "$dir/cpack.log" >&2; return 1; }
    ls "$dir"/quorvane_*.deb
}

# deb_lint DEB: lintian on the package; any error or warning fails. Its informational notes are
# shown (they say what a stricter reviewer would mention) but do not fail. The package needs no
# override; one would be installed as usr/share/lintian/overrides/quorvane, its reason on a comment
# line above it.
deb_lint() {
    local deb="$1" out rc=0
    out="$(lintian --display-info --fail-on error,warning "$deb" 2>&1)" || rc=$?
    [[ -n $out ]] && printf '%s\n' "$out" >&2
    if ((rc != 0)); then
        fcp_log "lintian refuses $deb"
        return "$rc"
    fi
    fcp_log "lintian: $deb has no error and no warning"
}

# deb_check DIR: the package of the built tree DIR, checked by lintian.
deb_check() {
    local deb
    deb="$(deb_pack "$1")" || return
    deb_lint "$deb"
}
