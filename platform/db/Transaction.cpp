#include "platform/db/Transaction.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/ServerCall.h"

namespace {
bool sameSession(Connection& connection, quint64 session) {
    return connection.isOpen() && quint64(mysql_thread_id(connection.handle())) == session;
}
} // namespace

Transaction::Transaction(Connection& connection) : m_connection(connection) {
    connection.ensureOpen();
    MYSQL* mysql = connection.handle();
    // Sent as text: it holds no value of the user's, and it starts a transaction whatever the
    // session's autocommit says.
    static const char kBegin[] = "START TRANSACTION";
    int failed = 0;
    ServerCall::run(
        mysql, [&] { return mysql_real_query_start(&failed, mysql, kBegin, sizeof kBegin - 1); },
        [&](int ready) { return mysql_real_query_cont(&failed, mysql, ready); });
    if (failed)
        connection.raiseFromHandle();
    m_session = quint64(mysql_thread_id(mysql));
}

Transaction::~Transaction() {
    // A session that closed or opened anew in between has lost the transaction with its writes.
    if (m_done || !sameSession(m_connection, m_session))
        return;
    MYSQL* mysql = m_connection.handle();
    try {
        my_bool failed = 0;
        ServerCall::run(
            mysql, [&] { return mysql_rollback_start(&failed, mysql); },
            [&](int ready) { return mysql_rollback_cont(&failed, mysql, ready); });
    } catch (...) {
        // Nothing to add: the write has failed already, and the server rolls back a session that
        // goes.
    }
}

void Transaction::commit() {
    if (!sameSession(m_connection, m_session)) {
        m_done = true;
        throw DbError(QStringLiteral("Lost connection to server during query"), 2013);
    }
    MYSQL* mysql = m_connection.handle();
    my_bool failed = 0;
    ServerCall::run(
        mysql, [&] { return mysql_commit_start(&failed, mysql); },
        [&](int ready) { return mysql_commit_cont(&failed, mysql, ready); });
    if (failed) {
        m_commitUnknown = isConnectionLost(int(mysql_errno(mysql)));
        m_done = m_commitUnknown;
        m_connection.raiseFromHandle();
    }
    m_done = true;
}
