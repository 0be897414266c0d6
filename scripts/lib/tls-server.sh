# A second private MariaDB server that speaks TLS only, beside the one of common.sh, for the tests
# of encrypted and verified connections; and an ed25519 account on both servers.
#
# Source it after scripts/lib/common.sh, and call start_tls_mariadb after start_mariadb: its
# socket lives in the same private folder and the server is ended by fcp_cleanup with the other
# children of the script.
#
# The certificates are made afresh at every start with openssl, in DIR/mariadb-tls/certs; none is
# kept in the repository:
#   ca.pem          the CA that signed the server's certificate
#   other-ca.pem    a CA that signed nothing the server shows
# The server's certificate names "localhost" and 127.0.0.1. The server listens on 127.0.0.1 and
# on 127.0.0.2, so a client that asks for 127.0.0.2 is shown a certificate for another host.
#
# Exports FCP_TLS_HOST, FCP_TLS_PORT, FCP_TLS_OTHER_HOST, FCP_TLS_CA, FCP_TLS_OTHER_CA (the
# account is FCP_TEST_USER with a password of its own, FCP_TLS_PASSWORD), and FCP_ED25519_USER and
# FCP_ED25519_PASSWORD, an account that logs in with ed25519 on both servers.

FCP_TLS_DB_PID=""

# tls_make_certs DIR: a CA, a server certificate signed by it, and a second CA.
tls_make_certs() {
    local certs="$1"
    rm -rf "$certs"
    mkdir -p "$certs"
    (
        umask 077
        cd "$certs"
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quorvane test CA" \
            -keyout ca.key -out ca.pem
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quorvane other test CA" \
            -keyout other-ca.key -out other-ca.pem
        openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key -out server.csr
        printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
            >server.ext
        openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
            -extfile server.ext -out server.pem
        rm -f ca.key other-ca.key server.csr server.ext ca.srl
        # The CA files are read by the tests; only the server's key stays private.
        chmod 644 ca.pem other-ca.pem server.pem
    ) >"$certs/openssl.log" 2>&1 || { cat "$certs/openssl.log" >&2; fcp_die "openssl could not make the test certificates"; }
}

