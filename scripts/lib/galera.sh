# A three-node MariaDB Galera cluster on loopback, for the tests of a replicated database (label
# "galera"). Source it after common.sh, and install fcp_cleanup_with_galera as the EXIT trap.
#
# Every node is a private mariadbd of its own (no option file read), run as the `mysql` user so
# that the rsync state transfer, which refuses to run as root, can copy a node's data to another.
# The first node starts the cluster; the two others join it and receive its data by rsync. Each
# node has four loopback ports: clients, group communication, incremental and full state transfer.
# The nodes refuse tables without a primary key (wsrep_mode=REQUIRED_PRIMARY_KEY), as a strict
# cluster does, so that sql/schema.sql and every fixture are shown to load there.
#
# Everything lives in a short temporary folder (the `mysql` user must reach it, and the socket
# paths must stay short), removed by stop_galera. Sizes are kept small for CI: an 8 MB redo log,
# a 32 MB buffer pool and a 16 MB write-set cache per node.
#
# Exports FCP_GALERA_HOST (127.0.0.1), FCP_GALERA_PORTS (the three client ports, separated by
# blanks), FCP_GALERA_USER and FCP_GALERA_PASSWORD (an account with every privilege, made on the
# first node and replicated), and FCP_GALERA_DIR: node N's files are in $FCP_GALERA_DIR/nodeN,
# with its pid file `mariadb.pid` and a script `start` that starts it again (a test that killed
# a node brings it back with it; it rejoins by incremental transfer).

FCP_GALERA_BASE=""

# The nodes run as the `mysql` user, which only root can start them as: under another account
# the cluster is left out (its tests skip), with a word.
galera_wanted() {
    [[ ${FCP_GALERA_RUN:-1} != 0 ]] || return 1
    if [[ $(id -u) -ne 0 ]]; then
        fcp_log "no Galera cluster: its nodes run as the mysql user, which needs root; the galera tests skip"
        return 1
    fi
}

# galera_node_ready SOCKET: the node answers and has joined the cluster's primary component.
galera_node_ready() {
    [[ -S $1 ]] || return 1
    [[ "$(mariadb --no-defaults -uroot --socket="$1" -N -B \
        -e "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'WSREP_READY'" \
        2>/dev/null)" == ON ]]
}

# galera_wait_node N SECONDS: until the node is ready; fails at once when the server gave up.
galera_wait_node() {
    local n="$1" seconds="$2" i
    for ((i = 0; i < seconds * 10; i++)); do
        galera_node_ready "$FCP_GALERA_BASE/node$n/mysqld.sock" && return 0
        grep -q '\[ERROR\] Aborting' "$FCP_GALERA_BASE/node$n/mariadb.err" 2>/dev/null && break
        sleep 0.1
    done
    return 1
}

