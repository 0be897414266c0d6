#include "platform/db/Query.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/ServerBusy.h"
#include "platform/db/Statement.h"

#include <mysql.h>

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// One column's values. While a column holds at most 256 distinct values (the percentages and
// flags of the UF columns), each row keeps a one-byte code into a table of them; the first value
// beyond that turns the column into a plain array (codes, descriptions). A listing of 100 000
// rows thus costs 1 byte per UF value instead of 8.
template <typename T> class PackedColumn {
public:
    PackedColumn() { m_slots.fill(-1); }
    T operator[](size_t row) const { return m_wide ? m_values[row] : m_table[m_codes[row]]; }
    void set(size_t row, T v) {
        const int code = m_wide ? -1 : codeOf(v);
        if (code >= 0)
            m_codes[row] = quint8(code);
        else
            m_values[row] = v;
    }
    void insert(size_t row, T v) {
        const int code = m_wide ? -1 : codeOf(v);
        if (code >= 0)
            m_codes.insert(m_codes.begin() + qsizetype(row), quint8(code));
        else
            m_values.insert(m_values.begin() + qsizetype(row), v);
    }
    void erase(size_t row) {
        if (m_wide)
            m_values.erase(m_values.begin() + qsizetype(row));
        else
            m_codes.erase(m_codes.begin() + qsizetype(row));
    }
    void shrink_to_fit() {
        m_codes.shrink_to_fit();
        m_values.shrink_to_fit();
    }

private:
    static quint64 bitsOf(T v) {
        quint64 bits = 0;
        std::memcpy(&bits, &v, sizeof v);
        return bits;
    }
    // The value's code, added to the table when new; -1 (and the column made plain) when the table
    // is full. Values are told apart by their bits, so that a stored value reads back exactly.
    int codeOf(T v) {
        const quint64 bits = bitsOf(v);
        size_t slot = size_t((bits * 0x9E3779B97F4A7C15ull) >> 55);
        for (; m_slots[slot] >= 0; slot = (slot + 1) % m_slots.size())
            if (bitsOf(m_table[size_t(m_slots[slot])]) == bits)
                return m_slots[slot];
        if (m_table.size() == 256) {
            widen();
            return -1;
        }
        m_slots[slot] = qint16(m_table.size());
        m_table.push_back(v);
        return m_slots[slot];
    }
    void widen() {
        m_values.reserve(m_codes.capacity());
        for (quint8 code : m_codes)
            m_values.push_back(m_table[code]);
        std::vector<quint8>().swap(m_codes);
        std::vector<T>().swap(m_table);
        m_wide = true;
    }

    bool m_wide = false;
    std::vector<quint8> m_codes;
    std::vector<T> m_table;
    std::array<qint16, 512> m_slots; // open addressing into m_table: twice its largest size
    std::vector<T> m_values;         // once wide
};

// In-memory records, column by column. Texts live in one byte pool as <length><bytes>; texts of up
// to two bytes (flags such as "S") are stored once and shared.
class RecordStore {
public:
    explicit RecordStore(const QList<Field*>& fields) {
        m_columns.resize(size_t(fields.size()));
        for (qsizetype i = 0; i < fields.size(); ++i)
            m_columns[size_t(i)].type = fields[i]->type();
        m_pool.push_back('\0'); // offset 0 is never a text
    }

    int rows() const { return m_rows; }

    bool isNull(int row, int field) const { return m_columns[size_t(field)].null[size_t(row)]; }
    double floatAt(int row, int field) const {
        const Column& c = m_columns[size_t(field)];
        return c.type == FieldType::Float ? c.f[size_t(row)] : double(c.i[size_t(row)]);
    }
    qint64 intAt(int row, int field) const { return m_columns[size_t(field)].i[size_t(row)]; }
    QString textAt(int row, int field) const {
        const Column& c = m_columns[size_t(field)];
        if (c.null[size_t(row)])
            return QString();
        const char* p = m_pool.data() + c.s[size_t(row)];
        quint32 length;
        std::memcpy(&length, p, sizeof length);
        return QString::fromUtf8(p + sizeof length, qsizetype(length));
    }

