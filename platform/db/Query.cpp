/*
 * Runs a statement, or takes rows made in memory, keeps the result in a RecordStore, and edits one
 * row at a time through a separate buffer. open() and load() both close first, fill a new store
 * and hand it to adopt(), which makes the first row current. While a row is edited or inserted,
 * its values live in m_buffer and readers take them from there; other rows are read from the
 * store. post() runs the writing statement, if there is one, before it copies the buffer into the
 * store, so a failed write leaves the edit pending.
 */
#include "platform/db/Query.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionLog.h"
#include "platform/db/DbError.h"
#include "platform/db/RecordStore.h"
#include "platform/db/ResultReader.h"
#include "platform/db/ServerBusy.h"
#include "platform/db/Statement.h"

#include <QElapsedTimer>

Query::Query(Connection* connection, QObject* parent) : QObject(parent), m_connection(connection) {}

// Defined here because the header only forward-declares RecordStore, and the unique_ptr needs the
// complete type to delete it.
Query::~Query() = default;

void Query::setSql(const QString& sql) {
    m_sql = sql;
}

// Names keep their case as keys here, while findField() ignores case. Setting a name again
// replaces its value.
void Query::setParam(const QString& name, const QVariant& value) {
    m_params.insert(name, value);
}

Field* Query::addField(const QString& name, FieldType type, int size) {
    Q_ASSERT(!isActive());
    auto* field = new Field(this, name, type, size);
    // The index is the field's position in m_fields, and serves as the column number in the store
    // and the position in m_buffer, so the three must keep the same order.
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

// Counts a row still being inserted, since addRow() puts it into the store at once.
int Query::recordCount() const {
    return m_store ? m_store->rows() : 0;
}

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
    // One value is appended per entry of names, in that order. A name that was never set is bound
    // as an invalid QVariant.
    for (const QString& name : names)
        params.append(m_params.value(name));

    auto statement = m_connection->newStatement();
    statement->prepare(positional);
    // The fields are checked against the result's columns before anything runs.
    ResultReader reader(*statement, m_fields);
    statement->execute(params);
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<RecordStore> store = reader.readAll();
    qCDebug(lcConnection, "%s read %d rows of %d fields in %lld ms", qUtf8Printable(objectName()),
            store->rows(), int(m_fields.size()), qlonglong(timer.elapsed()));
    // Released before adopt() emits its signals, so listeners run after this statement is gone.
    // The reader was built on it and must not be used from here on.
    statement.reset();
    adopt(std::move(store));
}

// The rows go into a local store, so when fill throws, that store is destroyed and the query stays
// closed. The writer lives only for this call, so fill must not keep a reference to it.
void Query::load(const std::function<void(RecordWriter&)>& fill) {
    close();
    QList<FieldType> types;
    for (const Field* f : m_fields)
        types.append(f->type());
    auto store = std::make_unique<RecordStore>(types);
    RecordWriter writer(*store);
    fill(writer);
    adopt(std::move(store));
}

void Query::adopt(std::unique_ptr<RecordStore> store) {
    store->shrink();
    m_store = std::move(store);
    // Store, current row and buffer are settled before the first signal, so a listener to
    // stateChanged() already sees the new result.
    m_current = m_store->rows() > 0 ? 0 : -1;
    m_modified = false;
    m_buffer.clear();
    setState(State::Browse);
    emit opened();
    emit currentChanged(m_current);
}

void RecordWriter::reserve(int rows) {
    m_store.reserve(rows);
}

int RecordWriter::appendRow() {
    m_store.appendRow();
    return m_store.rows() - 1;
}

// With 10 rows present, appendRows(5) returns 10 and the new rows are 10 to 14.
int RecordWriter::appendRows(int count) {
    const int first = m_store.rows();
    m_store.appendRows(count);
    return first;
}

void RecordWriter::setFloat(int row, int field, double value) {
    m_store.setFloat(row, field, value);
}

void RecordWriter::setText(int row, int field, const char* data, size_t length) {
    m_store.setText(row, field, data, length);
}

void RecordWriter::setTextInAllRows(int field, const char* data, size_t length) {
    m_store.setTextInAllRows(field, data, length);
}

std::string_view RecordWriter::text(int row, int field) const {
    return m_store.textBytes(row, field);
}

// A pending edit is discarded, not posted. aboutToClose() goes out while the rows can still be
// read, closed() once they are gone.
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
    // Dropping the untouched row shifts the later ones down by one. With the new row at 2 and a
    // move to 5, the target becomes 4; a move to 1 stays 1. A row in Edit state is posted even
    // when nothing was changed.
    if (m_state == State::Insert && !m_modified) {
        const int dropped = m_current;
        cancel();
        if (row > dropped)
            --row;
    } else if (isEditing()) {
        post();
    }
    // Checked again because cancel() may already have landed on the target: from a new row 2 to
    // row 3, the target becomes 2, which is current and was announced by cancel().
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
    // The row is copied so that the store keeps the values as read, which oldValue() needs until
    // post() overwrites them.
    m_buffer.resize(size_t(m_fields.size()));
    for (int f = 0; f < int(m_fields.size()); ++f)
        m_buffer[size_t(f)] = m_store->value(m_current, f);
    m_modified = false;
    setState(State::Edit);
}