# start_tls_mariadb DIR: the TLS-only server, data in DIR/mariadb-tls/data, on a free loopback port.
start_tls_mariadb() {
    local dir="$1" base datadir port attempt i user_opt=()
    [[ $dir == /* ]] || dir="$FCP_REPO_ROOT/$dir"
    [[ -n $FCP_DB_SOCKDIR ]] || fcp_die "start_tls_mariadb: start_mariadb first"
    [[ -z $FCP_TLS_DB_PID ]] || fcp_die "start_tls_mariadb: a TLS server of this script runs already"
    base="$dir/mariadb-tls"
    datadir="$base/data"
    mkdir -p "$datadir" "$base/tmp"
    [[ $(id -u) -eq 0 ]] && user_opt=(--user=root)

    tls_make_certs "$base/certs"
    if [[ -z "$(ls -A "$datadir")" ]]; then
        mariadb-install-db --no-defaults --datadir="$datadir" "${user_opt[@]}" --skip-test-db \
            >"$base/install.log" 2>&1 || { cat "$base/install.log" >&2; rm -rf "$datadir"; fcp_die "mariadb-install-db failed for the TLS server"; }
    fi

    # The accounts come from an init file read at every start, so the server needs no root
    # session of ours: fresh passwords each run, nothing but the test accounts, no anonymous ones.
    local socket="$FCP_DB_SOCKDIR/tls.sock" init="$FCP_DB_SOCKDIR/tls-init.sql" tls_pw
    tls_pw="$(fcp_secret)"
    FCP_ED25519_USER=fcp_ed
    FCP_ED25519_PASSWORD="${FCP_ED25519_PASSWORD:-$(fcp_secret)}"
    (
        umask 077
        cat >"$init" <<SQL
DELETE FROM mysql.global_priv WHERE User = '' OR (User = 'root' AND Host <> 'localhost');
FLUSH PRIVILEGES;
CREATE OR REPLACE USER '$FCP_TEST_USER'@'127.0.0.1' IDENTIFIED BY '$tls_pw';
CREATE OR REPLACE USER '$FCP_TEST_USER'@'localhost' IDENTIFIED BY '$tls_pw';
GRANT ALL PRIVILEGES ON *.* TO '$FCP_TEST_USER'@'127.0.0.1';
GRANT ALL PRIVILEGES ON *.* TO '$FCP_TEST_USER'@'localhost';
CREATE OR REPLACE USER '$FCP_ED25519_USER'@'127.0.0.1' IDENTIFIED VIA ed25519 USING PASSWORD('$FCP_ED25519_PASSWORD');
CREATE OR REPLACE USER '$FCP_ED25519_USER'@'localhost' IDENTIFIED VIA ed25519 USING PASSWORD('$FCP_ED25519_PASSWORD');
SQL
    )

    for ((attempt = 1; attempt <= 5; attempt++)); do
        port="$(fcp_free_port)"
        : >"$base/mariadb.err"
        mariadbd --no-defaults "${user_opt[@]}" \
            --datadir="$datadir" --tmpdir="$base/tmp" \
            --bind-address=127.0.0.1,127.0.0.2 --port="$port" --socket="$socket" \
            --pid-file="$base/mariadb.pid" --log-error="$base/mariadb.err" \
            --innodb-flush-log-at-trx-commit=2 --innodb-doublewrite=0 --innodb-buffer-pool-size=16M \
            --plugin-load-add=auth_ed25519 --init-file="$init" \
            --ssl-ca="$base/certs/ca.pem" --ssl-cert="$base/certs/server.pem" \
            --ssl-key="$base/certs/server.key" --require-secure-transport=ON \
            </dev/null >>"$base/mariadb.out" 2>&1 &
        FCP_TLS_DB_PID=$!
        fcp_track_pid "$FCP_TLS_DB_PID"
        for ((i = 0; i < 600; i++)); do
            fcp_pid_running "$FCP_TLS_DB_PID" || break
            grep -q 'ready for connections' "$base/mariadb.err" && break
            sleep 0.1
        done
        grep -q 'ready for connections' "$base/mariadb.err" && fcp_pid_running "$FCP_TLS_DB_PID" && break
        fcp_stop_pid "$FCP_TLS_DB_PID" "TLS MariaDB server" 30
        fcp_untrack_pid "$FCP_TLS_DB_PID"
        FCP_TLS_DB_PID=""
        if grep -q 'Address already in use\|Bind on TCP/IP port' "$base/mariadb.err" && ((attempt < 5)); then
            continue
        fi
        cat "$base/mariadb.err" >&2
        fcp_die "the TLS MariaDB server did not start (log: $base/mariadb.err)"
    done
    rm -f "$init"

    # The same ed25519 account on the plain server, for a login in clear.
    if [[ "$(fcp_db_root -N -B -e "SELECT COUNT(*) FROM information_schema.PLUGINS WHERE PLUGIN_NAME = 'ed25519'")" == 0 ]]; then
        fcp_db_root -e "INSTALL SONAME 'auth_ed25519'"
    fi
    fcp_db_root <<SQL
CREATE OR REPLACE USER '$FCP_ED25519_USER'@'127.0.0.1' IDENTIFIED VIA ed25519 USING PASSWORD('$FCP_ED25519_PASSWORD');
CREATE OR REPLACE USER '$FCP_ED25519_USER'@'localhost' IDENTIFIED VIA ed25519 USING PASSWORD('$FCP_ED25519_PASSWORD');
SQL

    export FCP_TLS_HOST=127.0.0.1
    export FCP_TLS_OTHER_HOST=127.0.0.2
    export FCP_TLS_PORT="$port"
    export FCP_TLS_PASSWORD="$tls_pw"
    export FCP_TLS_CA="$base/certs/ca.pem"
    export FCP_TLS_OTHER_CA="$base/certs/other-ca.pem"
    export FCP_ED25519_USER FCP_ED25519_PASSWORD
    fcp_log "private TLS-only MariaDB (pid $FCP_TLS_DB_PID) on 127.0.0.1:$port and 127.0.0.2:$port"
}
