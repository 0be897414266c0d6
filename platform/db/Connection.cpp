#include "platform/db/Connection.h"

#include "platform/db/ConnectionLog.h"
#include "platform/db/DbError.h"
#include "platform/db/ServerCall.h"
#include "platform/db/Statement.h"
#include "platform/db/TlsErrorText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <mysql.h>

Q_LOGGING_CATEGORY(lcConnection, "quorvane.connection", QtInfoMsg)

QString statementKind(const QString& sql) {
    const QString trimmed = sql.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size() && trimmed[end].isLetter())
        ++end;
    return trimmed.left(end).toUpper();
}

namespace {
constexpr unsigned int kConnectTimeoutSeconds = 120;
constexpr int kDefaultPort = 3306;
// Saves are single statements that must be committed as they run, whatever the server's default
// (autocommit off globally or through init_connect would keep every save in a transaction that is
// never committed). A metadata lock held elsewhere would otherwise hold a save for the server's
// lock_wait_timeout, a day by default: give up after a minute, as InnoDB's row locks do after 50 s.
const char kSessionSetup[] = "SET SESSION autocommit = 1, SESSION lock_wait_timeout = 60";
} // namespace

namespace {
// A peer that died or a link that went dead without a word (a dropped VPN, a suspended server)
// would leave a wait with nothing to end it: the system's keep-alive probes notice it.
void keepAlive(my_socket socket) {
    int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
#if defined(TCP_KEEPIDLE) && defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    // About two minutes of silence and five unanswered probes ten seconds apart, instead of the
    // system's two hours.
    int idle = 120, interval = 10, count = 5;
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, reinterpret_cast<const char*>(&idle), sizeof idle);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, reinterpret_cast<const char*>(&interval),
                 sizeof interval);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, reinterpret_cast<const char*>(&count), sizeof count);
#endif
}
} // namespace

Connection::Connection(QObject* parent) : QObject(parent) {}

Connection::~Connection() {
    close();
}

void Connection::setSettings(const ConnectionSettings& settings) {
    m_settings = settings;
}

void Connection::open() {
    if (m_mysql)
        return;
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql)
        throw DbError(QStringLiteral("Out of memory"), 2008);

    // Only the handshake is bounded: a server that accepts and never answers would otherwise hang
    // the start for ever, while statements afterwards may take as long as the listing needs.
    unsigned int timeout = kConnectTimeoutSeconds;
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // "localhost" would go through the Unix socket and ignore the port; the settings name a TCP
    // server, so always speak TCP.
    unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    // The character set travels in the handshake only (no statement is sent). utf8mb4, because a
    // server left at its defaults would speak latin1 and garble the accented descriptions.
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // A silent reconnect would drop prepared statements and the session behind our back.
    my_bool reconnect = 0;
    mysql_optionsv(mysql, MYSQL_OPT_RECONNECT, &reconnect);
    // The program never reads local files for the server.
    my_bool localInfile = 0;
    mysql_optionsv(mysql, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    // TLS whenever the server offers it. Connector/C 3.3 uses none unless asked and, asked this
    // way, neither checks the certificate nor refuses a server that offers no TLS (later versions
    // verify by default): that is the MySQL 8 client's default mode, and meant so here.
    my_bool useTls = 1;
    mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &useTls);
    my_bool verify = 0;
    QByteArray caFile;
    if (!m_settings.tlsCaFile.isEmpty()) {
        // Checked here, so that a wrong path gives its own message and nothing goes to the server.
        const QFileInfo ca(m_settings.tlsCaFile);
        if (!ca.isFile() || !ca.isReadable()) {
            mysql_close(mysql);
            throw DbError(tlsCaFileUnreadableText(QDir::toNativeSeparators(m_settings.tlsCaFile)), 2026,
                          DbError::AlreadyExplained);
        }
        caFile = QFile::encodeName(m_settings.tlsCaFile);
        mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, caFile.constData());
        // The chain up to that CA and the host name the connection asked for; with it, the library
        // refuses a server without TLS before sending the credentials.
        verify = 1;
    }
    mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    // Connector/C 3.3 answers a server's switch to the clear-text or dialog method with the
    // password as it stands (it ignores MYSQL_ENABLE_CLEARTEXT_PLUGIN), so anyone between the
    // program and an unverified server could ask for it. Those methods (PAM accounts) are allowed
    // only once the server has proved who it is.
    mysql_optionsv(mysql, MARIADB_OPT_RESTRICTED_AUTH,
                   verify ? "mysql_native_password,caching_sha2_password,sha256_password,client_ed25519,"
                            "auth_gssapi_client,mysql_clear_password,dialog"
                          : "mysql_native_password,caching_sha2_password,sha256_password,client_ed25519,"
                            "auth_gssapi_client");
    // Calls wait on the socket in ServerCall, so that a long wait can be seen.
    mysql_optionsv(mysql, MYSQL_OPT_NONBLOCK, 0);

    const QByteArray host =
        (m_settings.server.isEmpty() ? QStringLiteral("localhost") : m_settings.server).toUtf8();
    const QByteArray user = m_settings.user.toUtf8();
    const QByteArray password = m_settings.password.toUtf8();
    const QByteArray database = m_settings.database.toUtf8();
    const unsigned int port = m_settings.port == 0 ? kDefaultPort : unsigned(m_settings.port);

    qCDebug(lcConnection, "opening %s:%u, database \"%s\", user \"%s\"", host.constData(), port,
            database.constData(), user.constData());
    QElapsedTimer timer;
    timer.start();
    MYSQL* connected = nullptr;
    ServerCall::run(
        mysql,
        [&] {
            return mysql_real_connect_start(
                &connected, mysql, host.constData(), user.constData(), password.constData(),
                database.isEmpty() ? nullptr : database.constData(), port, nullptr, CLIENT_FOUND_ROWS);
        },
        [&](int ready) { return mysql_real_connect_cont(&connected, mysql, ready); });
    int failed = connected ? 0 : 1;
    // Connector/C 3.3 falls back to clear without a word when the server offers no TLS and no CA
    // is given: a connection that must be encrypted is given up here, before any statement. The
    // login has run by then, in clear: a scrambled answer or a signature, or for
    // caching_sha2_password the password encrypted with a key the server sent; never the password
    // as it stands (see the restricted methods above).
    if (!failed && (m_settings.tlsRequired || !m_settings.tlsCaFile.isEmpty()) &&
        !mysql_get_ssl_cipher(mysql)) {
        mysql_close(mysql);
        qCDebug(lcConnection, "refused: the server offers no TLS");
        throw DbError(tlsNotOfferedText(), 2026, DbError::AlreadyExplained);
    }
    if (!failed)
        ServerCall::run(
            mysql,
            [&] { return mysql_real_query_start(&failed, mysql, kSessionSetup, sizeof kSessionSetup - 1); },
            [&](int ready) { return mysql_real_query_cont(&failed, mysql, ready); });
    if (failed) {
        int code = int(mysql_errno(mysql));
        const QString text = QString::fromUtf8(mysql_error(mysql));
        // Whether the server's greeting offered TLS: without it the login ran in clear, which
        // explains some refusals (a server that requires a secure transport but offers none).
        unsigned long capabilities = 0;
        mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities);
        mysql_close(mysql);
        // Over TCP a refused port comes back as 2002 with the text of 2003; report it as the
        // MySQL client does.
        if (code == 2002)
            code = 2003;
        if (ServerBusy::cancelled())
            throw DbError(cancelledWaitText(), 2013);
        qCDebug(lcConnection, "opening failed after %lld ms: %d %s", qlonglong(timer.elapsed()), code,
                qUtf8Printable(text));
        const QString explained = tlsErrorText({code, text, (capabilities & CLIENT_SSL) != 0});
        if (!explained.isEmpty())
            throw DbError(explained, code, DbError::AlreadyExplained);
        throw DbError(text, code);
    }
    keepAlive(mysql_get_socket(mysql));
    m_socket = static_cast<long long>(mysql_get_socket(mysql));
    m_mysql = mysql;
    const char* cipher = mysql_get_ssl_cipher(mysql);
    qCDebug(lcConnection, "opened in %lld ms, server %s, %s%s", qlonglong(timer.elapsed()),
            mysql_get_server_info(mysql), cipher ? "TLS " : "in clear", cipher ? cipher : "");
}

