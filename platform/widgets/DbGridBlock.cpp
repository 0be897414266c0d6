#include "platform/widgets/DbGridBlock.h"

#include "platform/db/Query.h"
#include "platform/widgets/DbGrid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

// The frame of the block, drawn over the cells; it takes no mouse event.
class DbGridBlockLayer : public QWidget {
public:
    DbGridBlockLayer(DbGridBlock* block, DbGrid* grid)
        : QWidget(grid->viewport()), m_block(block), m_grid(grid) {
        setObjectName(QStringLiteral("blockLayer"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_block->isActive())
            return;
        const QHeaderView* h = m_grid->horizontalHeader();
        const QRect first =
            m_grid->visualRect(m_grid->model()->index(m_block->top(), h->logicalIndex(m_block->left())));
        const QRect last =
            m_grid->visualRect(m_grid->model()->index(m_block->bottom(), h->logicalIndex(m_block->right())));
        const QRect area = first.united(last);
        QPainter p(this);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlpha(60);
        p.fillRect(area, fill);
        p.setPen(QPen(palette().color(QPalette::Highlight).darker(130), 2));
        p.drawRect(area.adjusted(1, 1, -1, -1));
    }

private:
    DbGridBlock* m_block;
    DbGrid* m_grid;
};

DbGridBlock::DbGridBlock(DbGrid* grid)
    : QObject(grid), m_grid(grid), m_layer(new DbGridBlockLayer(this, grid)) {
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, &DbGridBlock::relayout);
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, &DbGridBlock::relayout);
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, &DbGridBlock::relayout);
    connect(grid->horizontalHeader(), &QHeaderView::sectionMoved, this, &DbGridBlock::clear);
    // The grid showing other rows (one for each group, or all again) drops the block as well.
    connect(grid->model(), &QAbstractItemModel::modelReset, this, &DbGridBlock::clear);
    if (Query* q = grid->query()) {
        connect(q, &Query::opened, this, &DbGridBlock::clear);
        connect(q, &Query::closed, this, &DbGridBlock::clear);
    }
    relayout();
}

void DbGridBlock::select(int anchorRow, int anchorColumn, int endRow, int endColumn) {
    m_anchorRow = anchorRow;
    m_anchorCol = anchorColumn;
    m_endRow = endRow;
    m_endCol = endColumn;
    m_active = anchorRow != endRow || anchorColumn != endColumn;
    relayout();
}

void DbGridBlock::clear() {
    m_dragging = false;
    if (!m_active)
        return;
    m_active = false;
    m_layer->update();
}

void DbGridBlock::relayout() {
    // The viewport scrolls its children with the cells: the layer is put back over the whole view.
    // (Through the layer's parent, the viewport: scroll bars may still move while the grid goes.)
    m_layer->setGeometry(m_layer->parentWidget()->rect());
    m_layer->raise();
    m_layer->show();
    m_layer->update();
}

bool DbGridBlock::eventFilter(QObject* watched, QEvent* event) {
    // Only the grid's own events reach here, the grid alive (this block is its child); events of
    // other types, which also come while the grid goes, are not looked at.
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == m_grid) {
            // Copying is the one key that uses the block; it is dropped after every other key.
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool copy = key->key() == Qt::Key_C && key->modifiers() == Qt::ControlModifier;
            // The menu key opens the context menu, whose "Copiar" copies the block.
            const bool modifierOnly =
                key->key() == Qt::Key_Control || key->key() == Qt::Key_Shift || key->key() == Qt::Key_Menu;
            if (!copy && !modifierOnly)
                clear();
        }
        break;
    case QEvent::MouseButtonPress:
        if (watched == m_grid->viewport()) {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton) {
                clear();
                const QModelIndex index = m_grid->indexAt(press->position().toPoint());
                m_dragging = index.isValid();
                m_pressRow = index.row();
                m_pressCol = m_grid->horizontalHeader()->visualIndex(index.column());
            }
        }
        break;
    case QEvent::MouseMove:
        if (watched == m_grid->viewport() && m_dragging) {
            const auto* move = static_cast<QMouseEvent*>(event);
            const QModelIndex index = m_grid->indexAt(move->position().toPoint());
            // The press moved the cursor to the anchor; when the move was refused, no block starts.
            const bool anchored = m_grid->currentRow() == m_pressRow && m_grid->selectedIndex() == m_pressCol;
            if (anchored && index.isValid() && (move->buttons() & Qt::LeftButton)) {
                const int endCol = m_grid->horizontalHeader()->visualIndex(index.column());
                // A press on the current cell opened its editor; a drag from there to another cell
                // chooses cells, not the editor's text (unless something was typed in it).
                const bool elsewhere = index.row() != m_pressRow || endCol != m_pressCol;
                QLineEdit* editor = m_grid->editor();
                if (elsewhere && editor && !editor->isModified())
                    m_grid->closeEditor();
                if (!m_grid->isEditorOpen())
                    select(m_pressRow, m_pressCol, index.row(), endCol);
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == m_grid->viewport())
            m_dragging = false;
        break;
    case QEvent::Resize:
        if (watched == m_grid->viewport())
            relayout();
        break;
    default:
        break;
    }
    return false;
}
