#include "platform/db/Transaction.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"

#include <mysql.h>

namespace {
bool sameSession(Connection& connection, quint64 session) {
    return connection.isOpen() && quint64(mysql_thread_id(connection.handle())) == session;
}
} // namespace

Transaction::Transaction(Connection& connection) : m_connection(connection) {
    connection.ensureOpen();
    // Sent as text: it holds no value of the user's, and it starts a transaction whatever the
    // session's autocommit says.
    static const char kBegin[] = "START TRANSACTION";
    if (mysql_real_query(connection.handle(), kBegin, sizeof kBegin - 1) != 0)
        connection.raiseFromHandle();
    m_session = quint64(mysql_thread_id(connection.handle()));
}

Transaction::~Transaction() {
    // A session that closed or opened anew in between has lost the transaction with its writes.
    if (!m_done && sameSession(m_connection, m_session))
        mysql_rollback(m_connection.handle());
}

void Transaction::commit() {
    if (!sameSession(m_connection, m_session)) {
        m_done = true;
        throw DbError(QStringLiteral("Lost connection to server during query"), 2013);
    }
    if (mysql_commit(m_connection.handle()) != 0) {
        const int code = int(mysql_errno(m_connection.handle()));
        m_commitUnknown = isConnectionLost(code);
        m_done = m_commitUnknown;
        m_connection.raiseFromHandle();
    }
    m_done = true;
}
