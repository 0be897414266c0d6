/*
 * Pairs the columns of a prepared statement's result with a query's fields, then turns the
 * result's rows into a RecordStore. The constructor needs the statement prepared: it matches
 * names, checks types and records in m_fieldOfColumn which field, if any, each column feeds. Once
 * the statement has run, readAll() derives from that map how each column is bound and gives
 * RowStream::fetch a callback that files each cell under its field. The order of the result's
 * columns may therefore differ from that of the fields.
 */
#include "platform/db/ResultReader.h"

#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/RecordStore.h"
#include "platform/db/RowStream.h"
#include "platform/db/Statement.h"

#include <mysql.h>

#include <cstring>
#include <string>

namespace {
// The result's metadata, freed however the check ends.
using Metadata = std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)>;

// The character set number Connector/C gives binary columns.
constexpr unsigned int kBinaryCharset = 63;

bool isIntegerType(enum_field_types t) {
    return t == MYSQL_TYPE_TINY || t == MYSQL_TYPE_SHORT || t == MYSQL_TYPE_LONG || t == MYSQL_TYPE_INT24 ||
           t == MYSQL_TYPE_LONGLONG || t == MYSQL_TYPE_YEAR || t == MYSQL_TYPE_BIT;
}
bool isNumericType(enum_field_types t) {
    return isIntegerType(t) || t == MYSQL_TYPE_FLOAT || t == MYSQL_TYPE_DOUBLE || t == MYSQL_TYPE_DECIMAL ||
           t == MYSQL_TYPE_NEWDECIMAL;
}
// The server reports TEXT columns under the BLOB type codes, so the type alone cannot tell
// characters from bytes; the character set decides. A VARBINARY column thus fails here, and
// actualTypeName() calls it Bytes.
bool isTextType(const MYSQL_FIELD& f) {
    switch (f.type) {
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
        return f.charsetnr != kBinaryCharset;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
        return f.charsetnr != kBinaryCharset; // TEXT, not binary
    default:
        return false;
    }
}
QString typeName(FieldType t) {
    switch (t) {
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::String:
        return QStringLiteral("String");
    }
    return QString();
}
// Words the mismatch message only. Integers are asked about first because isNumericType() accepts
// them too; a DECIMAL column passes that test and comes out as Float.
QString actualTypeName(const MYSQL_FIELD& f) {
    if (isIntegerType(f.type))
        return QStringLiteral("Integer");
    if (isNumericType(f.type))
        return QStringLiteral("Float");
    if (isTextType(f))
        return QStringLiteral("String");
    switch (f.type) {
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return QStringLiteral("Date");
    case MYSQL_TYPE_TIME:
        return QStringLiteral("Time");
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return QStringLiteral("DateTime");
    default:
        return QStringLiteral("Bytes");
    }
}
// An integer column suits a Float field, but a DECIMAL or DOUBLE column does not suit an Integer
// field. MySQL's SUM() over an INT column yields DECIMAL, for example, so its field must be a
// Float.
bool suits(FieldType want, const MYSQL_FIELD& f) {
    if (f.type == MYSQL_TYPE_NULL)
        return true; // a column that is NULL throughout has no type to contradict the field
    switch (want) {
    case FieldType::Integer:
        return isIntegerType(f.type);
    case FieldType::Float:
        return isNumericType(f.type);
    case FieldType::String:
        return isTextType(f);
    }
    return false;
}
} // namespace

ResultReader::ResultReader(Statement& statement, const QList<Field*>& fields) : m_statement(statement) {
    // Types are stored by position here but looked up by index() in readAll(), so a field's
    // index() must equal its place in the list.
    for (const Field* f : fields)
        m_types.append(f->type());

    const Metadata meta(mysql_stmt_result_metadata(statement.handle()), &mysql_free_result);
    if (!meta)
        throw DbError(QStringLiteral("Query returned no result set"));
    const unsigned int columnCount = mysql_num_fields(meta.get());
    const MYSQL_FIELD* columns = mysql_fetch_fields(meta.get());
    m_fieldOfColumn.assign(columnCount, -1);
    // Points into the metadata's column array, so it is good only while meta lives. A null entry
    // marks a field that has found no column yet.
    std::vector<const MYSQL_FIELD*> columnOfField(size_t(fields.size()), nullptr);
    for (unsigned int c = 0; c < columnCount; ++c) {
        const QString name = QString::fromUtf8(columns[c].name, qsizetype(columns[c].name_length));
        for (const Field* f : fields) {
            if (f->fieldName().compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // With one field ID and a result of a.ID and b.id, column 0 takes the field and column
            // 1 keeps its -1, which readAll() turns into Skip.
            if (!columnOfField[size_t(f->index())]) {
                m_fieldOfColumn[c] = f->index();
                columnOfField[size_t(f->index())] = &columns[c];
            }
            // The search stops at the first field of that name even when it already has its
            // column, so a second field of the same name stays without one and is reported as not
            // found below.
            break;
        }
    }
    for (const Field* f : fields) {
        const MYSQL_FIELD* column = columnOfField[size_t(f->index())];
        if (!column)
            throw DbError(QStringLiteral("Field '%1' not found").arg(f->fieldName()));
        if (!suits(f->type(), *column))
            throw DbError(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                              .arg(f->fieldName(), typeName(f->type()), actualTypeName(*column)));
    }
}

std::unique_ptr<RecordStore> ResultReader::readAll() {
    // Fields to typed buffers, the other columns to nothing worth keeping.
    std::vector<RowStream::Kind> kinds;
    for (const int f : m_fieldOfColumn) {
        if (f < 0) {
            // A dropped column still needs its entry, because fetch() pairs kinds with result
            // columns by position.
            kinds.push_back(RowStream::Kind::Skip);
            continue;
        }
        switch (m_types[f]) {
        case FieldType::Float:
            kinds.push_back(RowStream::Kind::Number);
            break;
        case FieldType::Integer:
            kinds.push_back(RowStream::Kind::Integer);
            break;
        case FieldType::String:
            kinds.push_back(RowStream::Kind::Text);
            break;
        }
    }
    auto store = std::make_unique<RecordStore>(m_types);
    const size_t columnCount = m_fieldOfColumn.size();
    // The cells are valid during the callback only, which is enough because the store keeps its
    // own copy of each text. If the callback throws, the partly filled store is freed with its
    // pointer.
    RowStream::fetch(m_statement, kinds, [&](const RowStream::Cell* cells) {
        store->appendRow();
        const int row = store->rows() - 1;
        for (size_t c = 0; c < columnCount; ++c) {
            const int f = m_fieldOfColumn[c];
            // appendRow() has already made the whole row null, so a null cell needs no write.
            if (f < 0 || cells[c].null)
                continue;
            switch (m_types[f]) {
            case FieldType::Float:
                store->setFloat(row, f, cells[c].number);
                break;
            case FieldType::Integer:
                store->setInt(row, f, cells[c].integer);
                break;
            case FieldType::String:
                store->setText(row, f, cells[c].text, cells[c].length);
                break;
            }
        }
    });
    return store;
}
