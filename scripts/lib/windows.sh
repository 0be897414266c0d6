# Shared by scripts/build-windows and scripts/test: where the Windows toolchain lives, how its parts
# are keyed, and how Windows programs run here under Wine.
#
# Source it after scripts/lib/common.sh.

WIN_PACKAGES=(
    g++-mingw-w64-x86-64-posix wine64 dpkg-dev patch
    cmake ninja-build pkg-config zip unzip util-linux
    qt6-base-dev qt6-base-dev-tools libmariadb-dev
    xvfb xauth x11-utils
    libz-mingw-w64-dev
    # The program's icon (drawn from packaging/quorvane.svg, packed as .ico), the MSI and its checks.
    imagemagick icoutils wixl msitools
    # qtbase_pt_BR.qm, packed beside the program.
    qt6-translations-l10n
)

WIN_TRIPLET=x86_64-w64-mingw32
WIN_WINE=/usr/lib/wine/wine64
WIN_BUILD="${QUORVANE_WIN_BUILD:-$FCP_REPO_ROOT/build-win}"

# Built Qt and Connector/C live outside the clone, so that every clone and every later run on this
# machine reuses them. Each part goes in a folder named by its version and a digest of everything
# that shapes the result (switches, toolchain file, compiler version), so a change of any of them
# makes a new folder instead of reusing a wrong one.
win_cache_root() {
    if [[ -n ${QUORVANE_WIN_CACHE:-} ]]; then
        echo "$QUORVANE_WIN_CACHE"
    elif [[ $(id -u) -eq 0 ]]; then
        echo /var/cache/quorvane
    else
        echo "${XDG_CACHE_HOME:-$HOME/.cache}/quorvane"
    fi
}

# The switches of Qt for Windows. Debian's source lacks wintab.h, so tablet events are off; with
# OpenGL off, 6.4.2's Windows platform plugin does not compile, so desktop OpenGL stays on. The
# third-party libraries are Qt's bundled ones, since nothing of the build machine may leak in.
WIN_QT_SWITCHES=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_network=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    -DFEATURE_opengl_desktop=ON -DFEATURE_tabletevent=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_fontconfig=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_doubleconversion=OFF
)

# Connector/C for Windows: TLS through Windows' own Schannel, no OpenSSL. The authentication
# plugins that MySQL 8 and MariaDB servers ask for are built into the DLL, so no plugin folder has
# to be shipped; the others (the interactive dialog, the clear-text password, shared memory) are
# built as plugins of their own and not shipped.
WIN_CC_SWITCHES=(
    -DCMAKE_BUILD_TYPE=Release -DWITH_SSL=SCHANNEL -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF
    -DWITH_EXTERNAL_ZLIB=OFF -DWITH_MYSQLCOMPAT=OFF
    -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC
    -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC
)
# Patches applied to Connector/C before it is built; their text is part of its cache folder's digest.
WIN_CC_PATCHES=("$FCP_REPO_ROOT/scripts/patches/connector-c-schannel-nonblocking.patch")

# The spreadsheet libraries for Windows, shared DLLs beside the program: libzip without the
# compression methods and ciphers a workbook does not use, libxlsxwriter with its bundled minizip
# and its own number writer (printf would take the locale's decimal comma). zlib is Debian's
# libz-mingw-w64.
WIN_ZIP_SWITCHES=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
)
WIN_XLSX_SWITCHES=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DUSE_SYSTEM_MINIZIP=OFF -DUSE_DTOA_LIBRARY=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
)

# The source versions fetched by scripts/build-windows: those of the host's own Qt and Connector/C
# where the archive still serves them, so that moc, rcc and uic of the host fit the Windows Qt and
# both platforms speak through the same client.
win_qt_version() { cat "$(win_cache_root)/src/qt6-base.version"; }
win_mariadb_version() { cat "$(win_cache_root)/src/mariadb.version"; }

win_zip_version() { cat "$(win_cache_root)/src/libzip.version"; }
win_xlsx_version() { cat "$(win_cache_root)/src/libxlsxwriter.version"; }

win_digest() {
    {
        printf '%s\n' "$@"
        cat "$FCP_REPO_ROOT/cmake/mingw-w64-x86_64.cmake"
        "$WIN_TRIPLET-g++-posix" -dumpfullversion 2>/dev/null || true
    } | sha256sum | cut -c1-12
}

win_qt_prefix() {
    local v
    v="$(win_qt_version)"
    echo "$(win_cache_root)/qt-${v//[:~]/_}-$(win_digest "${WIN_QT_SWITCHES[@]}")"
}

win_cc_prefix() {
    local v
    v="$(win_mariadb_version)"
    echo "$(win_cache_root)/connector-c-${v//[:~]/_}-$(win_digest "${WIN_CC_SWITCHES[@]}" "$(cat "${WIN_CC_PATCHES[@]}")")"
}

win_zip_prefix() {
    local v
    v="$(win_zip_version)"
    echo "$(win_cache_root)/libzip-${v//[:~]/_}-$(win_digest "${WIN_ZIP_SWITCHES[@]}")"
}

win_xlsx_prefix() {
    local v
    v="$(win_xlsx_version)"
    echo "$(win_cache_root)/libxlsxwriter-${v//[:~]/_}-$(win_digest "${WIN_XLSX_SWITCHES[@]}")"
}

# The folders of the DLLs a Windows program built here needs at run time: Qt, Connector/C, the
# spreadsheet libraries, zlib and the MinGW runtime (libstdc++-6, libgcc_s_seh-1, libwinpthread-1).
win_runtime_dirs() {
    local gcc_dir
    gcc_dir="$(dirname "$("$WIN_TRIPLET-g++-posix" -print-file-name=libstdc++-6.dll)")"
    printf '%s\n' "$(win_qt_prefix)/install/bin" "$(win_cc_prefix)/install/lib/mariadb" \
        "$(win_zip_prefix)/install/bin" "$(win_xlsx_prefix)/install/bin" \
        "$gcc_dir" "/usr/$WIN_TRIPLET/lib"
}

# Wine's view of a Unix path: the Z: drive maps the Unix root.
win_path() { printf 'Z:%s' "${1//\//\\}"; }

# win_wine_env PREFIX: the environment under which Windows programs run here. The prefix lies
# under the build tree; the DLL folders go on Wine's PATH; Wine's own diagnostics stay quiet.
win_wine_env() {
    local prefix="$1" dirs=() d
    while IFS= read -r d; do dirs+=("$(win_path "$d")"); done < <(win_runtime_dirs)
    export WINEPREFIX="$prefix"
    export WINEARCH=win64
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    WINEPATH="$(IFS=';'; echo "${dirs[*]}")"
    export WINEPATH
}

# win_prepare_prefix PREFIX LOG: makes the Wine prefix once, before any program runs in it, and
# waits until it is complete (a program started while it is being made fails to load).
win_prepare_prefix() {
    local prefix="$1" log="$2"
    win_wine_env "$prefix"
    if [[ ! -f $prefix/system.reg ]]; then
        mkdir -p "$prefix"
        "$WIN_WINE" wineboot --init >"$log" 2>&1 || { tail -n 40 "$log" >&2; return 1; }
    fi
    # wineboot returns before the server has written everything; waiting for it ends that.
    /usr/lib/wine/wineserver -w
}
