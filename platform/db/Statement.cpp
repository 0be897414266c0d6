/*
 * Runs one prepared statement through the client library's start/cont function pairs, which
 * ServerCall::run drives to completion. The calls go in order: prepare(), execute(), fetch() for
 * the rows of a result, then drain() before the connection is used for something else. Failures of
 * preparing, binding, executing and moving to a next result end in raise(), while fetch() hands
 * its code to the caller. toPositional() stands apart: it rewrites named parameters into the
 * positional ones that execute() binds.
 */
#include "platform/db/Statement.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionLog.h"
#include "platform/db/DbError.h"
#include "platform/db/ServerCall.h"

#include <QElapsedTimer>

#include <mysql.h>

#include <cstring>
#include <deque>
#include <vector>

// With no open session there is nothing to wait for on the network, so the plain close is enough
// to release the handle. The result code is dropped because this runs during destruction, where an
// error could not be reported.
void Statement::Closer::operator()(st_mysql_stmt* stmt) const {
    my_bool rc = 0;
    if (MYSQL* mysql = connection ? connection->handle() : nullptr)
        ServerCall::run(
            mysql, [&] { return mysql_stmt_close_start(&rc, stmt); },
            [&](int ready) { return mysql_stmt_close_cont(&rc, stmt, ready); });
    else
        mysql_stmt_close(stmt);
}

Statement::Statement(Connection& connection)
    : m_connection(connection), m_stmt(mysql_stmt_init(connection.handle()), Closer{&connection}) {
    if (!m_stmt)
        connection.raiseFromHandle();
}

Statement::~Statement() = default;

// Looks for the error on the statement, then on the connection, and falls back to 2013 (connection
// lost) when neither holds one, so a failure is not reported with code 0. Code and text are copied
// out first because the handles may be gone once the connection handles the error.
void Statement::raise() {
    int code = int(mysql_stmt_errno(m_stmt.get()));
    QString text = QString::fromUtf8(mysql_stmt_error(m_stmt.get()));
    // Some errors found while streaming a result are only on the connection.
    if (code == 0 && m_connection.handle()) {
        code = int(mysql_errno(m_connection.handle()));
        text = QString::fromUtf8(mysql_error(m_connection.handle()));
    }
    if (code == 0) {
        code = 2013;
        text = QStringLiteral("Lost connection to server during query");
    }
    // The connection may close here, and this statement with it: touch nothing afterwards.
    m_connection.raise(code, text);
}

void Statement::prepare(const QString& sql) {
    m_kind = statementKind(sql);
    const QByteArray text = sql.toUtf8();
    int rc = 0;
    ServerCall::run(
        m_connection.handle(),
        [&] { return mysql_stmt_prepare_start(&rc, m_stmt.get(), text.constData(), text.size()); },
        [&](int ready) { return mysql_stmt_prepare_cont(&rc, m_stmt.get(), ready); });
    if (rc != 0)
        raise();
}

int Statement::paramCount() const {
    return int(mysql_stmt_param_count(m_stmt.get()));
}

// The statement's own placeholder count decides how much is bound: with three placeholders and two
// values the third goes as NULL, and surplus values are ignored.
void Statement::execute(const QVariantList& params) {
    const int count = paramCount();
    std::vector<MYSQL_BIND> binds(static_cast<size_t>(count));
    if (!binds.empty())
        std::memset(binds.data(), 0, sizeof(MYSQL_BIND) * binds.size());
    // Buffers must stay put until execute has sent them.
    std::deque<QByteArray> texts;
    // Deques, because push_back leaves earlier elements where they are; a growing vector would
    // move them and leave dangling the pointers already put into `binds`.
    std::deque<double> doubles;
    std::deque<long long> integers;
    std::deque<unsigned long> lengths;
    for (int i = 0; i < count; ++i) {
        MYSQL_BIND& bind = binds[size_t(i)];
        const QVariant value = i < params.size() ? params[i] : QVariant();
        if (value.isNull()) {
            bind.buffer_type = MYSQL_TYPE_NULL;
            continue;
        }
        switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            doubles.push_back(value.toDouble());
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &doubles.back();
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            integers.push_back(value.toLongLong());
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &integers.back();
            break;
        default:
            texts.push_back(value.toString().toUtf8());
            // The length counts UTF-8 bytes, not characters: "é" is 2.
            lengths.push_back((unsigned long)texts.back().size());
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = texts.back().data();
            bind.buffer_length = lengths.back();
            bind.length = &lengths.back();
            break;
        }
    }
    if (count > 0 && mysql_stmt_bind_param(m_stmt.get(), binds.data()))
        raise();
    // Read once, so that the timer is not asked for a time it was never started for if logging is
    // switched on meanwhile.
    const bool log = lcConnection().isDebugEnabled();
    QElapsedTimer timer;
    if (log)
        timer.start();
    int rc = 0;
    ServerCall::run(
        m_connection.handle(), [&] { return mysql_stmt_execute_start(&rc, m_stmt.get()); },
        [&](int ready) { return mysql_stmt_execute_cont(&rc, m_stmt.get(), ready); });
    if (rc != 0) {
        // Logged first, since raise() does not return.
        if (log)
            qCDebug(lcConnection, "%s failed after %.3f ms", qUtf8Printable(m_kind),
                    double(timer.nsecsElapsed()) / 1e6);
        raise();
    }
    if (log)
        qCDebug(lcConnection, "%s executed in %.3f ms, %d parameters, %lld rows touched",
                qUtf8Printable(m_kind), double(timer.nsecsElapsed()) / 1e6, count,
                qlonglong(mysql_stmt_affected_rows(m_stmt.get())));
}

