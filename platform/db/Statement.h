#pragma once
// RAII holder of one server-side prepared statement.
//
// Ownership: the handle is closed in the destructor; it must not outlive the session it was
// prepared on (Connection clears its cache and queries drop theirs when the session closes).
// Errors: every call that talks to the server throws DbError through its Connection.
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <vector>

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

    st_mysql_stmt* handle() const { return m_stmt; }
    Connection& connection() const { return m_connection; }
    [[noreturn]] void raise();

private:
    void freeResult();

    Connection& m_connection;
    st_mysql_stmt* m_stmt = nullptr;
};
