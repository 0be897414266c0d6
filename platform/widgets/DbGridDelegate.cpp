#include "platform/widgets/DbGridDelegate.h"

#include "platform/widgets/DbGrid.h"

#include <QLineEdit>
#include <QPainter>

DbGridDelegate::DbGridDelegate(DbGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void DbGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    // The style would paint the highlight over a cell's own colour, so the grid paints it: the
    // current cell is "selected"; it is "focused" while the grid or its editor has the focus.
    const bool selected =
        index.row() == m_grid->currentRow() && index.column() == m_grid->currentLogicalColumn();
    const QLineEdit* editor = m_grid->editor();
    const bool focused = selected && (m_grid->hasFocus() || (editor && editor->hasFocus()));
    DbGrid::DrawCell cell{painter, option.rect, index.row(), index.column(), selected, focused, m_grid};
    const QPalette& pal = m_grid->palette();
    cell.defaultDraw(m_grid->defaultBackground(index.column(), focused, selected),
                     focused ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    if (m_grid->onDrawColumnCell) {
        painter->save();
        try {
            m_grid->onDrawColumnCell(cell);
        } catch (...) {
            // A paint must never throw into Qt; the cell keeps the grid's drawing.
        }
        painter->restore();
    }
}
