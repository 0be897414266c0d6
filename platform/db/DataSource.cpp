/*
 * Keeps a pointer to a Query without owning it, signals each setQuery, and ignores edit requests
 * the query cannot take.
 */
#include "platform/db/DataSource.h"

#include "platform/db/Query.h"

DataSource::DataSource(Query* query, QObject* parent) : QObject(parent), m_query(query) {}

void DataSource::setQuery(Query* query) {
    m_query = query;
    emit queryChanged();
}

void DataSource::edit() {
    if (!m_query || !m_query->isActive() || m_query->isEmpty() || m_query->isEditing())
        return;
    m_query->edit();
}
