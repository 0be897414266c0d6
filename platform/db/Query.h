#pragma once
// A query on a Connection: its statement, bound parameters, typed fields looked up by name in the
// result, the whole result in memory, a current row, and editing with optional writing statements.
//
// Ownership: owns its fields and its in-memory records; uses, never owns, its Connection.
// Errors: open(), post() and remove() throw DbError (server, client or data-layer text). A failed
// open leaves the query closed and empty. A failed post leaves the row in edit or insert state
// with the values being posted. Without writing statements, post() writes into memory only.
//
// The whole result is read into a RecordStore (see RecordStore.h): column by column, with
// few-valued columns kept as one-byte codes and texts in one shared pool, so that 100 000 rows of
// 57 fields stay a few tens of megabytes. Reading the result is ResultReader's; parameters, the
// browse, edit and insert states, the current row and the signals are the query's own.
#include "platform/db/Field.h"
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include <functional>
#include <string_view>

class Connection;
class RecordStore;

// Writes the rows of a query that is opened from rows made in memory (Query::load) rather than
// read from a statement. A new row holds nulls until its fields are set.
class RecordWriter {
public:
    void reserve(int rows);
    int appendRow();
    // `count` rows of nulls at the end; returns the first one's number.
    int appendRows(int count);
    void setFloat(int row, int field, double value);
    void setText(int row, int field, const char* data, size_t length);
    // The same text in every row written so far.
    void setTextInAllRows(int field, const char* data, size_t length);
    // The bytes of a text written before (empty for a null), valid until the next write.
    std::string_view text(int row, int field) const;

private:
    friend class Query;
    explicit RecordWriter(RecordStore& store) : m_store(store) {}
    RecordStore& m_store;
};

class Query : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Query)
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Query(Connection* connection, QObject* parent = nullptr);
    ~Query() override;

    Connection* connection() const { return m_connection; }
    // The statement's text; ":name" marks a parameter, bound by name (the same name may stand at
    // several places: each gets the same value).
    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const { return m_params.value(name); }
    void clearParams() { m_params.clear(); }

    // Writing statements: ":Field" takes the value being posted, ":Old_Field" the value read.
    void setUpdateSql(const QString& sql) { m_updateSql = sql; }
    void setInsertSql(const QString& sql) { m_insertSql = sql; }
    void setDeleteSql(const QString& sql) { m_deleteSql = sql; }
    const QString& updateSql() const { return m_updateSql; }
    const QString& insertSql() const { return m_insertSql; }
    const QString& deleteSql() const { return m_deleteSql; }
    // After an insert, the field that receives the id the server generated (empty: none).
    void setKeyField(const QString& name) { m_keyField = name; }
    // Runs on the connection's session right before each writing statement (what the session
    // should carry with the write); may raise, and then nothing is written.
    std::function<void()> beforeWrite;

    // Persistent fields, declared before the query opens.
    Field* addField(const QString& name, FieldType type, int size = 0);
    const QList<Field*>& fields() const { return m_fields; }
    Field* findField(const QString& name) const;
    Field* fieldByName(const QString& name) const; // throws DbError "Field 'x' not found"

    void open();
    // Opens the query with the rows `fill` writes instead of running the statement; throws what
    // fill throws, and then stays closed.
    void load(const std::function<void(RecordWriter&)>& fill);
    void close();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    // Current row, 0-based; -1 when there is none.
    int recNo() const { return m_current; }
    // Moving posts a pending edit first (an untouched insert is dropped); throws when that fails.
    void setRecNo(int row);
    void first() { setRecNo(0); }

    // Editing of the current row.
    void edit();
    void insert(); // a new row before the current one
    void append(); // a new row at the end
    void post();
    void cancel();
    void remove(); // the current row; runs the delete statement when there is one
    // True once a field of the row being inserted was set.
    bool isModified() const { return m_modified; }

    // Raw access for grids: row r, field index f (Field::index()). The current row shows its edit
    // buffer while editing.
    bool isNullAt(int row, int field) const;
    QVariant valueAt(int row, int field) const;
    double floatAt(int row, int field) const;
    QString textAt(int row, int field) const;
    // Writes one value into memory, not into the database (rows are never written back).
    void setStoredValue(int row, int field, const QVariant& value);
    // The same value into these rows, told once (rowsChanged) rather than once a row: a save copies
    // its value to every row of the same NCM, hundreds for a common one.
    void setStoredValues(const std::vector<int>& rows, int field, const QVariant& value);
    // The row number on screen of the row being inserted, or -1.
    int insertedRow() const { return m_state == State::Insert ? m_current : -1; }

    // Used by Field.
    QVariant currentValue(int field) const;
    QVariant oldValue(int field) const;
    void setCurrentValue(int field, const QVariant& value);

signals:
    void opened();
    void aboutToClose();
    void closed();
    void currentChanged(int row);
    void stateChanged();
    // A stored or buffered value of these rows changed (no reset).
    void rowChanged(int row);
    // The same for several rows at once (setStoredValues); rowChanged is not sent for them.
    void rowsChanged(const std::vector<int>& rows);
    // Rows come and go around these pairs, so that views can follow without a reset.
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);

private:
    void checkWrite(quint64 touched) const;
    // A new row in insert state, before the current row or at the end; a pending row is posted or
    // dropped first.
    void addRow(bool atEnd);
    // Runs a writing statement for the current row, checks that it touched exactly one row and
    // returns the id the server generated (0: none). Throws DbError.
    quint64 runWrite(const QString& sql);
    QVariantList bindWriteParams(const QString& sql, QString* positional) const;
    void setState(State state);
    void adopt(std::unique_ptr<RecordStore> store);

    Connection* m_connection = nullptr;
    QString m_sql;
    QVariantMap m_params;
    QString m_updateSql, m_insertSql, m_deleteSql, m_keyField;
    QList<Field*> m_fields;
    std::unique_ptr<RecordStore> m_store;
    State m_state = State::Inactive;
    int m_current = -1;
    bool m_modified = false;
    std::vector<QVariant> m_buffer; // the row being edited or inserted
};
