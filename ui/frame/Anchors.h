#pragma once
// Keeps child widgets at fixed distances from chosen edges of their parent while the parent is
// resized, the way a form designer anchors its controls: a widget anchored left and right stretches
// with its parent, one anchored right alone follows the right edge, one anchored left alone stays.
// The distances are those the child has when it is anchored, so a window laid out at its opening
// size keeps that layout exactly until it is resized.
//
// Ownership: a child of the parent it watches; holds no ownership of the children it moves.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

class Anchors : public QObject {
    Q_OBJECT
public:
    explicit Anchors(QWidget* parent);

    // Anchors a direct child of the parent to the given edges, measured now.
    void anchor(QWidget* child, Qt::Edges edges);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Anchor {
        QPointer<QWidget> child;
        Qt::Edges edges;
        QRect start;      // the child's geometry when anchored
        QSize parentSize; // the parent's size then
    };
    void relayout();

    QWidget* m_parent;
    QList<Anchor> m_anchors;
};