// For a statement that returns rows the library may answer all ones, its mark for "no count",
// which is a huge number here and -1 in the log line above.
quint64 Statement::affectedRows() const {
    return quint64(mysql_stmt_affected_rows(m_stmt.get()));
}

quint64 Statement::insertId() const {
    return quint64(mysql_stmt_insert_id(m_stmt.get()));
}

void Statement::freeResult() {
    my_bool rc = 0;
    ServerCall::run(
        m_connection.handle(), [&] { return mysql_stmt_free_result_start(&rc, m_stmt.get()); },
        [&](int ready) { return mysql_stmt_free_result_cont(&rc, m_stmt.get(), ready); });
}

// A nonzero code is not raised here, because the end of the rows and a truncated value are
// ordinary answers; on 1 the caller has to call raise() itself.
int Statement::fetch() {
    int rc = 0;
    ServerCall::run(
        m_connection.handle(), [&] { return mysql_stmt_fetch_start(&rc, m_stmt.get()); },
        [&](int ready) { return mysql_stmt_fetch_cont(&rc, m_stmt.get(), ready); });
    return rc;
}

// One execution can leave several results, as a CALL does: its result sets and then a final
// status. Any left unread would make the next command on this connection fail as out of sync.
void Statement::drain() {
    if (mysql_stmt_field_count(m_stmt.get()) > 0)
        freeResult();
    while (mysql_stmt_more_results(m_stmt.get())) {
        int rc = 0;
        ServerCall::run(
            m_connection.handle(), [&] { return mysql_stmt_next_result_start(&rc, m_stmt.get()); },
            [&](int ready) { return mysql_stmt_next_result_cont(&rc, m_stmt.get(), ready); });
        // 0 means another result is ready and -1 that there is none; only positive codes are
        // errors.
        if (rc > 0)
            raise();
        freeResult();
    }
}

// Scans once, copying everything but the names: "a = :id AND b = ':x'" becomes "a = ? AND b =
// ':x'" with the list [id]. A name used twice is listed twice, so the list matches the question
// marks one for one. `names` may be null.
QString toPositional(const QString& sql, QStringList* names) {
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            // Copy quoted text as it stands; a doubled quote or a backslash escapes.
            out += c;
            for (++i; i < n; ++i) {
                out += sql[i];
                // Between backticks a backslash is an ordinary character. Elsewhere the character
                // after it is copied unseen, so \' does not end the text.
                if (sql[i] == u'\\' && c != u'`' && i + 1 < n) {
                    out += sql[++i];
                } else if (sql[i] == c) {
                    // In 'it''s' the doubled quote is copied as a pair and the text goes on. A
                    // single one ends it, with i left on the closing quote for the outer loop to
                    // step past.
                    if (i + 1 < n && sql[i + 1] == c)
                        out += sql[++i];
                    else
                        break;
                }
            }
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                out += sql[i++];
            if (i < n)
                out += sql[i];
        } else if (c == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            // A name starts with a letter or underscore, so := and 12:30 are copied unchanged. j
            // stops one past the name.
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            if (names)
                names->append(sql.mid(i + 1, j - i - 1));
            out += u'?';
            // The loop's own ++i then lands on the first character after the name.
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}
