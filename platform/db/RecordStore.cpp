/*
 * Holds a result column by column: a null flag per row beside a vector for the column's type.
 * Texts lie in one shared pool, each as a four-byte length followed by its bytes, and a String
 * column stores only their offsets. Adding or removing a row touches every column, so flags and
 * values stay aligned with m_rows. The functions here only append to the pool, so replacing a text
 * or removing a row does not take its bytes out.
 */
#include "platform/db/RecordStore.h"

#include "platform/db/DbError.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// From this many cells on, a result is large enough to hand the heap's free pages back afterwards.
constexpr size_t kTrimCells = size_t(1) << 18;
} // namespace

RecordStore::RecordStore(const QList<FieldType>& types) {
    m_columns.resize(size_t(types.size()));
    for (qsizetype i = 0; i < types.size(); ++i)
        m_columns[size_t(i)].type = types[i];
    m_pool.push_back('\0'); // offset 0 is never a text
}

// The flag must be tested first: a null cell holds 0 in its value vector, which for a number looks
// like a real value.
QVariant RecordStore::value(int row, int field) const {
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

void RecordStore::insertRow(int row) {
    if (row == m_rows) {
        // Appending, as every result is read: no shifting, and no look-up of the null's code.
        for (Column& c : m_columns) {
            c.null.push_back(true);
            switch (c.type) {
            case FieldType::Float:
                c.f.push_back(0.0);
                break;
            case FieldType::Integer:
                c.i.push_back(0);
                break;
            case FieldType::String:
                c.s.push_back(0u);
                break;
            }
        }
        ++m_rows;
        return;
    }
    // Rows from this position on move up by one in each column. The inserted 0 is a placeholder
    // behind the null flag.
    for (Column& c : m_columns) {
        c.null.insert(c.null.begin() + row, true);
        switch (c.type) {
        case FieldType::Float:
            c.f.insert(size_t(row), 0.0);
            break;
        case FieldType::Integer:
            c.i.insert(size_t(row), 0);
            break;
        case FieldType::String:
            c.s.insert(size_t(row), 0u);
            break;
        }
    }
    ++m_rows;
}

void RecordStore::appendRows(int count) {
    for (Column& c : m_columns) {
        c.null.insert(c.null.end(), size_t(count), true);
        switch (c.type) {
        case FieldType::Float:
            c.f.append(size_t(count), 0.0);
            break;
        case FieldType::Integer:
            c.i.append(size_t(count), 0);
            break;
        case FieldType::String:
            c.s.append(size_t(count), 0u);
            break;
        }
    }
    m_rows += count;
}

void RecordStore::removeRow(int row) {
    for (Column& c : m_columns) {
        c.null.erase(c.null.begin() + row);
        switch (c.type) {
        case FieldType::Float:
            c.f.erase(size_t(row));
            break;
        case FieldType::Integer:
            c.i.erase(size_t(row));
            break;
        case FieldType::String:
            c.s.erase(size_t(row));
            break;
        }
    }
    --m_rows;
}

// Numbers go through Qt's conversions, which give 0 for a value they cannot convert.
void RecordStore::setValue(int row, int field, const QVariant& v) {
    if (v.isNull()) {
        setNull(row, field);
        return;
    }
    switch (m_columns[size_t(field)].type) {
    case FieldType::Float:
        setFloat(row, field, v.toDouble());
        break;
    case FieldType::Integer:
        setInt(row, field, v.toLongLong());
        break;
    case FieldType::String: {
        const QByteArray utf8 = v.toString().toUtf8();
        setText(row, field, utf8.constData(), size_t(utf8.size()));
        break;
    }
    }
}

bool RecordStore::isCoded(int field) const {
    const Column& c = m_columns[size_t(field)];
    switch (c.type) {
    case FieldType::Float:
        return c.f.isCoded();
    case FieldType::Integer:
        return c.i.isCoded();
    case FieldType::String:
        return c.s.isCoded();
    }
    return false;
}

// The field must be a String column. The text enters the pool once and the rows share its offset;
// interning comes first, so running out of room leaves the column unchanged.
void RecordStore::setTextInAllRows(int field, const char* data, size_t length) {
    Column& c = m_columns[size_t(field)];
    const quint32 offset = intern(data, length);
    c.null.assign(size_t(m_rows), false);
    c.s.fill(size_t(m_rows), offset);
}

std::string_view RecordStore::textBytes(int row, int field) const {
    const Column& c = m_columns[size_t(field)];
    if (c.null[size_t(row)])
        return {};
    const char* p = m_pool.data() + c.s[size_t(row)];
    quint32 length;
    // Copied because lengths start at arbitrary offsets and may be unaligned. The first text,
    // "abc", starts at offset 1: its length fills bytes 1 to 4, its letters 5 to 7, and the next
    // text starts at 8. The returned view points into the pool, so appending a text can invalidate
    // it.
    std::memcpy(&length, p, sizeof length);
    return std::string_view(p + sizeof length, length);
}

// Makes room for cells only; the pool still grows as texts arrive.
void RecordStore::reserve(int rows) {
    for (Column& c : m_columns) {
        c.null.reserve(size_t(rows));
        switch (c.type) {
        case FieldType::Float:
            c.f.reserve(size_t(rows));
            break;
        case FieldType::Integer:
            c.i.reserve(size_t(rows));
            break;
        case FieldType::String:
            c.s.reserve(size_t(rows));
            break;
        }
    }
}

// The heap is trimmed by cells, not rows: with 57 columns it starts at 4600 rows, or 262200 cells.
void RecordStore::shrink() {
    for (Column& c : m_columns) {
        c.f.shrink_to_fit();
        c.i.shrink_to_fit();
        c.s.shrink_to_fit();
        c.null.shrink_to_fit();
    }
    m_pool.shrink_to_fit();
#if defined(__GLIBC__)
    // Growing the columns row by row leaves their smaller, earlier copies free inside the heap,
    // where glibc keeps them resident: give them back after a large result.
    if (size_t(m_rows) * m_columns.size() >= kTrimCells)
        malloc_trim(0);
#endif
}

// Texts of up to two bytes are shared through m_small; longer ones are appended each time, even
// when equal.
quint32 RecordStore::intern(const char* data, size_t length) {
    quint32 key = 0;
    if (length <= 2) {
        // The length sits above the two bytes, so "a" (0x10061) differs from "ab" (0x26261) and
        // from "a" followed by a zero byte. The quint8 casts keep bytes from 0x80 up from
        // sign-extending over it.
        key = quint32(length) << 16;
        if (length > 0)
            key |= quint8(data[0]);
        if (length > 1)
            key |= quint32(quint8(data[1])) << 8;
        auto it = m_small.find(key);
        if (it != m_small.end())
            return it->second;
    }
    // Offsets are 32-bit, so the pool must stay below that range. Checked before appending, so a
    // refusal leaves the pool as it was.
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
