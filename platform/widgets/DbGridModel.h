#pragma once
// The grid's model: reads the query's in-memory records where they are (no copy per cell). A
// closed or empty query shows one blank line. Saves update the rows they touched through
// dataChanged; only a query that opens or closes resets the model.
#include "platform/db/Query.h"
#include "platform/widgets/DbGridRows.h"
#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>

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
        // A column of no field: its value in a grid row (a number is right-aligned).
        std::function<QVariant(int gridRow)> value;
    };

    explicit DbGridModel(QObject* parent = nullptr);
    void setQuery(Query* query);
    Query* query() const { return m_query; }
    void setColumns(const QVector<ColumnBinding>& columns);
    const QVector<ColumnBinding>& columns() const { return m_columns; }
    Field* fieldOf(int column) const;

    // True when the model shows the blank line of an empty or closed query.
    bool isBlank() const;

    // One row for each group of the query's rows (see DbGridRows), or every row (null). The rows
    // belong to one reading of the query: they are dropped when it closes.
    void setRows(std::shared_ptr<const DbGridRows> rows);
    const std::shared_ptr<const DbGridRows>& rows() const { return m_groups; }
    // The query row shown in a grid row, and the grid row of a query row (-1: none).
    int queryRow(int gridRow) const { return m_groups ? m_groups->queryRow(gridRow) : gridRow; }
    int gridRow(int queryRow) const { return m_groups ? m_groups->gridRow(queryRow) : queryRow; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void resolveFields();
    void rowChanged(int row);
    void rowsChanged(const std::vector<int>& queryRows);
    int rowsShown() const;

    QPointer<Query> m_query;
    QVector<ColumnBinding> m_columns;
    std::shared_ptr<const DbGridRows> m_groups;
    int m_rows = 1; // rows the view has been told about
};
