#pragma once
// Which of its query's rows a DbGrid shows when it shows one row for each group of them: the
// query's rows fall into groups, and each group is shown as one grid row, read from the query
// row that stands for the group. The query keeps every row; only the grid's rows differ.
//
// With such rows the grid's current row is always the standing row of its group: moving to a
// grid row makes that query row current, and a query row made current otherwise is replaced by
// its group's. What is typed, saved and drawn there is therefore read from and written to that
// query row.
//
// Immutable once made; shared by the grid and its model. No errors.
#include <vector>

class DbGridRows {
public:
    // shown[g]: the query row that stands for grid row g; groupOf[r]: the grid row of query row r
    // (-1: in no group, never shown).
    DbGridRows(std::vector<int> shown, std::vector<int> groupOf)
        : m_shown(std::move(shown)), m_groupOf(std::move(groupOf)) {}

    int rowCount() const { return int(m_shown.size()); }
    // The query row of a grid row, -1 beyond them.
    int queryRow(int gridRow) const {
        return gridRow >= 0 && gridRow < int(m_shown.size()) ? m_shown[size_t(gridRow)] : -1;
    }
    // The grid row that shows the group of a query row, -1 for none.
    int gridRow(int queryRow) const {
        return queryRow >= 0 && queryRow < int(m_groupOf.size()) ? m_groupOf[size_t(queryRow)] : -1;
    }
    // What the grid's rows cost beside the query's: for measuring.
    size_t bytes() const { return (m_shown.capacity() + m_groupOf.capacity()) * sizeof(int); }

private:
    std::vector<int> m_shown;
    std::vector<int> m_groupOf;
};
