#pragma once
// Ties data-aware widgets to a Query. With autoEdit, widgets may ask it to start editing.
#include <QObject>

class Query;

class DataSource : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataSource)
public:
    explicit DataSource(Query* query = nullptr, QObject* parent = nullptr);
    Query* query() const { return m_query; }
    void setQuery(Query* query);
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }
    // Puts the current row into editing when the query is open and has a current row.
    void edit();

signals:
    void queryChanged();

private:
    Query* m_query = nullptr;
    bool m_autoEdit = true;
};
