#pragma once
// Paints every data cell of a DbGrid the grid's way, then hands it to the grid's draw hook.
//
// It never edits: createEditor gives no editor, so the view's own editing machinery (which
// commits on focus loss and through a queued call after Enter) never runs. The grid keeps one
// editor of its own, whose text reaches the field only through the grid's move (see DbGrid.h).
//
// Ownership: a child of its grid, which it reads while painting.
#include <QStyledItemDelegate>

class DbGrid;

class DbGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DbGridDelegate)
public:
    explicit DbGridDelegate(DbGrid* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override {
        return nullptr;
    }

private:
    DbGrid* m_grid = nullptr;
};