void Query::insert() {
    addRow(false);
}

void Query::append() {
    addRow(true);
}

void Query::addRow(bool atEnd) {
    if (!isActive())
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (m_state == State::Insert && !m_modified)
        cancel();
    else if (isEditing())
        post();
    // Where the new row goes is known only once the pending one has been posted or dropped.
    const int row = atEnd ? m_store->rows() : qMax(0, m_current);
    emit rowAboutToBeInserted(row);
    // The store gets a row of nulls at once, so row numbers already include it; the values being
    // typed stay in the buffer until post().
    m_store->insertRow(row);
    m_buffer.assign(size_t(m_fields.size()), QVariant());
    m_current = row;
    m_modified = false;
    setState(State::Insert);
    emit rowInserted(row);
    emit currentChanged(row);
}

// Both 0 and 2 touched rows throw, which stops post() before it changes the store and remove()
// before it drops the row.
void Query::checkWrite(quint64 touched) const {
    if (touched != 1)
        throw DbError(QStringLiteral("Update failed. Found %1 records").arg(touched));
}

QVariantList Query::bindWriteParams(const QString& sql, QString* positional) const {
    QStringList names;
    *positional = toPositional(sql, &names);
    QVariantList values;
    for (const QString& name : names) {
        // For ":Old_Code" the field looked up is "Code". If there is none, the whole name is tried
        // as a field and then as a parameter set with setParam().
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

quint64 Query::runWrite(const QString& sql) {
    QString positional;
    // Values are gathered before beforeWrite runs, so a parameter the hook sets does not reach
    // this write.
    const QVariantList values = bindWriteParams(sql, &positional);
    if (beforeWrite)
        beforeWrite();
    Statement& statement = m_connection->prepared(positional);
    statement.execute(values);
    const quint64 touched = statement.affectedRows();
    const quint64 id = statement.insertId();
    statement.drain();
    checkWrite(touched);
    return id;
}

void Query::post() {
    if (!isEditing())
        return;
    const QString& sql = m_state == State::Edit ? m_updateSql : m_insertSql;
    if (!sql.isEmpty()) {
        const quint64 id = runWrite(sql);
        // The generated id goes into the buffer first, so the copy below carries it into the store
        // with the rest of the row.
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
        // Removing the last row moves the current one up: row 3 of 4 becomes 2, and a sole row
        // leaves -1. Elsewhere the number stays and now means the following row.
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
    // The edit is dropped first, so the delete statement binds the stored values and not the ones
    // being typed.
    if (m_state == State::Edit)
        cancel();
    if (!m_deleteSql.isEmpty())
        runWrite(m_deleteSql);
    const int row = m_current;
    emit rowAboutToBeRemoved(row);
    m_store->removeRow(row);
    if (m_current >= m_store->rows())
        m_current = m_store->rows() - 1;
    emit rowRemoved(row);
    emit currentChanged(m_current);
}

bool Query::isNullAt(int row, int field) const {
    return valueAt(row, field).isNull();
}

QVariant Query::valueAt(int row, int field) const {
    if (!m_store || row < 0 || row >= m_store->rows() || field < 0 || field >= int(m_fields.size()))
        return QVariant();
    if (isEditing() && row == m_current)
        return m_buffer[size_t(field)];
    return m_store->value(row, field);
}

// Row and field must exist in the open result; only valueAt() checks their range. A null reads as
// 0, so use isNullAt() to tell the two apart.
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
    // For the row being edited the value goes into the buffer, because post() would overwrite a
    // value put in the store. cancel() then discards it, and m_modified is left alone.
    if (isEditing() && row == m_current)
        m_buffer[size_t(field)] = value;
    else
        m_store->setValue(row, field, value);
    emit rowChanged(row);
}

void Query::setStoredValues(const std::vector<int>& rows, int field, const QVariant& value) {
    if (!m_store)
        return;
    std::vector<int> changed;
    changed.reserve(rows.size());
    // Rows out of range are skipped and not announced: {2, 9, 4} on six rows reports {2, 4}. With
    // none left, no signal is sent.
    for (int row : rows) {
        if (row < 0 || row >= m_store->rows())
            continue;
        if (isEditing() && row == m_current)
            m_buffer[size_t(field)] = value;
        else
            m_store->setValue(row, field, value);
        changed.push_back(row);
    }
    if (!changed.empty())
        emit rowsChanged(changed);
}

QVariant Query::currentValue(int field) const {
    return valueAt(m_current, field);
}

// A row being inserted has no earlier values, so each of its fields gives null here.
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
