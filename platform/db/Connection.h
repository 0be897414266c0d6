#pragma once
// The one MySQL/MariaDB connection of the program, on Connector/C.
//
// Ownership: owns its MYSQL handle and the prepared statements it caches; both die with close().
// Errors: open(), execute() and everything that talks to the server throw DbError with the
// client's or server's code and text. A statement that meets a lost connection (2006, 2013 or
// 2055, see isConnectionLost) or a server that cannot serve the session (1047 of a Galera node out of
// the cluster, see isServerNotReady) leaves the connection closed; the next statement opens it
// again with the same settings. The failed statement is never repeated behind the caller's back
// (see ServerRepeat for what the callers repeat).
#include <QObject>
#include <QString>
#include <QVariant>
#include <atomic>
#include <map>
#include <memory>

struct st_mysql;
class Statement;

struct ConnectionSettings {
    QString server;   // empty means "localhost"
    int port = 0;     // 0 means 3306
    QString database; // empty: no database selected
    QString user = QStringLiteral("root");
    QString password; // never shown, logged or written
    // TLS is asked for always and used whenever the server offers it, without checking its
    // certificate; a server that offers none is reached in clear unless one of these says no.
    bool tlsRequired = false; // no fallback to clear: a server without TLS is refused
    QString tlsCaFile;        // a CA file (PEM): the server's certificate and host name are verified
                              // against it, and TLS is required
};

class Connection : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Connection)
public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    void setSettings(const ConnectionSettings& settings);
    const ConnectionSettings& settings() const { return m_settings; }

    void open();
    void close();
    bool isOpen() const { return m_mysql != nullptr; }
    // Whether the open session runs over TLS.
    bool isEncrypted() const;
    // The cipher of the open session's TLS as the client library names it (Schannel may give no
    // name); empty in clear.
    QString tlsCipher() const;
    // Opens the connection when it is closed, as a query does before it runs.
    void ensureOpen();

    // One statement with positional parameters, executed at once; its result, if any, is read to
    // the end and dropped. Returns the rows it touched (matched rows for an update).
    quint64 execute(const QString& sql, const QVariantList& params = {});
    // The prepared statement for this text, prepared once per session and reused.
    Statement& prepared(const QString& sql);
    // A fresh statement handle, owned by the caller, on the open connection.
    std::unique_ptr<Statement> newStatement();

    // Called by statements when the server or the client reported an error: a lost connection is
    // closed here so that the next statement reconnects.
    [[noreturn]] void raise(int code, const QString& text);
    [[noreturn]] void raiseFromHandle();

    st_mysql* handle() const { return m_mysql; }
    // Shuts the socket under a call that another thread is making, so that it fails at once as on
    // a lost connection; the handle itself is closed by that call's error.
    void abandon();
    // What a call given up by the user (see ServerBusy) reports.
    static QString cancelledWaitText();

signals:
    // The session is gone: prepared statements and results that belonged to it are invalid.
    void closed();

private:
    ConnectionSettings m_settings;
    st_mysql* m_mysql = nullptr;
    // The open session's socket, for abandon() from another thread than the one making the call.
    std::atomic<long long> m_socket{-1};
    std::map<QString, std::unique_ptr<Statement>> m_prepared;
};
