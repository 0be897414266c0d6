/*
 * Keeps a label's text equal to one field of the current row. Setting the source, or a source that
 * changes its query, leads to connectQuery(), which moves the signal links to the new query and
 * ends in refresh(). The query's signals lead there too, so refresh() is the one place that sets
 * the text and size.
 */
#include "platform/widgets/DbText.h"

#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/widgets/ShownText.h"

#include <algorithm>

DbText::DbText(QWidget* parent) : QLabel(parent) {
    // A field's text is shown as it stands, never as markup.
    setTextFormat(Qt::PlainText);
}

void DbText::setDataSource(DataSource* source) {
    // Cuts only the link to the old source; those to its query are cut in connectQuery().
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &DataSource::queryChanged, this, [this] { connectQuery(); });
    connectQuery();
}

void DbText::setDataField(const QString& fieldName) {
    m_fieldName = fieldName;
    refresh();
}

void DbText::connectQuery() {
    // Handles that were never connected or are already cut are harmless here, so the first call
    // needs no special case.
    for (auto& c : m_connections)
        disconnect(c);
    if (m_source && m_source->query()) {
        Query* q = m_source->query();
        m_connections[0] = connect(q, &Query::currentChanged, this, &DbText::refresh);
        // A save spreads its value to every row of the same NCM: only the current row is shown.
        m_connections[1] = connect(q, &Query::rowChanged, this, [this, q](int row) {
            if (row == q->recNo())
                refresh();
        });
        m_connections[2] = connect(q, &Query::closed, this, &DbText::refresh);
        m_connections[3] = connect(q, &Query::opened, this, &DbText::refresh);
        m_connections[4] = connect(q, &Query::stateChanged, this, &DbText::refresh);
        m_connections[5] = connect(q, &Query::rowsChanged, this, [this, q](const std::vector<int>& rows) {
            if (std::find(rows.begin(), rows.end(), q->recNo()) != rows.end())
                refresh();
        });
    }
    refresh();
}

void DbText::refresh() {
    // Stays empty without a source, an open query or a field of that name, which blanks the label.
    QString text;
    if (m_source && m_source->query() && m_source->query()->isActive())
        if (Field* f = m_source->query()->findField(m_fieldName))
            text = ShownText::oneLine(f->displayText()); // one line, however long the field
    setText(text);
    adjustSize();
}
