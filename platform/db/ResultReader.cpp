#include "platform/db/ResultReader.h"

#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/RecordStore.h"
#include "platform/db/Statement.h"

#include <mysql.h>

#include <cstring>
#include <string>

namespace {
// The result's metadata, freed however the check ends.
using Metadata = std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)>;

// Texts are bound to a buffer of this size; a longer one is read again at its full length.
constexpr unsigned long kTextBuffer = 256;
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
    for (const Field* f : fields)
        m_types.append(f->type());

    const Metadata meta(mysql_stmt_result_metadata(statement.handle()), &mysql_free_result);
    if (!meta)
        throw DbError(QStringLiteral("Query returned no result set"));
    const unsigned int columnCount = mysql_num_fields(meta.get());
    const MYSQL_FIELD* columns = mysql_fetch_fields(meta.get());
    m_fieldOfColumn.assign(columnCount, -1);
    std::vector<const MYSQL_FIELD*> columnOfField(size_t(fields.size()), nullptr);
    for (unsigned int c = 0; c < columnCount; ++c) {
        const QString name = QString::fromUtf8(columns[c].name, qsizetype(columns[c].name_length));
        for (const Field* f : fields) {
            if (f->fieldName().compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (!columnOfField[size_t(f->index())]) {
                m_fieldOfColumn[c] = f->index();
                columnOfField[size_t(f->index())] = &columns[c];
            }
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
    MYSQL_STMT* stmt = m_statement.handle();
    const size_t columnCount = m_fieldOfColumn.size();

    // Bind every column: fields to typed buffers, the others to nothing worth keeping.
    std::vector<MYSQL_BIND> binds(columnCount);
    if (!binds.empty())
        std::memset(binds.data(), 0, sizeof(MYSQL_BIND) * binds.size());
    std::vector<double> doubles(columnCount);
    std::vector<long long> integers(columnCount);
    std::vector<std::string> texts(columnCount);
    std::vector<unsigned long> lengths(columnCount);
    std::vector<my_bool> nulls(columnCount), errors(columnCount);
    for (size_t c = 0; c < columnCount; ++c) {
        MYSQL_BIND& b = binds[c];
        b.length = &lengths[c];
        b.is_null = &nulls[c];
        b.error = &errors[c];
        const int f = m_fieldOfColumn[c];
        if (f < 0) {
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = nullptr;
            b.buffer_length = 0;
            continue;
        }
        switch (m_types[f]) {
        case FieldType::Float:
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &doubles[c];
            break;
        case FieldType::Integer:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &integers[c];
            break;
        case FieldType::String:
            texts[c].resize(kTextBuffer);
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = texts[c].data();
            b.buffer_length = kTextBuffer;
            break;
        }
    }
    if (mysql_stmt_bind_result(stmt, binds.data()))
        m_statement.raise();

    auto store = std::make_unique<RecordStore>(m_types);
    for (;;) {
        const int rc = m_statement.fetch();
        if (rc == MYSQL_NO_DATA)
            break;
        if (rc == 1)
            m_statement.raise();
        store->appendRow();
        const int row = store->rows() - 1;
        for (size_t c = 0; c < columnCount; ++c) {
            const int f = m_fieldOfColumn[c];
            if (f < 0 || nulls[c])
                continue;
            switch (m_types[f]) {
            case FieldType::Float:
                store->setFloat(row, f, doubles[c]);
                break;
            case FieldType::Integer:
                store->setInt(row, f, integers[c]);
                break;
            case FieldType::String:
                if (lengths[c] > kTextBuffer) {
                    // Longer than the buffer: read the whole column again at its full length.
                    std::string whole(lengths[c], '\0');
                    MYSQL_BIND again;
                    std::memset(&again, 0, sizeof again);
                    unsigned long length = 0;
                    again.buffer_type = MYSQL_TYPE_STRING;
                    again.buffer = whole.data();
                    again.buffer_length = lengths[c];
                    again.length = &length;
                    if (mysql_stmt_fetch_column(stmt, &again, unsigned(c), 0))
                        m_statement.raise();
                    store->setText(row, f, whole.data(), length);
                } else {
                    store->setText(row, f, texts[c].data(), lengths[c]);
                }
                break;
            }
        }
    }
    return store;
}
