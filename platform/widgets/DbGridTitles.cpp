/*
 * Paints a section itself when its column has a valid title colour and leaves the others to
 * QHeaderView, looking the column up in the grid at each paint.
 */
#include "platform/widgets/DbGridTitles.h"

#include "platform/widgets/DbGrid.h"

#include <QPainter>

DbGridTitles::DbGridTitles(DbGrid* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {}

void DbGridTitles::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    // The range test must stay first: it keeps columnAt from being called with an index outside
    // the columns.
    if (logical < 0 || logical >= m_grid->columnCountLogical() ||
        !m_grid->columnAt(logical).titleColor.isValid()) {
        QHeaderView::paintSection(painter, rect, logical);
        return;
    }
    const DbColumn& c = m_grid->columnAt(logical);
    // The pen and font set below must not carry over to sections painted later with this painter.
    painter->save();
    painter->fillRect(rect, c.titleColor);
    painter->setPen(palette().color(QPalette::Dark));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(c.titleFontColor.isValid() ? c.titleFontColor : palette().color(QPalette::WindowText));
    painter->setFont(font());
    painter->drawText(rect.adjusted(DbGrid::TextMargin, 0, -DbGrid::TextMargin, 0), Qt::AlignCenter, c.title);
    painter->restore();
}
