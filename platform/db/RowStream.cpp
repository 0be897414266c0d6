#include "platform/db/RowStream.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/ServerBusy.h"
#include "platform/db/Statement.h"

#include <mysql.h>

#include <cstring>
#include <string>

namespace {
constexpr unsigned long kTextBuffer = 256;

bool exactAsDouble(enum_field_types type) {
    switch (type) {
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_YEAR:
        return true;
    default:
        return false;
    }
}
bool isNumeric(enum_field_types type) {
    return exactAsDouble(type) || type == MYSQL_TYPE_LONGLONG || type == MYSQL_TYPE_DECIMAL ||
           type == MYSQL_TYPE_NEWDECIMAL || type == MYSQL_TYPE_NULL;
}

bool isText(enum_field_types type) {
    switch (type) {
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_NULL:
        return true;
    default:
        return false;
    }
}
} // namespace

RowStream::RowStream(Connection& connection, QString sql, std::vector<Kind> kinds)
    : m_connection(connection), m_sql(std::move(sql)), m_kinds(std::move(kinds)) {}

RowStream::~RowStream() = default;

void RowStream::run(const QVariantList& params, const std::function<void(const Cell*)>& row,
                    const std::function<void(const std::vector<Column>&)>& columns) {
    // Prepared once, run as often as asked (the weight strings come in batches of one statement).
    if (!m_statement) {
        auto fresh = m_connection.newStatement();
        fresh->prepare(m_sql);
        m_statement = std::move(fresh);
    }
    Statement* statement = m_statement.get();
    MYSQL_STMT* stmt = statement->handle();
    const unsigned int count = mysql_stmt_field_count(stmt);
    if (count != m_kinds.size())
        throw DbError(
            QStringLiteral("The statement returns %1 columns, %2 expected").arg(count).arg(m_kinds.size()));
    if (columns) {
        MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
        if (!meta)
            throw DbError(QStringLiteral("Query returned no result set"));
        std::vector<Column> described;
        const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
        for (unsigned int c = 0; c < count; ++c)
            described.push_back({QString::fromUtf8(fields[c].name, qsizetype(fields[c].name_length)),
                                 exactAsDouble(fields[c].type), isNumeric(fields[c].type),
                                 isText(fields[c].type)});
        mysql_free_result(meta);
        columns(described);
    }
    statement->execute(params);
    fetch(*statement, m_kinds, row);
}

void RowStream::fetch(Statement& statement, const std::vector<Kind>& kinds,
                      const std::function<void(const Cell*)>& row) {
    MYSQL_STMT* stmt = statement.handle();
    const size_t count = kinds.size();
    std::vector<MYSQL_BIND> binds(count);
    if (count > 0)
        std::memset(binds.data(), 0, sizeof(MYSQL_BIND) * count);
    std::vector<double> numbers(count);
    std::vector<long long> integers(count);
    std::vector<std::string> texts(count);
    std::vector<unsigned long> lengths(count);
    std::vector<my_bool> nulls(count), errors(count);
    for (size_t c = 0; c < count; ++c) {
        MYSQL_BIND& b = binds[c];
        b.length = &lengths[c];
        b.is_null = &nulls[c];
        b.error = &errors[c];
        switch (kinds[c]) {
        case Kind::Number:
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &numbers[c];
            break;
        case Kind::Integer:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &integers[c];
            break;
        case Kind::Text:
            texts[c].resize(kTextBuffer);
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = texts[c].data();
            b.buffer_length = kTextBuffer;
            break;
        case Kind::Skip:
            // Bound to nothing: the value is not kept.
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = nullptr;
            b.buffer_length = 0;
            break;
        }
    }
    if (count > 0 && mysql_stmt_bind_result(stmt, binds.data()))
        statement.raise();

    std::vector<Cell> cells(count);
    std::vector<std::string> wholes(count);
    // Off the watched thread nobody sees the wait: the plain call, without the switch into the
    // client library's non-blocking context for every row.
    const bool watched = ServerBusy::watchesThisThread();
    // The rows read so far, told in batches: a long wait shows them.
    constexpr long long kProgressBatch = 4096;
    long long unreported = 0;
    for (;;) {
        const int rc = watched ? statement.fetch() : mysql_stmt_fetch(stmt);
        if (rc == MYSQL_NO_DATA)
            break;
        if (++unreported == kProgressBatch) {
            ServerBusy::addProgress(unreported);
            unreported = 0;
        }
        if (rc == 1)
            statement.raise();
        for (size_t c = 0; c < count; ++c) {
            Cell& cell = cells[c];
            cell.null = nulls[c];
            cell.number = numbers[c];
            cell.integer = integers[c];
            cell.text = nullptr;
            cell.length = 0;
            if (cell.null || kinds[c] != Kind::Text)
                continue;
            if (lengths[c] > kTextBuffer) {
                // Longer than the buffer: read the column again at its full length.
                std::string& whole = wholes[c];
                whole.assign(lengths[c], '\0');
                MYSQL_BIND again;
                std::memset(&again, 0, sizeof again);
                unsigned long length = 0;
                again.buffer_type = MYSQL_TYPE_STRING;
                again.buffer = whole.data();
                again.buffer_length = lengths[c];
                again.length = &length;
                if (mysql_stmt_fetch_column(stmt, &again, unsigned(c), 0))
                    statement.raise();
                cell.text = whole.data();
                cell.length = length;
            } else {
                cell.text = texts[c].data();
                cell.length = lengths[c];
            }
        }
        row(cells.data());
    }
}