    QVariant value(int row, int field) const {
        const Column& c = m_columns[size_t(field)];
        if (c.null[size_t(row)])
            return QVariant();
        switch (c.type) {
        case FieldType::Float:
            return QVariant(c.f[size_t(row)]);
        case FieldType::Integer:
            return QVariant(qlonglong(c.i[size_t(row)]));
        case FieldType::String:
            return QVariant(textAt(row, field));
        }
        return QVariant();
    }

    // Appends one empty (all-null) row.
    void appendRow() { insertRow(m_rows); }
    void insertRow(int row) {
        for (Column& c : m_columns) {
            c.null.insert(c.null.begin() + row, true);
            switch (c.type) {
            case FieldType::Float: c.f.insert(size_t(row), 0.0); break;
            case FieldType::Integer: c.i.insert(size_t(row), 0); break;
            case FieldType::String: c.s.insert(size_t(row), 0u); break;
            }
        }
        ++m_rows;
    }
    void removeRow(int row) {
        for (Column& c : m_columns) {
            c.null.erase(c.null.begin() + row);
            switch (c.type) {
            case FieldType::Float: c.f.erase(size_t(row)); break;
            case FieldType::Integer: c.i.erase(size_t(row)); break;
            case FieldType::String: c.s.erase(size_t(row)); break;
            }
        }
        --m_rows;
    }

    void setNull(int row, int field) { m_columns[size_t(field)].null[size_t(row)] = true; }
    void setFloat(int row, int field, double v) {
        Column& c = m_columns[size_t(field)];
        c.null[size_t(row)] = false;
        if (c.type == FieldType::Float)
            c.f.set(size_t(row), v);
        else
            c.i.set(size_t(row), qint64(v));
    }
    void setInt(int row, int field, qint64 v) {
        Column& c = m_columns[size_t(field)];
        c.null[size_t(row)] = false;
        if (c.type == FieldType::Integer)
            c.i.set(size_t(row), v);
        else
            c.f.set(size_t(row), double(v));
    }
    void setText(int row, int field, const char* data, size_t length) {
        Column& c = m_columns[size_t(field)];
        c.null[size_t(row)] = false;
        c.s.set(size_t(row), intern(data, length));
    }
    void setValue(int row, int field, const QVariant& v) {
        if (v.isNull()) {
            setNull(row, field);
            return;
        }
        switch (m_columns[size_t(field)].type) {
        case FieldType::Float: setFloat(row, field, v.toDouble()); break;
        case FieldType::Integer: setInt(row, field, v.toLongLong()); break;
        case FieldType::String: {
            const QByteArray utf8 = v.toString().toUtf8();
            setText(row, field, utf8.constData(), size_t(utf8.size()));
            break;
        }
        }
    }

    void shrink() {
        for (Column& c : m_columns) {
            c.f.shrink_to_fit();
            c.i.shrink_to_fit();
            c.s.shrink_to_fit();
            c.null.shrink_to_fit();
        }
        m_pool.shrink_to_fit();
    }

private:
    struct Column {
        FieldType type = FieldType::String;
        PackedColumn<double> f;
        PackedColumn<qint64> i;
        PackedColumn<quint32> s;
        std::vector<bool> null;
    };

    quint32 intern(const char* data, size_t length) {
        quint32 key = 0;
        if (length <= 2) {
            key = quint32(length) << 16;
            if (length > 0)
                key |= quint8(data[0]);
            if (length > 1)
                key |= quint32(quint8(data[1])) << 8;
            auto it = m_small.find(key);
            if (it != m_small.end())
                return it->second;
        }
        if (m_pool.size() + length + sizeof(quint32) > 0xFFFFFFF0u)
            throw DbError(QStringLiteral("Out of memory"));
        const quint32 offset = quint32(m_pool.size());
        const quint32 len32 = quint32(length);
        m_pool.append(reinterpret_cast<const char*>(&len32), sizeof len32);
        m_pool.append(data, length);
        if (length <= 2)
            m_small.emplace(key, offset);
        return offset;
    }

