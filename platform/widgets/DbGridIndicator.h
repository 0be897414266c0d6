#pragma once
// The row indicator at the left of a DbGrid: a triangle on the current row, an I-beam while that
// row is edited, a star while it is being added. It follows the query's state and rows, which
// the grid connects to its viewport's repaint.
//
// Ownership: a child of its grid, which it reads while painting.
#include <QHeaderView>

class DbGrid;

class DbGridIndicator : public QHeaderView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DbGridIndicator)
public:
    // Pixels across.
    static constexpr int Width = 11;

    explicit DbGridIndicator(DbGrid* grid);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;

private:
    DbGrid* m_grid = nullptr;
};
