#pragma once
// The grid's model: reads the query's in-memory records where they are (no copy per cell). A
// closed or empty query shows one blank line. Saves update the rows they touched through
// dataChanged; only a query that opens or closes resets the model.
#include "platform/db/Query.h"
#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>

class Query;
class Field;

class DbGridModel : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DbGridModel)
public:
    struct ColumnBinding {
        QString fieldName;
        QString title;
        Field* field = nullptr; // resolved when the query opens
    };

    explicit DbGridModel(QObject* parent = nullptr);
    void setQuery(Query* query);
    Query* query() const { return m_query; }
    void setColumns(const QVector<ColumnBinding>& columns);
    const QVector<ColumnBinding>& columns() const { return m_columns; }
    Field* fieldOf(int column) const;

    // True when the model shows the blank line of an empty or closed query.
    bool isBlank() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void resolveFields();
    void rowChanged(int row);

    QPointer<Query> m_query;
    QVector<ColumnBinding> m_columns;
    int m_rows = 1; // rows the view has been told about
};
