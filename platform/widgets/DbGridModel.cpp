#include "platform/widgets/DbGridModel.h"

#include "platform/db/Field.h"
#include "platform/db/Query.h"

DbGridModel::DbGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void DbGridModel::setQuery(Query* query) {
    beginResetModel();
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = query;
    if (m_query) {
        connect(m_query, &Query::opened, this, [this] {
            beginResetModel();
            resolveFields();
            m_rows = rowsShown();
            endResetModel();
        });
        connect(m_query, &Query::aboutToClose, this, [this] { beginResetModel(); });
        connect(m_query, &Query::closed, this, [this] {
            m_groups.reset();
            m_rows = 1;
            endResetModel();
        });
        connect(m_query, &Query::rowChanged, this, &DbGridModel::rowChanged);
        connect(m_query, &Query::rowsChanged, this, &DbGridModel::rowsChanged);
        connect(m_query, &Query::rowAboutToBeInserted, this, [this](int row) {
            // The first real row replaces the blank line rather than adding one.
            if (m_query->recordCount() > 0)
                beginInsertRows(QModelIndex(), row, row);
        });
        connect(m_query, &Query::rowInserted, this, [this](int row) {
            if (m_query->recordCount() > 1) {
                m_rows = m_query->recordCount();
                endInsertRows();
            } else {
                rowChanged(row);
            }
        });
        connect(m_query, &Query::rowAboutToBeRemoved, this, [this](int row) {
            if (m_query->recordCount() > 1)
                beginRemoveRows(QModelIndex(), row, row);
        });
        connect(m_query, &Query::rowRemoved, this, [this](int) {
            if (m_rows > 1) {
                m_rows = qMax(1, m_query->recordCount());
                endRemoveRows();
            } else {
                rowChanged(0);
            }
        });
        resolveFields();
        m_rows = rowsShown();
    }
    endResetModel();
}

int DbGridModel::rowsShown() const {
    if (!m_query)
        return 1;
    return qMax(1, m_groups ? m_groups->rowCount() : m_query->recordCount());
}

void DbGridModel::setRows(std::shared_ptr<const DbGridRows> rows) {
    beginResetModel();
    m_groups = std::move(rows);
    m_rows = rowsShown();
    endResetModel();
}

void DbGridModel::setColumns(const QVector<ColumnBinding>& columns) {
    beginResetModel();
    m_columns = columns;
    resolveFields();
    endResetModel();
}

void DbGridModel::resolveFields() {
    // Without a query each binding is set to null, so no column keeps a field of the former query.
    for (ColumnBinding& c : m_columns)
        c.field = m_query ? m_query->findField(c.fieldName) : nullptr;
}

Field* DbGridModel::fieldOf(int column) const {
    return column >= 0 && column < m_columns.size() ? m_columns[column].field : nullptr;
}

bool DbGridModel::isBlank() const {
    return !m_query || m_query->recordCount() == 0;
}

void DbGridModel::rowChanged(int queryRowChanged) {
    // A query row that stands for no grid row changes nothing shown.
    const int row = gridRow(queryRowChanged);
    if (m_groups && queryRow(row) != queryRowChanged)
        return;
    if (row < 0 || row >= m_rows || m_columns.isEmpty())
        return;
    // No headerDataChanged: every item view answers it with a delayed relayout of all its sections,
    // which at 100 000 rows cost more than the save's round trip. The row indicator follows the
    // query's own rowChanged and stateChanged instead (DbGrid repaints it).
    emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void DbGridModel::rowsChanged(const std::vector<int>& queryRows) {
    // One span from the first grid row changed to the last: each dataChanged costs every view a
    // pass of its own, and a span tells the same (the rows between are only drawn again).
    int first = -1, last = -1;
    for (int queryRowChanged : queryRows) {
        const int row = gridRow(queryRowChanged);
        if (row < 0 || row >= m_rows || (m_groups && queryRow(row) != queryRowChanged))
            continue;
        first = first < 0 ? row : qMin(first, row);
        last = qMax(last, row);
    }
    if (first < 0 || m_columns.isEmpty())
        return;
    emit dataChanged(index(first, 0), index(last, int(m_columns.size()) - 1));
}

int DbGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int DbGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DbGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    const Field* field = fieldOf(index.column());
    const auto& computed = m_columns[index.column()].value;
    switch (role) {
    case Qt::DisplayRole:
        if (computed && !isBlank())
            return computed(index.row()).toString();
        if (!field || isBlank() || queryRow(index.row()) < 0)
            return QVariant();
        return field->displayText(m_query->valueAt(queryRow(index.row()), field->index()));
    case Qt::TextAlignmentRole:
        if (computed)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant::fromValue(
            Qt::Alignment((field ? field->alignment() : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
        return QVariant();
    }
}

QVariant DbGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns[section].title;
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return QVariant();
}

Qt::ItemFlags DbGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Editing is the grid's own business (its editor never commits through the model).
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
