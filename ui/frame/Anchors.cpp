/*
 * Remembers each child's geometry and the parent's size at anchoring, and recomputes from that
 * pair whenever the parent resizes, so errors never build up over successive resizes.
 */
#include "ui/frame/Anchors.h"

#include <QEvent>
#include <QWidget>

Anchors::Anchors(QWidget* parent) : QObject(parent), m_parent(parent) {
    parent->installEventFilter(this);
}

void Anchors::anchor(QWidget* child, Qt::Edges edges) {
    m_anchors.append({child, edges, child->geometry(), m_parent->size()});
}

bool Anchors::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_parent && event->type() == QEvent::Resize)
        relayout();
    return QObject::eventFilter(watched, event);
}

void Anchors::relayout() {
    const QSize now = m_parent->size();
    for (const Anchor& a : std::as_const(m_anchors)) {
        // The QPointer turns null once the child is destroyed; its entry stays in the list.
        if (!a.child)
            continue;
        // Anchored in a parent 400 wide that is now 500, dw is 100: a child at left 300, width 80,
        // moves to 400 if anchored right alone.
        const int dw = now.width() - a.parentSize.width();
        const int dh = now.height() - a.parentSize.height();
        QRect g = a.start;
        // Anchored on both sides a widget stretches; on the far side alone it moves.
        if (a.edges & Qt::RightEdge) {
            if (a.edges & Qt::LeftEdge)
                g.setWidth(qMax(0, g.width() + dw));
            else
                g.moveLeft(g.left() + dw);
        }
        if (a.edges & Qt::BottomEdge) {
            if (a.edges & Qt::TopEdge)
                g.setHeight(qMax(0, g.height() + dh));
            else
                g.moveTop(g.top() + dh);
        }
        if (a.child->geometry() != g)
            a.child->setGeometry(g);
    }
}
