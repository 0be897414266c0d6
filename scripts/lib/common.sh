# Shared by scripts/test, scripts/demo and scripts/bench: packages, build, and the private
# MariaDB server and X display that the suite and the demo run against.
#
# Source it from a bash script that runs with `set -euo pipefail`. Everything started here is
# remembered by pid and ended by fcp_cleanup; callers install it with
#     trap fcp_cleanup EXIT; trap 'exit 130' INT; trap 'exit 143' TERM
# so that a failing test or a Ctrl-C never leaves a server behind.

FCP_REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

FCP_PACKAGES=(
    qt6-base-dev libmariadb-dev mariadb-server mariadb-client
    xvfb xauth openbox xdotool x11-utils imagemagick
    fonts-liberation2 fonts-dejavu-core
    cmake g++ ninja-build pkg-config libgl-dev libxcb1-dev
    clang libclang-rt-14-dev clang-format util-linux
    # The Debian package (scripts/lib/packages.sh): dpkg-dev for cpack's dpkg-shlibdeps, lintian
    # to check it, man-db for lintian's check of the manual page.
    dpkg-dev lintian man-db
    # Qt's own texts in Brazilian Portuguese (qtbase_pt_BR.qm), loaded at start-up and packed
    # beside the Windows program.
    qt6-translations-l10n
)
# Spreadsheet files: the library that writes .xlsx, the one that opens its zip, and a real
# spreadsheet program (without its desktop parts) for the round-trip test; the locale definitions,
# from which a test makes a Brazilian C locale.
FCP_PACKAGES+=(libxlsxwriter-dev libzip-dev libreoffice-calc-nogui locales)
# The three-node cluster of the replicated database's tests (scripts/lib/galera.sh).
FCP_PACKAGES+=(galera-4 rsync)

# State of what this shell started; empty when nothing runs.
FCP_DB_PID=""
FCP_DB_SOCKDIR=""
FCP_XVFB_PID=""
FCP_WM_PID=""
FCP_CHILD_PIDS=()
FCP_RUNTIME_DIR=""

fcp_log() { printf '%s: %s\n' "$(basename "$0")" "$*" >&2; }
fcp_die() { fcp_log "$*"; exit 1; }

# A random secret for a database account: hex only, so that it needs no quoting in SQL or INI.
fcp_secret() { od -An -N18 -tx1 /dev/urandom | tr -d ' \n'; }

# True while pid runs. A child that has exited stays visible to `kill -0` as a zombie until it
# is reaped, so its state counts too.
fcp_pid_running() {
    local state
    kill -0 "$1" 2>/dev/null || return 1
    state="$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null)" || return 1
    [[ -n $state && ${state:0:1} != Z ]]
}

# Ends one process of ours: TERM, then KILL after `timeout` seconds, then reaps it.
fcp_stop_pid() {
    local pid="$1" what="$2" timeout="${3:-30}" i
    [[ -n $pid ]] || return 0
    if fcp_pid_running "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        for ((i = 0; i < timeout * 10; i++)); do
            fcp_pid_running "$pid" || break
            sleep 0.1
        done
        if fcp_pid_running "$pid"; then
            fcp_log "$what (pid $pid) did not stop within ${timeout}s; killing it"
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    wait "$pid" 2>/dev/null || true
}

# Runs a long command (the suite, the program) as a child that fcp_cleanup ends. Bash runs a
# trap only once the foreground command has returned, so a TERM sent to the script would
# otherwise wait for the whole suite; `wait` is interrupted by it at once.
fcp_run() {
    local rc=0 pid
    "$@" &
    pid=$!
    fcp_track_pid "$pid"
    wait "$pid" || rc=$?
    fcp_untrack_pid "$pid"
    return "$rc"
}

fcp_track_pid() { FCP_CHILD_PIDS+=("$1"); }