bool Connection::isEncrypted() const {
    return m_mysql && mysql_get_ssl_cipher(m_mysql);
}

QString Connection::tlsCipher() const {
    const char* cipher = m_mysql ? mysql_get_ssl_cipher(m_mysql) : nullptr;
    return cipher ? QString::fromLatin1(cipher) : QString();
}

void Connection::close() {
    if (!m_mysql)
        return;
    m_socket = -1;
    m_prepared.clear();
    mysql_close(m_mysql);
    m_mysql = nullptr;
    qCDebug(lcConnection, "closed");
    emit closed();
}

void Connection::ensureOpen() {
    if (!m_mysql)
        open();
}

QString Connection::cancelledWaitText() {
    return QStringLiteral("Espera pelo servidor cancelada: a conexão foi fechada e será aberta de novo na "
                          "próxima ação");
}

void Connection::raise(int code, const QString& text) {
    // A wait the user gave up ends as a lost connection, since its socket was shut: say what
    // happened instead of the client library's words for it.
    if (ServerBusy::cancelled()) {
        close();
        throw DbError(cancelledWaitText(), 2013);
    }
    if (isConnectionLost(code) || isServerNotReady(code)) {
        qCDebug(lcConnection, "connection lost: %d %s", code, qUtf8Printable(text));
        close();
    }
    throw DbError(text, code);
}

void Connection::raiseFromHandle() {
    const int code = m_mysql ? int(mysql_errno(m_mysql)) : 2006;
    const QString text =
        m_mysql ? QString::fromUtf8(mysql_error(m_mysql)) : QStringLiteral("Server has gone away");
    raise(code, text);
}

void Connection::abandon() {
    const long long socket = m_socket;
    if (socket >= 0)
        ServerCall::abandonSocket(static_cast<my_socket>(socket));
}

std::unique_ptr<Statement> Connection::newStatement() {
    ensureOpen();
    return std::make_unique<Statement>(*this);
}

Statement& Connection::prepared(const QString& sql) {
    ensureOpen();
    auto it = m_prepared.find(sql);
    if (it != m_prepared.end())
        return *it->second;
    auto statement = std::make_unique<Statement>(*this);
    statement->prepare(sql);
    Statement& ref = *statement;
    m_prepared.emplace(sql, std::move(statement));
    return ref;
}

quint64 Connection::execute(const QString& sql, const QVariantList& params) {
    ServerBusy busy; // preparing, running and draining are one wait
    Statement& statement = prepared(sql);
    statement.execute(params);
    const quint64 touched = statement.affectedRows();
    statement.drain();
    return touched;
}
