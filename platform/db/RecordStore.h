#pragma once
// The rows of a query's result in memory, column by column, packed for a listing of 100 000 rows
// of 57 fields: numbers in flat arrays, where a column of few distinct values (the percentages
// and flags of the UF columns) keeps one-byte codes into a table of them; texts in one byte pool,
// with the texts of up to two bytes (flags such as "S") stored once and shared.
//
// Knows nothing of the server: a result is read into it row by row (see ResultReader), and the
// query reads and writes it by row and field index.
// Ownership: owned by its Query; holds copies of every value.
// Errors: a text that would grow the pool past 4 GiB throws DbError "Out of memory".
#include "platform/db/FieldType.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One column's values. While a column holds at most 256 distinct values, each row keeps a
// one-byte code into a table of them; the first value beyond that turns the column into a plain
// array (codes, descriptions). A listing of 100 000 rows thus costs 1 byte per UF value, not 8.
template <typename T> class PackedColumn {
public:
    // Distinct values a column may hold and still keep codes.
    static constexpr size_t kMaxCodes = 256;

    PackedColumn() { m_slots.fill(-1); }
    T operator[](size_t row) const { return m_wide ? m_values[row] : m_table[m_codes[row]]; }
    // True while rows are kept as codes.
    bool isCoded() const { return !m_wide; }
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
    // A value at the end; the same value as the row before costs no look-up.
    void push_back(T v) {
        if (!m_wide && m_hasLast && bitsOf(v) == bitsOf(m_last)) {
            m_codes.push_back(m_lastCode);
            return;
        }
        const int code = m_wide ? -1 : codeOf(v);
        if (code >= 0) {
            m_codes.push_back(quint8(code));
            m_last = v;
            m_lastCode = quint8(code);
            m_hasLast = true;
        } else {
            m_values.push_back(v);
        }
    }
    // `count` rows holding v at the end.
    void append(size_t count, T v) {
        const int code = m_wide ? -1 : codeOf(v);
        if (code >= 0)
            m_codes.insert(m_codes.end(), count, quint8(code));
        else
            m_values.insert(m_values.end(), count, v);
    }
    // Every one of the first `rows` rows holds v.
    void fill(size_t rows, T v) {
        const int code = m_wide ? -1 : codeOf(v);
        if (code >= 0)
            std::fill(m_codes.begin(), m_codes.begin() + qsizetype(rows), quint8(code));
        else
            std::fill(m_values.begin(), m_values.begin() + qsizetype(rows), v);
    }
    void reserve(size_t rows) { m_wide ? m_values.reserve(rows) : m_codes.reserve(rows); }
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
        if (m_table.size() == kMaxCodes) {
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
    std::array<qint16, 2 * kMaxCodes> m_slots; // open addressing into m_table: twice its largest size
    std::vector<T> m_values;                   // once wide
    T m_last{};                                // the value pushed last while coded, and its code
    quint8 m_lastCode = 0;
    bool m_hasLast = false;
};

class RecordStore {
public:
    // One column per field, of the field's type, in the fields' order.
    explicit RecordStore(const QList<FieldType>& types);

    int rows() const { return m_rows; }
    int columns() const { return int(m_columns.size()); }

    bool isNull(int row, int field) const { return m_columns[size_t(field)].null[size_t(row)]; }
    // A number as a double (an Integer column converts).
    double floatAt(int row, int field) const {
        const Column& c = m_columns[size_t(field)];
        return c.type == FieldType::Float ? c.f[size_t(row)] : double(c.i[size_t(row)]);
    }
    qint64 intAt(int row, int field) const { return m_columns[size_t(field)].i[size_t(row)]; }
    // A text; the null string for a null value.
    QString textAt(int row, int field) const {
        const Column& c = m_columns[size_t(field)];
        if (c.null[size_t(row)])
            return QString();
        const char* p = m_pool.data() + c.s[size_t(row)];
        quint32 length;
        std::memcpy(&length, p, sizeof length);
        return QString::fromUtf8(p + sizeof length, qsizetype(length));
    }
    // The value in its column's type; a null QVariant for null.
    QVariant value(int row, int field) const;

    // Rows come in all null.
    void appendRow() { insertRow(m_rows); }
    // `count` rows at the end at once, as a reader that knows its rows before their values adds them.
    void appendRows(int count);
    void insertRow(int row);
    void removeRow(int row);

    void setNull(int row, int field) { m_columns[size_t(field)].null[size_t(row)] = true; }
    // Numbers are converted to the column's type; texts are UTF-8.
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
    // The text of row `from` in the same field, sharing its bytes (a text is never changed in
    // place: writing one stores it anew).
    void setSameText(int row, int field, int from) {
        Column& c = m_columns[size_t(field)];
        c.null[size_t(row)] = c.null[size_t(from)];
        c.s.set(size_t(row), c.s[size_t(from)]);
    }
    // A null QVariant makes the value null.
    void setValue(int row, int field, const QVariant& v);
    // The same text in every row there is.
    void setTextInAllRows(int field, const char* data, size_t length);
    // The bytes of a row's text (empty for a null), valid until the next write.
    std::string_view textBytes(int row, int field) const;
    // Room for this many rows, so that filling a known number of them does not regrow the columns.
    void reserve(int rows);

    // True while a number column keeps codes rather than plain values.
    bool isCoded(int field) const;

    // Gives back what the columns reserved while growing; after a large result also the free pages
    // of the heap, so that re-reading a listing leaves the process no bigger than the first read.
    void shrink();

private:
    struct Column {
        FieldType type = FieldType::String;
        PackedColumn<double> f;
        PackedColumn<qint64> i;
        PackedColumn<quint32> s;
        std::vector<bool> null;
    };

    quint32 intern(const char* data, size_t length);

    std::vector<Column> m_columns;
    std::string m_pool;
    std::unordered_map<quint32, quint32> m_small;
    int m_rows = 0;
};
