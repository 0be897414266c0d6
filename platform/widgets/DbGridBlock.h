#pragma once
// A block of cells chosen in a DbGrid by dragging the mouse from the current cell, for copying.
// It leaves the grid's cursor, keys and drawing alone: it watches the grid's mouse and keys from
// outside and draws its frame over the cells on a layer of its own.
//
// The block is kept as rows and positions on screen; any key, a click without a drag, or the
// query opening or closing drops it.
//
// Ownership: a child of its grid; it dies with it.
#include <QObject>
#include <QPointer>

class DbGrid;
class QWidget;

class DbGridBlock : public QObject {
    Q_OBJECT
public:
    explicit DbGridBlock(DbGrid* grid);

    bool isActive() const { return m_active; }
    int top() const { return qMin(m_anchorRow, m_endRow); }
    int bottom() const { return qMax(m_anchorRow, m_endRow); }
    int left() const { return qMin(m_anchorCol, m_endCol); }
    int right() const { return qMax(m_anchorCol, m_endCol); }
    // Chooses a block from the anchor to the end cell (rows; positions on screen).
    void select(int anchorRow, int anchorColumn, int endRow, int endColumn);
    void clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();

    DbGrid* m_grid;
    QWidget* m_layer;
    bool m_active = false;
    bool m_dragging = false;
    int m_pressRow = -1, m_pressCol = -1;
    int m_anchorRow = 0, m_anchorCol = 0, m_endRow = 0, m_endCol = 0;
    friend class DbGridBlockLayer;
};