# Twelve loopback ports, all different, free when asked.
galera_free_ports() {
    local picked=() port
    while ((${#picked[@]} < 12)); do
        port="$(fcp_free_port)"
        [[ " ${picked[*]} " == *" $port "* ]] || picked+=("$port")
    done
    echo "${picked[*]}"
}

# Another program may take a port between the probe and the bind: a start that fails so is
# made again from the beginning on other ports, a few times.
start_galera() {
    local attempt
    for attempt in 1 2 3; do
        galera_try_start && return 0
        local logs
        logs="$(tail -n 40 "$FCP_GALERA_BASE"/node*/mariadb.err 2>/dev/null)"
        stop_galera
        if ((attempt < 3)) && grep -q 'Address already in use\|another server running on port\|Bind on TCP/IP port' <<<"$logs"; then
            fcp_log "a port of the Galera cluster was taken; starting it again on other ports:"
            grep -m 2 'Address already in use\|another server running on port\|Bind on TCP/IP port' <<<"$logs" >&2 || true
            continue
        fi
        printf '%s\n' "$logs" >&2
        fcp_die "the Galera cluster did not start"
    done
}

galera_try_start() {
    local started=$SECONDS n ports=() gports=() iports=() sports=() cluster="" base all
    base="$(mktemp -d /tmp/fcpgal.XXXXXX)"
    FCP_GALERA_BASE="$base"
    chmod 755 "$base"
    read -r -a all <<<"$(galera_free_ports)"
    ports=("${all[@]:0:3}")
    gports=("${all[@]:3:3}")
    iports=("${all[@]:6:3}")
    sports=("${all[@]:9:3}")
    for n in 0 1 2; do cluster+="${cluster:+,}127.0.0.1:${gports[n]}"; done

    for n in 1 2 3; do
        local dir="$base/node$n" i=$((n - 1))
        mkdir -p "$dir/data" "$dir/tmp"
        # The script that starts this node: used here, and by a test that killed the node.
        cat >"$dir/start" <<EOF
#!/usr/bin/env bash
# Starts node $n of the test cluster in the background; extra arguments go to mariadbd.
exec setsid mariadbd --no-defaults --user=mysql \\
    --datadir="$dir/data" --tmpdir="$dir/tmp" \\
    --bind-address=127.0.0.1 --port=${ports[i]} --socket="$dir/mysqld.sock" \\
    --pid-file="$dir/mariadb.pid" --log-error="$dir/mariadb.err" \\
    --innodb-log-file-size=8M --innodb-buffer-pool-size=32M \\
    --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0 --skip-log-bin \\
    --binlog-format=ROW --innodb-autoinc-lock-mode=2 \\
    --wsrep-on=ON --wsrep-provider=/usr/lib/galera/libgalera_smm.so \\
    --wsrep-cluster-name=fcp-test --wsrep-node-name=node$n --wsrep-mode=REQUIRED_PRIMARY_KEY \\
    --wsrep-cluster-address=gcomm://$cluster \\
    --wsrep-node-address=127.0.0.1 --wsrep-node-incoming-address=127.0.0.1:${ports[i]} \\
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:${gports[i]};ist.recv_addr=127.0.0.1:${iports[i]};gcache.size=16M;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT6S;evs.install_timeout=PT6S" \\
    --wsrep-sst-method=rsync --wsrep-sst-receive-address=127.0.0.1:${sports[i]} \\
    "\$@" </dev/null >>"$dir/mariadb.out" 2>&1 &
EOF
        chmod 755 "$dir/start"
    done
    chown -R mysql:mysql "$base"

    if ! runuser -u mysql -- mariadb-install-db --no-defaults --datadir="$base/node1/data" \
        --auth-root-authentication-method=socket --skip-test-db >"$base/install.log" 2>&1; then
        cat "$base/install.log" >&2
        fcp_die "mariadb-install-db failed for the Galera cluster"
    fi
    "$base/node1/start" --wsrep-new-cluster
    galera_wait_node 1 60 || return 1
    # Joiners start one after the other: two full transfers at once from one donor would queue.
    for n in 2 3; do
        "$base/node$n/start"
        galera_wait_node "$n" 120 || return 1
    done

    local pw
    pw="$(fcp_secret)"
    mariadb --no-defaults -uroot --socket="$base/node1/mysqld.sock" <<SQL
CREATE USER 'fcp'@'127.0.0.1' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON *.* TO 'fcp'@'127.0.0.1' WITH GRANT OPTION;
SQL
    export FCP_GALERA_HOST=127.0.0.1
    export FCP_GALERA_PORTS="${ports[*]}"
    export FCP_GALERA_USER=fcp
    export FCP_GALERA_PASSWORD="$pw"
    export FCP_GALERA_DIR="$base"
    fcp_log "Galera cluster of 3 nodes on 127.0.0.1 ports ${ports[*]} started in $((SECONDS - started)) s ($base)"
}

# The EXIT trap of a script that starts the cluster: the cluster, then what fcp_cleanup ends, with
# the status the script was leaving with. (Under set -e a failing command in a trap ends the
# trap, so nothing here may return that status before fcp_cleanup has run.)
fcp_cleanup_with_galera() {
    local status=$?
    set +e
    stop_galera
    (exit "$status")
    fcp_cleanup
}

# Ends every node by the pid its server wrote (a test may have started a node again), then
# removes the cluster's folder.
stop_galera() {
    [[ -n $FCP_GALERA_BASE ]] || return 0
    local n pid
    for n in 3 2 1; do
        pid="$(cat "$FCP_GALERA_BASE/node$n/mariadb.pid" 2>/dev/null || true)"
        [[ $pid =~ ^[0-9]+$ ]] && fcp_stop_pid "$pid" "Galera node $n" 60
    done
    rm -rf "$FCP_GALERA_BASE"
    FCP_GALERA_BASE=""
}
