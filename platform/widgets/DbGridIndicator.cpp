/*
 * Paints each row's header cell as a plain button-coloured box and marks the grid's current row by
 * the query's state. It keeps no state beyond the grid pointer: row and query are read afresh at
 * every paint, so a change shows only after a repaint.
 */
#include "platform/widgets/DbGridIndicator.h"

#include "platform/db/Query.h"
#include "platform/widgets/DbGrid.h"

#include <QPainter>

DbGridIndicator::DbGridIndicator(DbGrid* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {}

void DbGridIndicator::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    painter->save();
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Dark));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    Query* q = m_grid->query();
    // A grid may have no query, hence the null test before its state is read.
    if (logical == m_grid->currentRow() && q && q->isActive()) {
        painter->setPen(Qt::black);
        painter->setBrush(Qt::black);
        const QPoint c = rect.center();
        if (q->state() == Query::State::Edit) {
            painter->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
            painter->drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
            painter->drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
        } else if (q->state() == Query::State::Insert) {
            painter->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
        } else if (!q->isEmpty()) {
            // In an 11 by 20 section at the origin the centre is (5, 9), giving corners (3, 5),
            // (7, 9) and (3, 13).
            const QPoint tri[3] = {{c.x() - 2, c.y() - 4}, {c.x() + 2, c.y()}, {c.x() - 2, c.y() + 4}};
            painter->drawPolygon(tri, 3);
        }
    }
    painter->restore();
}