fcp_untrack_pid() {
    local keep=() p
    for p in "${FCP_CHILD_PIDS[@]}"; do [[ $p == "$1" ]] || keep+=("$p"); done
    FCP_CHILD_PIDS=("${keep[@]}")
}

fcp_as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        fcp_die "need root (or sudo) to run: $*"
    fi
}

# Installs whatever of FCP_PACKAGES is missing. "Installed" is read from dpkg's status word:
# `dpkg -s` also succeeds for a package that was removed but left its configuration behind.
ensure_packages() {
    local missing=() p
    for p in "${FCP_PACKAGES[@]}"; do
        if [[ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != installed ]]; then
            missing+=("$p")
        fi
    done
    ((${#missing[@]} == 0)) && return 0
    fcp_log "installing: ${missing[*]}"
    # Other builds on the machine may hold dpkg's lock: wait for it rather than fail.
    fcp_as_root apt-get -o DPkg::Lock::Timeout=900 update
    fcp_as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y "${missing[@]}"
}

# FCP_BUILD_JOBS bounds the compilers running at once (default: all cores), for several trees
# built side by side on one machine.
fcp_build_jobs() {
    echo "${FCP_BUILD_JOBS:-$(nproc)}"
}

# build_tree DIR [cmake args...]: configure (Ninja, RelWithDebInfo) and build with all cores.
# A relative DIR is taken from the repository root. It prints one line a step; CMake's and the
# compiler's own output go to DIR/configure.log and DIR/build.log, and what matters of them (the
# warnings, or the end of a failed step) is shown. FCP_VERBOSE=1 shows everything as it comes.
build_tree() {
    local dir="$1" started rc=0
    shift
    [[ $dir == /* ]] || dir="$FCP_REPO_ROOT/$dir"
    mkdir -p "$dir"
    if [[ ${FCP_VERBOSE:-0} == 1 ]]; then
        cmake -S "$FCP_REPO_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" || return
        cmake --build "$dir" -j "$(fcp_build_jobs)"
        return
    fi
    fcp_log "configuring $dir"
    if ! cmake -S "$FCP_REPO_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" \
        >"$dir/configure.log" 2>&1; then
        tail -n 40 "$dir/configure.log" >&2
        fcp_log "configuring failed (log: $dir/configure.log)"
        return 1
    fi
    fcp_log "building $dir with $(fcp_build_jobs) jobs (log: $dir/build.log)"
    started=$SECONDS
    cmake --build "$dir" -j "$(fcp_build_jobs)" >"$dir/build.log" 2>&1 || rc=$?
    # The warnings, each once, whatever the outcome.
    grep -E ': warning: ' "$dir/build.log" | sort -u >&2 || true
    if ((rc != 0)); then
        grep -E ': error: |FAILED: |undefined reference' "$dir/build.log" | head -n 60 >&2 || true
        tail -n 20 "$dir/build.log" >&2
        fcp_log "building failed (log: $dir/build.log)"
        return "$rc"
    fi
    fcp_log "built in $((SECONDS - started)) s"
}

# True when nothing listens on 127.0.0.1:port. A refused connection is the answer we want.
fcp_port_free() {
    ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

fcp_free_port() {
    local i port
    for ((i = 0; i < 200; i++)); do
        port=$((20000 + (RANDOM * 32768 + RANDOM) % 40001))
        if fcp_port_free "$port"; then
            echo "$port"
            return 0
        fi
    done
    fcp_die "no free loopback port found in 20000-60000"
}

fcp_write_root_cnf() {
    (
        umask 077
        printf '[client]\nuser=root\nsocket=%s\n' "$1" >"$FCP_DB_ROOT_CNF"
        if [[ -n $2 ]]; then printf 'password=%s\n' "$2" >>"$FCP_DB_ROOT_CNF"; fi
    )
}

# Runs the client as the server's root account through the private socket.
fcp_db_root() {
    mariadb --defaults-file="$FCP_DB_ROOT_CNF" "$@"
}

# start_mariadb DIR: a server of our own, data in DIR/mariadb-data, on a free loopback port (or
# FCP_DB_PORT), with the server's default buffer pool (or FCP_DB_BUFFER_POOL, e.g. 2G).
#
# It reads no option file (--no-defaults), so it never meets the machine's own server or its
# settings. The socket lives in a short temporary folder, since the server refuses a socket path
# of more than about 100 characters and a CI clone can be deep. The server's own defaults are
# kept on purpose: character-set-server stays latin1, as a deployment left at its defaults
# speaks, and the default sql_mode of 10.11 has no ONLY_FULL_GROUP_BY, which the listing query
# (a description read beside a grouped code and NCM) needs.
#
# Exports FCP_TEST_HOST, FCP_TEST_PORT, FCP_TEST_USER, FCP_TEST_PASSWORD (an account "fcp" with
# every privilege, for tests that make and drop their own databases), FCP_TEST_SOCKET, and
# FCP_DB_ROOT_CNF (a client option file for the root account; see fcp_db_root).
start_mariadb() {
    local dir="$1" datadir attempt port user_opt=() i
    [[ $dir == /* ]] || dir="$FCP_REPO_ROOT/$dir"
    [[ -z $FCP_DB_PID ]] || fcp_die "start_mariadb: a server of this script runs already"
    mkdir -p "$dir"
    dir="$(cd "$dir" && pwd)"
    datadir="$dir/mariadb-data"
    mkdir -p "$datadir"
    # The server's own temporary tables go beside its data, not under the shared /tmp, where
    # anything else on the machine may clear them from under a running statement.
    local tmpdir="$dir/mariadb-tmp"
    mkdir -p "$tmpdir"

    # mariadbd refuses to run as root unless told which account to run as.
    [[ $(id -u) -eq 0 ]] && user_opt=(--user=root)

    if [[ -z "$(ls -A "$datadir")" ]]; then
        if ! mariadb-install-db --no-defaults --datadir="$datadir" "${user_opt[@]}" \
            --auth-root-authentication-method=normal --skip-test-db \
            >"$dir/mariadb-install.log" 2>&1; then
            cat "$dir/mariadb-install.log" >&2
            rm -rf "$datadir"
            fcp_die "mariadb-install-db failed"
        fi
    fi

    FCP_DB_SOCKDIR="$(mktemp -d /tmp/fcpdb.XXXXXX)"
    chmod 700 "$FCP_DB_SOCKDIR"
    local socket="$FCP_DB_SOCKDIR/mysqld.sock"

    # root gets a password once, kept inside the data folder so that it goes with the data: a
    # later run on the same data logs in with it, a fresh data folder starts without one.
    local root_pw_file="$datadir/fcp-root.pw" root_pw=""
    [[ -s $root_pw_file ]] && root_pw="$(cat "$root_pw_file")"

    # Option files keep the secrets out of the process list.
    FCP_DB_ROOT_CNF="$FCP_DB_SOCKDIR/root.cnf"
    fcp_write_root_cnf "$socket" "$root_pw"

    # Another program may take the port between the probe and the bind: try a few. FCP_DB_PORT
    # names the port instead (one try), so that runs on a shared machine can be kept apart.
    local attempts=5
    if [[ -n ${FCP_DB_PORT:-} ]]; then
        [[ $FCP_DB_PORT =~ ^[0-9]+$ ]] || fcp_die "FCP_DB_PORT is not a port number: $FCP_DB_PORT"
        fcp_port_free "$FCP_DB_PORT" || fcp_die "FCP_DB_PORT $FCP_DB_PORT is taken on 127.0.0.1"
        attempts=1
    fi
    for ((attempt = 1; attempt <= attempts; attempt++)); do
        port="${FCP_DB_PORT:-$(fcp_free_port)}"
        : >"$dir/mariadb.err"
        mariadbd --no-defaults "${user_opt[@]}" \
            --datadir="$datadir" \
            --tmpdir="$tmpdir" \
            --bind-address=127.0.0.1 --port="$port" \
            --socket="$socket" \
            --pid-file="$dir/mariadb.pid" \
            --log-error="$dir/mariadb.err" \
            --innodb-flush-log-at-trx-commit=2 \
            --innodb-doublewrite=0 \
            ${FCP_DB_BUFFER_POOL:+--innodb-buffer-pool-size="$FCP_DB_BUFFER_POOL"} \
            </dev/null >>"$dir/mariadb.out" 2>&1 &
        FCP_DB_PID=$!

        for ((i = 0; i < 600; i++)); do
            fcp_pid_running "$FCP_DB_PID" || break
            if [[ -S $socket ]] && fcp_db_root -N -B -e 'SELECT 1' >/dev/null 2>&1; then
                break
            fi
            sleep 0.1
        done

        if fcp_pid_running "$FCP_DB_PID" && fcp_db_root -N -B -e 'SELECT 1' >/dev/null 2>&1; then
            break
        fi
        fcp_stop_pid "$FCP_DB_PID" "MariaDB server" 30
        FCP_DB_PID=""
        if grep -q 'Address already in use\|Bind on TCP/IP port' "$dir/mariadb.err" && ((attempt < attempts)); then
            continue
        fi
        cat "$dir/mariadb.err" >&2
        fcp_die "the private MariaDB server did not start or refused root (log: $dir/mariadb.err)"
    done

    local fcp_pw set_root=""
    fcp_pw="$(fcp_secret)"
    if [[ -z $root_pw ]]; then
        root_pw="$(fcp_secret)"
        (umask 077; printf '%s\n' "$root_pw" >"$root_pw_file")
        set_root="ALTER USER 'root'@'localhost' IDENTIFIED BY '$root_pw';"
    fi

    # The install leaves root accounts without a password on every loopback name, and some
    # versions add anonymous accounts, which would match any user name a test logs in with:
    # keep root on localhost only, with a password, and drop the rest.
    local drops
    drops="$(fcp_db_root -N -B -e "SELECT CONCAT('DROP USER ', QUOTE(User), '@', QUOTE(Host), ';')
        FROM mysql.user WHERE User = '' OR (User = 'root' AND Host <> 'localhost')")"
    fcp_db_root <<SQL
$drops
CREATE OR REPLACE USER 'fcp'@'127.0.0.1' IDENTIFIED BY '$fcp_pw';
CREATE OR REPLACE USER 'fcp'@'localhost' IDENTIFIED BY '$fcp_pw';
GRANT ALL PRIVILEGES ON *.* TO 'fcp'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'fcp'@'localhost' WITH GRANT OPTION;
$set_root
SQL
    fcp_write_root_cnf "$socket" "$root_pw"

    export FCP_TEST_HOST=127.0.0.1
    export FCP_TEST_PORT="$port"
    export FCP_TEST_USER=fcp
    export FCP_TEST_PASSWORD="$fcp_pw"
    export FCP_TEST_SOCKET="$socket"
    export FCP_DB_ROOT_CNF
    fcp_log "private MariaDB (pid $FCP_DB_PID) on 127.0.0.1:$port, data in $datadir"
}

stop_mariadb() {
    if [[ -n $FCP_DB_PID ]]; then
        # A clean shutdown can take a while when InnoDB has work to flush.
        fcp_stop_pid "$FCP_DB_PID" "MariaDB server" 60
        FCP_DB_PID=""
    fi
    if [[ -n $FCP_DB_SOCKDIR ]]; then
        rm -rf "$FCP_DB_SOCKDIR"
        FCP_DB_SOCKDIR=""
    fi
}

# start_xvfb [LOGDIR]: an X server on a free display (or FCP_DISPLAY), with openbox as its window manager (the
# tests of moves, focus and activation need one). It listens on no TCP port, and it keeps no
# access cookie on purpose: tests run copies of the program as another user, and those must reach
# the display too. Exports FCP_XVFB_DISPLAY.
start_xvfb() {
    local logdir="${1:-$FCP_REPO_ROOT/build}" n attempt i
    [[ $logdir == /* ]] || logdir="$FCP_REPO_ROOT/$logdir"
    mkdir -p "$logdir"
    [[ -z $FCP_XVFB_PID ]] || fcp_die "start_xvfb: an X server of this script runs already"

    # FCP_DISPLAY (":57" or "57") names the display instead of a free one picked at random.
    local attempts=20 wanted="${FCP_DISPLAY:-}"
    wanted="${wanted#:}"
    if [[ -n $wanted ]]; then
        [[ $wanted =~ ^[0-9]+$ ]] || fcp_die "FCP_DISPLAY is not a display number: $FCP_DISPLAY"
        [[ -e /tmp/.X$wanted-lock || -e /tmp/.X11-unix/X$wanted ]] && fcp_die "display :$wanted is taken"
        attempts=1
    fi
    for ((attempt = 1; attempt <= attempts; attempt++)); do
        n="${wanted:-$((100 + RANDOM % 900))}"
        [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >"$logdir/xvfb.log" 2>&1 &
        FCP_XVFB_PID=$!
        for ((i = 0; i < 100; i++)); do
            fcp_pid_running "$FCP_XVFB_PID" || break
            DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
            sleep 0.1
        done
        if fcp_pid_running "$FCP_XVFB_PID" && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
            break
        fi
        # Most likely another server took the display number first: try another.
        fcp_stop_pid "$FCP_XVFB_PID" Xvfb 5
        FCP_XVFB_PID=""
    done
    [[ -n $FCP_XVFB_PID ]] || { cat "$logdir/xvfb.log" >&2; fcp_die "Xvfb did not start"; }

    DISPLAY=":$n" openbox --sm-disable </dev/null >"$logdir/openbox.log" 2>&1 &
    FCP_WM_PID=$!
    # The window manager is ready once it has announced itself on the root window.
    for ((i = 0; i < 100; i++)); do
        fcp_pid_running "$FCP_WM_PID" || { cat "$logdir/openbox.log" >&2; fcp_die "openbox did not start"; }
        DISPLAY=":$n" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    export FCP_XVFB_DISPLAY=":$n"
    fcp_log "Xvfb (pid $FCP_XVFB_PID) with openbox (pid $FCP_WM_PID) on display :$n"
}

stop_xvfb() {
    if [[ -n $FCP_WM_PID ]]; then
        fcp_stop_pid "$FCP_WM_PID" openbox 10
        FCP_WM_PID=""
    fi
    if [[ -n $FCP_XVFB_PID ]]; then
        fcp_stop_pid "$FCP_XVFB_PID" Xvfb 10
        FCP_XVFB_PID=""
    fi
}

# A runtime folder of our own (XDG_RUNTIME_DIR), so that what the program keeps there, such as
# its single-instance marker, never meets a copy that the user runs at the same time.
use_private_runtime_dir() {
    [[ -n $FCP_RUNTIME_DIR ]] && return 0
    FCP_RUNTIME_DIR="$(mktemp -d /tmp/fcprt.XXXXXX)"
    chmod 700 "$FCP_RUNTIME_DIR"
    export XDG_RUNTIME_DIR="$FCP_RUNTIME_DIR"
}

# Ends everything this shell started, keeping the exit status the script was leaving with.
fcp_cleanup() {
    local status=$? p
    set +e
    for p in "${FCP_CHILD_PIDS[@]}"; do fcp_stop_pid "$p" "process" 30; done
    FCP_CHILD_PIDS=()
    stop_xvfb
    stop_mariadb
    if [[ -n $FCP_RUNTIME_DIR ]]; then
        rm -rf "$FCP_RUNTIME_DIR"
        FCP_RUNTIME_DIR=""
    fi
    return "$status"
}