    std::vector<Column> m_columns;
    std::string m_pool;
    std::unordered_map<quint32, quint32> m_small;
    int m_rows = 0;
};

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
                if (sql[i] == u'\\' && c != u'`' && i + 1 < n) {
                    out += sql[++i];
                } else if (sql[i] == c) {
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
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            if (names)
                names->append(sql.mid(i + 1, j - i - 1));
            out += u'?';
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {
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
        return f.charsetnr != 63;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
        return f.charsetnr != 63; // TEXT, not binary
    default:
        return false;
    }
}
QString typeName(FieldType t) {
    switch (t) {
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::String: return QStringLiteral("String");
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
    case MYSQL_TYPE_NEWDATE: return QStringLiteral("Date");
    case MYSQL_TYPE_TIME: return QStringLiteral("Time");
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: return QStringLiteral("DateTime");
    default: return QStringLiteral("Bytes");
    }
}
bool suits(FieldType want, const MYSQL_FIELD& f) {
    if (f.type == MYSQL_TYPE_NULL)
        return true; // a column that is NULL throughout has no type to contradict the field
    switch (want) {
    case FieldType::Integer: return isIntegerType(f.type);
    case FieldType::Float: return isNumericType(f.type);
    case FieldType::String: return isTextType(f);
    }
    return false;
}

constexpr unsigned long kTextBuffer = 256;
// From this many cells on, a result is large enough to hand the heap's free pages back afterwards.
constexpr size_t kTrimCells = size_t(1) << 18;
} // namespace

Query::Query(Connection* connection, QObject* parent) : QObject(parent), m_connection(connection) {}

Query::~Query() = default;

void Query::setSql(const QString& sql) { m_sql = sql; }

void Query::setParam(const QString& name, const QVariant& value) { m_params.insert(name, value); }

Field* Query::addField(const QString& name, FieldType type, int size) {
    Q_ASSERT(!isActive());
    auto* field = new Field(this, name, type, size);
    field->m_index = int(m_fields.size());
    m_fields.append(field);
    return field;
}

