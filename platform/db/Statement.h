#pragma once
// RAII holder of one server-side prepared statement.
//
// Ownership: the handle is closed in the destructor; it must not outlive the session it was
// prepared on (Connection clears its cache and queries drop theirs when the session closes).
// Errors: every call that talks to the server throws DbError through its Connection.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>

struct st_mysql_stmt;
struct st_mysql_res;
class Connection;

class Statement {
public:
    explicit Statement(Connection& connection);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void prepare(const QString& sql);
    int paramCount() const;
    // Binds by position: null QVariant is NULL, numbers go as numbers, everything else as text.
    void execute(const QVariantList& params);
    quint64 affectedRows() const;
    quint64 insertId() const;
    // Reads and drops what is left of a result, so that the next statement can run.
    void drain();
    // The next row of the result, as mysql_stmt_fetch answers (0, 1, MYSQL_NO_DATA or
    // MYSQL_DATA_TRUNCATED).
    int fetch();

    st_mysql_stmt* handle() const { return m_stmt.get(); }
    Connection& connection() const { return m_connection; }
    [[noreturn]] void raise();

private:
    void freeResult();

    // Closes the handle with Connector/C's own function, without blocking the event loop while
    // the session is open.
    struct Closer {
        Connection* connection = nullptr;
        void operator()(st_mysql_stmt* stmt) const;
    };

    Connection& m_connection;
    std::unique_ptr<st_mysql_stmt, Closer> m_stmt;
    QString m_kind; // for the connection's log; see ConnectionLog.h
};

// Turns ":name" parameters into "?" and lists the names in order; quoted text and comments are
// left alone. Queries bind their parameters and the values of their fields by these names.
QString toPositional(const QString& sql, QStringList* names);