Field* Query::findField(const QString& name) const {
    for (Field* f : m_fields)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Field* Query::fieldByName(const QString& name) const {
    Field* f = findField(name);
    if (!f)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

int Query::recordCount() const { return m_store ? m_store->rows() : 0; }

void Query::setState(State state) {
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void Query::open() {
    close();
    if (!m_connection)
        throw DbError(QStringLiteral("No connection"));
    // Connecting, the statement and all its rows are one wait for the user.
    ServerBusy busy;
    m_connection->ensureOpen();

    QStringList names;
    const QString positional = toPositional(m_sql, &names);
    QVariantList params;
    for (const QString& name : names)
        params.append(m_params.value(name));

    auto statement = m_connection->newStatement();
    statement->prepare(positional);
    MYSQL_STMT* stmt = statement->handle();

    // Check the result's columns against the fields before anything runs.
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
    if (!meta)
        throw DbError(QStringLiteral("Query returned no result set"));
    const unsigned int columnCount = mysql_num_fields(meta);
    const MYSQL_FIELD* columns = mysql_fetch_fields(meta);
    std::vector<int> fieldOfColumn(columnCount, -1);
    std::vector<const MYSQL_FIELD*> columnOfField(size_t(m_fields.size()), nullptr);
    for (unsigned int c = 0; c < columnCount; ++c) {
        const QString name = QString::fromUtf8(columns[c].name, qsizetype(columns[c].name_length));
        Field* f = findField(name);
        if (f && !columnOfField[size_t(f->index())]) {
            fieldOfColumn[c] = f->index();
            columnOfField[size_t(f->index())] = &columns[c];
        }
    }
    for (Field* f : m_fields) {
        const MYSQL_FIELD* column = columnOfField[size_t(f->index())];
        if (!column) {
            mysql_free_result(meta);
            throw DbError(QStringLiteral("Field '%1' not found").arg(f->fieldName()));
        }
        if (!suits(f->type(), *column)) {
            const QString actual = actualTypeName(*column);
            mysql_free_result(meta);
            throw DbError(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                              .arg(f->fieldName(), typeName(f->type()), actual));
        }
    }
    mysql_free_result(meta);

    statement->execute(params);

    // Bind every column: fields to typed buffers, the others to nothing worth keeping.
    std::vector<MYSQL_BIND> binds(columnCount);
    if (!binds.empty())
        std::memset(binds.data(), 0, sizeof(MYSQL_BIND) * binds.size());
    std::vector<double> doubles(columnCount);
    std::vector<long long> integers(columnCount);
    std::vector<std::string> texts(columnCount);
    std::vector<unsigned long> lengths(columnCount);
    std::vector<my_bool> nulls(columnCount), errors(columnCount);
    for (unsigned int c = 0; c < columnCount; ++c) {
        MYSQL_BIND& b = binds[c];
        b.length = &lengths[c];
        b.is_null = &nulls[c];
        b.error = &errors[c];
        const int f = fieldOfColumn[c];
        if (f < 0) {
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = nullptr;
            b.buffer_length = 0;
            continue;
        }
        switch (m_fields[f]->type()) {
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
        statement->raise();

    // Rows go straight from the network into the record store: no second copy of the result.
    auto store = std::make_unique<RecordStore>(m_fields);
    for (;;) {
        const int rc = statement->fetch();
        if (rc == MYSQL_NO_DATA)
            break;
        if (rc == 1)
            statement->raise();
        store->appendRow();
        const int row = store->rows() - 1;
        for (unsigned int c = 0; c < columnCount; ++c) {
            const int f = fieldOfColumn[c];
            if (f < 0 || nulls[c])
                continue;
            switch (m_fields[f]->type()) {
            case FieldType::Float: store->setFloat(row, f, doubles[c]); break;
            case FieldType::Integer: store->setInt(row, f, integers[c]); break;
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
                    if (mysql_stmt_fetch_column(stmt, &again, c, 0))
                        statement->raise();
                    store->setText(row, f, whole.data(), length);
                } else {
                    store->setText(row, f, texts[c].data(), lengths[c]);
                }
                break;
            }
        }
    }
    statement.reset();
    store->shrink();
#if defined(__GLIBC__)
    // Growing the columns row by row leaves their smaller, earlier copies free inside the heap,
    // where glibc keeps them resident: give them back after a large result, so that re-running
    // the listing leaves the process no bigger than the first run did.
    if (size_t(store->rows()) * size_t(m_fields.size()) >= kTrimCells)
        malloc_trim(0);
#endif

    m_store = std::move(store);
    m_current = m_store->rows() > 0 ? 0 : -1;
    m_modified = false;
    m_buffer.clear();
    setState(State::Browse);
    emit opened();
    emit currentChanged(m_current);
}

void Query::close() {
    if (m_state == State::Inactive && !m_store)
        return;
    emit aboutToClose();
    m_store.reset();
    m_buffer.clear();
    m_current = -1;
    m_modified = false;
    setState(State::Inactive);
    emit closed();
    emit currentChanged(-1);
}

void Query::setRecNo(int row) {
    if (!isActive())
        return;
    if (row >= recordCount())
        row = recordCount() - 1;
    if (row < 0)
        row = recordCount() > 0 ? 0 : -1;
    if (row == m_current)
        return;
    if (m_state == State::Insert && !m_modified) {
        const int dropped = m_current;
        cancel();
        if (row > dropped)
            --row;
    } else if (isEditing()) {
        post();
    }
    if (row == m_current)
        return;
    m_current = row;
    emit currentChanged(m_current);
}

void Query::edit() {
    if (!isActive())
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (isEditing())
        return;
    if (isEmpty()) {
        append();
        return;
    }
    m_buffer.resize(size_t(m_fields.size()));
    for (int f = 0; f < int(m_fields.size()); ++f)
        m_buffer[size_t(f)] = m_store->value(m_current, f);
    m_modified = false;
    setState(State::Edit);
}

void Query::insert() {
    if (!isActive())
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (m_state == State::Insert && !m_modified)
        cancel();
    else if (isEditing())
        post();
    const int row = m_current < 0 ? 0 : m_current;
    emit rowAboutToBeInserted(row);
    m_store->insertRow(row);
    m_buffer.assign(size_t(m_fields.size()), QVariant());
    m_current = row;
    m_modified = false;
    setState(State::Insert);
    emit rowInserted(row);
    emit currentChanged(row);
}

void Query::append() {
    if (!isActive())
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (m_state == State::Insert && !m_modified)
        cancel();
    else if (isEditing())
        post();
    emit rowAboutToBeInserted(m_store->rows());
    m_store->appendRow();
    const int row = m_store->rows() - 1;
    m_buffer.assign(size_t(m_fields.size()), QVariant());
    m_current = row;
    m_modified = false;
    setState(State::Insert);
    emit rowInserted(row);
    emit currentChanged(row);
}

void Query::checkWrite(quint64 touched) const {
    if (touched != 1)
        throw DbError(QStringLiteral("Update failed. Found %1 records").arg(touched));
}

QVariantList Query::bindWriteParams(const QString& sql, QString* positional) const {
    QStringList names;
    *positional = toPositional(sql, &names);
    QVariantList values;
    for (const QString& name : names) {
        if (name.startsWith(QLatin1String("Old_"), Qt::CaseInsensitive)) {
            if (Field* f = findField(name.mid(4))) {
                values.append(oldValue(f->index()));
                continue;
            }
        }
        if (Field* f = findField(name))
            values.append(currentValue(f->index()));
        else
            values.append(m_params.value(name));
    }
    return values;
}

void Query::post() {
    if (!isEditing())
        return;
    const QString& sql = m_state == State::Edit ? m_updateSql : m_insertSql;
    if (!sql.isEmpty()) {
        QString positional;
        const QVariantList values = bindWriteParams(sql, &positional);
        Statement& statement = m_connection->prepared(positional);
        statement.execute(values);
        const quint64 touched = statement.affectedRows();
        const quint64 id = statement.insertId();
        statement.drain();
        checkWrite(touched);
        if (m_state == State::Insert && !m_keyField.isEmpty())
            if (Field* key = findField(m_keyField))
                m_buffer[size_t(key->index())] = QVariant(qlonglong(id));
    }
    for (int f = 0; f < int(m_fields.size()); ++f)
        m_store->setValue(m_current, f, m_buffer[size_t(f)]);
    m_buffer.clear();
    m_modified = false;
    setState(State::Browse);
    emit rowChanged(m_current);
}

void Query::cancel() {
    if (m_state == State::Edit) {
        m_buffer.clear();
        m_modified = false;
        setState(State::Browse);
        emit rowChanged(m_current);
    } else if (m_state == State::Insert) {
        const int row = m_current;
        emit rowAboutToBeRemoved(row);
        m_store->removeRow(row);
        m_buffer.clear();
        m_modified = false;
        if (m_current >= m_store->rows())
            m_current = m_store->rows() - 1;
        setState(State::Browse);
        emit rowRemoved(row);
        emit currentChanged(m_current);
    }
}

void Query::remove() {
    if (!isActive() || m_current < 0)
        return;
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (!m_deleteSql.isEmpty()) {
        QString positional;
        const QVariantList values = bindWriteParams(m_deleteSql, &positional);
        Statement& statement = m_connection->prepared(positional);
        statement.execute(values);
        const quint64 touched = statement.affectedRows();
        statement.drain();
        checkWrite(touched);
    }
    const int row = m_current;
    emit rowAboutToBeRemoved(row);
    m_store->removeRow(row);
    if (m_current >= m_store->rows())
        m_current = m_store->rows() - 1;
    emit rowRemoved(row);
    emit currentChanged(m_current);
}

bool Query::isNullAt(int row, int field) const { return valueAt(row, field).isNull(); }

QVariant Query::valueAt(int row, int field) const {
    if (!m_store || row < 0 || row >= m_store->rows() || field < 0 || field >= int(m_fields.size()))
        return QVariant();
    if (isEditing() && row == m_current)
        return m_buffer[size_t(field)];
    return m_store->value(row, field);
}

double Query::floatAt(int row, int field) const {
    if (isEditing() && row == m_current)
        return m_buffer[size_t(field)].toDouble();
    if (!m_store || m_store->isNull(row, field))
        return 0;
    return m_store->floatAt(row, field);
}

QString Query::textAt(int row, int field) const {
    if (isEditing() && row == m_current)
        return m_buffer[size_t(field)].toString();
    if (!m_store)
        return QString();
    return m_store->textAt(row, field);
}

void Query::setStoredValue(int row, int field, const QVariant& value) {
    if (!m_store || row < 0 || row >= m_store->rows())
        return;
    if (isEditing() && row == m_current)
        m_buffer[size_t(field)] = value;
    else
        m_store->setValue(row, field, value);
    emit rowChanged(row);
}

QVariant Query::currentValue(int field) const { return valueAt(m_current, field); }

QVariant Query::oldValue(int field) const {
    if (!m_store || m_current < 0 || m_state == State::Insert)
        return QVariant();
    return m_store->value(m_current, field);
}

void Query::setCurrentValue(int field, const QVariant& value) {
    if (!isEditing())
        throw DbError(QStringLiteral("Dataset not in edit or insert mode"));
    m_buffer[size_t(field)] = value;
    m_modified = true;
    emit rowChanged(m_current);
}
