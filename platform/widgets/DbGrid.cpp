#include "platform/widgets/DbGrid.h"

#include "platform/db/DataSource.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/widgets/ErrorHandler.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/ShownText.h"

#include <QApplication>
#include <QWindow>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {
constexpr int kIndicatorWidth = 11;
constexpr int kTextMargin = 2;
} // namespace

// Paints every data cell the grid's way, then hands it to the draw hook. It never edits: the grid
// keeps its own editor, which commits only through the grid's move.
class DbGridDelegate : public QStyledItemDelegate {
public:
    explicit DbGridDelegate(DbGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = index.row() == m_grid->m_row && index.column() == m_grid->m_col;
        const bool focused = selected && (m_grid->hasFocus() || (m_grid->m_editor && m_grid->m_editor->hasFocus()));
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

    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }

private:
    DbGrid* m_grid;
};

// Titles in the colours a window sets for them; the others keep the style's look.
class DbGridTitles : public QHeaderView {
public:
    explicit DbGridTitles(DbGrid* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override {
        if (logical < 0 || logical >= m_grid->columnCountLogical() || !m_grid->columnAt(logical).titleColor.isValid()) {
            QHeaderView::paintSection(painter, rect, logical);
            return;
        }
        const DbColumn& c = m_grid->columnAt(logical);
        painter->save();
        painter->fillRect(rect, c.titleColor);
        painter->setPen(palette().color(QPalette::Dark));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->setPen(c.titleFontColor.isValid() ? c.titleFontColor : palette().color(QPalette::WindowText));
        painter->setFont(font());
        painter->drawText(rect.adjusted(kTextMargin, 0, -kTextMargin, 0), Qt::AlignCenter, c.title);
        painter->restore();
    }

private:
    DbGrid* m_grid;
};

// The row indicator: a triangle on the current row, an I-beam while it is edited, a star while it
// is being added.
class DbGridIndicator : public QHeaderView {
public:
    explicit DbGridIndicator(DbGrid* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override {
        painter->save();
        painter->fillRect(rect, palette().color(QPalette::Button));
        painter->setPen(palette().color(QPalette::Dark));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        Query* q = m_grid->query();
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
                const QPoint tri[3] = {{c.x() - 2, c.y() - 4}, {c.x() + 2, c.y()}, {c.x() - 2, c.y() + 4}};
                painter->drawPolygon(tri, 3);
            }
        }
        painter->restore();
    }

private:
    DbGrid* m_grid;
};

void DbGrid::DrawCell::defaultDraw(const QColor& background, const QColor& text) const {
    painter->fillRect(rect, background);
    const QModelIndex index = grid->m_model->index(row, column);
    const QString shown = ShownText::oneLine(index.data(Qt::DisplayRole).toString());
    if (shown.isEmpty())
        return;
    const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    painter->save();
    painter->setClipRect(rect);
    painter->setPen(text);
    painter->setFont(grid->font());
    painter->drawText(rect.adjusted(kTextMargin, 0, -kTextMargin, 0), int(align), shown);
    painter->restore();
}

DbGrid::DbGrid(QWidget* parent) : QTableView(parent), m_model(new DbGridModel(this)) {
    setModel(m_model);
    setHorizontalHeader(new DbGridTitles(this));
    setVerticalHeader(new DbGridIndicator(this));
    setItemDelegate(new DbGridDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    setAutoScroll(false);

    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setMinimumSectionSize(4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(kIndicatorWidth);
    verticalHeader()->setSectionsClickable(false);
    const int rowHeight = fontMetrics().height() + 4;
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { updateEditorGeometry(); });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        updateEditorGeometry();
        viewport()->update();
    });
    qApp->installEventFilter(this);
}

DbGrid::~DbGrid() {
    if (qApp)
        qApp->removeEventFilter(this);
}

Query* DbGrid::query() const { return m_source ? m_source->query() : nullptr; }

void DbGrid::setDataSource(DataSource* source) {
    m_source = source;
    Query* q = source ? source->query() : nullptr;
    m_model->setQuery(q);
    if (q) {
        connect(q, &Query::opened, this, [this] {
            closeEditor();
            m_row = 0;
            m_cellOriginalKept = false;
            syncCurrent();
        });
        connect(q, &Query::closed, this, [this] {
            closeEditor();
            m_row = 0;
            m_cellOriginalKept = false;
            viewport()->update();
        });
        connect(q, &Query::currentChanged, this, [this](int row) {
            const int r = qMax(0, row);
            if (r != m_row) {
                closeEditor();
                m_cellOriginalKept = false;
            }
            m_row = r;
            syncCurrent();
        });
        connect(q, &Query::stateChanged, verticalHeader()->viewport(), qOverload<>(&QWidget::update));
        connect(q, &Query::rowChanged, verticalHeader()->viewport(), qOverload<>(&QWidget::update));
    }
}

void DbGrid::setColumns(const QVector<DbColumn>& columns) {
    closeEditor();
    m_columns = columns;
    QVector<DbGridModel::ColumnBinding> bindings;
    for (const DbColumn& c : columns)
        bindings.append({c.fieldName, c.title, nullptr});
    m_model->setColumns(bindings);
    for (int i = 0; i < int(columns.size()); ++i)
        horizontalHeader()->resizeSection(i, columns[i].width >= 0 ? columns[i].width : defaultColumnWidth(i));
    m_col = 0;
    m_row = 0;
}

int DbGrid::logicalColumnOfField(const QString& fieldName) const {
    for (int i = 0; i < int(m_columns.size()); ++i)
        if (m_columns[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DbGrid::setTitleColors(int logical, const QColor& background, const QColor& text) {
    if (logical < 0 || logical >= int(m_columns.size()))
        return;
    DbColumn& c = m_columns[logical];
    if (c.titleColor == background && c.titleFontColor == text)
        return;
    c.titleColor = background;
    c.titleFontColor = text;
    horizontalHeader()->viewport()->update();
}

int DbGrid::defaultColumnWidth(int logical) const {
    const QFontMetrics cells(font());
    const QFontMetrics titles(horizontalHeader()->font());
    const Field* f = m_model->fieldOf(logical);
    int chars = 10;
    if (f)
        chars = f->displayWidth();
    else if (Query* q = query())
        if (const Field* byName = q->findField(m_columns[logical].fieldName))
            chars = byName->displayWidth();
    const int width = chars * cells.horizontalAdvance(QLatin1Char('0')) + 4;
    return qMax(width, titles.horizontalAdvance(m_columns[logical].title) + 4);
}

void DbGrid::setOptions(const Options& options) {
    m_options = options;
    if (!m_options.editing)
        closeEditor();
}

QColor DbGrid::defaultBackground(int logical, bool focused, bool selected) const {
    if (selected && focused)
        return palette().color(QPalette::Highlight);
    if (logical >= 0 && logical < int(m_columns.size()) && m_columns[logical].color.isValid())
        return m_columns[logical].color;
    return palette().color(QPalette::Base);
}

int DbGrid::logicalAt(int visual) const { return horizontalHeader()->logicalIndex(visual); }

int DbGrid::visualOf(int logical) const { return horizontalHeader()->visualIndex(logical); }

int DbGrid::selectedIndex() const { return visualOf(m_col); }

int DbGrid::visibleRows() const {
    const int h = verticalHeader()->defaultSectionSize();
    return qMax(1, viewport()->height() / qMax(1, h));
}

void DbGrid::setSelectedIndex(int index) {
    const int last = int(m_columns.size()) - 1;
    moveTo(m_row, qBound(0, index, last));
}

bool DbGrid::requestMove(int row, int visualColumn) {
    return guarded([&] { moveTo(row, visualColumn); });
}

void DbGrid::moveTo(int row, int visualColumn) {
    if (m_columns.isEmpty())
        return;
    row = qBound(0, row, rowCountShown() - 1);
    const int logical = logicalAt(qBound(0, visualColumn, int(m_columns.size()) - 1));

    storeEditorText();
    if (row != m_row) {
        if (onRowExit)
            onRowExit();
        moveRow(row);
    }
    if (logical != m_col) {
        if (onColExit)
            onColExit();
        closeEditor();
        m_col = logical;
        m_cellOriginalKept = false;
        syncCurrent();
        if (onColEnter)
            onColEnter();
    }
}

void DbGrid::moveRow(int row) {
    closeEditor();
    Query* q = query();
    if (q && q->isActive() && !q->isEmpty())
        q->setRecNo(row); // posts a pending edit; raises when that fails
    m_row = q && q->isActive() && !q->isEmpty() ? qMax(0, q->recNo()) : 0;
    m_cellOriginalKept = false;
    syncCurrent();
}

void DbGrid::addRow(bool append) {
    Query* q = query();
    if (!q || !q->isActive())
        return;
    storeEditorText();
    if (onRowExit)
        onRowExit();
    closeEditor();
    if (append)
        q->append();
    else
        q->insert();
    m_row = qMax(0, q->recNo());
    m_cellOriginalKept = false;
    syncCurrent();
}

void DbGrid::leaveCell() {
    storeEditorText();
    if (onRowExit)
        onRowExit();
}

void DbGrid::syncCurrent() {
    if (m_columns.isEmpty())
        return;
    const QModelIndex index = m_model->index(m_row, m_col);
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        scrollTo(index);
    }
    viewport()->update();
    verticalHeader()->viewport()->update();
    updateEditorGeometry();
}

void DbGrid::openEditor(bool selectAll) {
    if (m_editor || m_columns.isEmpty())
        return;
    Field* field = m_model->fieldOf(m_col);
    if (!field)
        return;
    if (!m_cellOriginalKept) {
        m_cellOriginal = m_model->isBlank() ? QVariant() : field->value();
        m_cellOriginalKept = true;
    }
    // One editor serves every cell: made once, then shown and hidden, so that leaving a cell costs
    // no widget made and destroyed.
    if (!m_editorWidget) {
        m_editorWidget = new QLineEdit(viewport());
        m_editorWidget->setObjectName(QStringLiteral("InplaceEdit"));
        m_editorWidget->setFrame(false);
        m_editorWidget->hide();
        m_editorWidget->installEventFilter(this);
        connect(m_editorWidget, &QLineEdit::textEdited, this, [this] {
            if (m_editor && m_source && m_source->autoEdit())
                guarded([this] { m_source->edit(); });
        });
    }
    QLineEdit* editor = m_editorWidget;
    editor->setFont(font());
    editor->setReadOnly(m_columns[m_col].readOnly || (onCanEditCell && !onCanEditCell()));
    editor->setText(m_model->isBlank() ? QString() : field->asString());
    editor->setModified(false);
    editor->setAlignment(field->alignment() | Qt::AlignVCenter);
    m_editor = editor;
    updateEditorGeometry();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    if (selectAll)
        editor->selectAll();
    else
        editor->end(false);
}

void DbGrid::closeEditor() {
    if (!m_editor)
        return;
    QLineEdit* editor = m_editor;
    m_editor = nullptr;
    // The focus comes back to the grid before the editor hides, so Qt looks for no other widget.
    if (editor->hasFocus())
        setFocus(Qt::OtherFocusReason);
    editor->hide();
    viewport()->update();
}

void DbGrid::storeEditorText() {
    if (!m_editor || !m_editor->isModified() || m_columns.isEmpty())
        return;
    Field* field = m_model->fieldOf(m_col);
    Query* q = query();
    if (!field || !q || m_editor->isReadOnly())
        return;
    if (!q->isEditing() && m_source)
        m_source->edit();
    if (!q->isEditing())
        return; // nothing to store into: the grid shows no row
    field->setText(m_editor->text());
    m_editor->setModified(false);
}

void DbGrid::cancelEdit() {
    Query* q = query();
    if (m_escapeRestoresCell) {
        Field* field = m_model->fieldOf(m_col);
        if (m_cellOriginalKept && field && q && q->isEditing())
            field->setValue(m_cellOriginal);
        closeEditor();
        return;
    }
    closeEditor();
    if (q && q->isEditing())
        q->cancel();
    m_row = q ? qMax(0, q->recNo()) : 0;
    syncCurrent();
}

void DbGrid::updateEditorGeometry() {
    if (!m_editor)
        return;
    const QRect r = visualRect(m_model->index(m_row, m_col));
    m_editor->setGeometry(r.adjusted(1, 1, -1, -1));
}

void DbGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    updateEditorGeometry();
}

void DbGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    updateEditorGeometry();
}

int DbGrid::nextTabStop(int from, int step) const {
    const int count = int(m_columns.size());
    for (int v = from + step; v >= 0 && v < count; v += step)
        if (m_columns[logicalAt(v)].tabStop)
            return v;
    return -1;
}

namespace {
bool isControlCharacter(QChar c) { return c.category() == QChar::Other_Control; }

// The character a key types, decided from the key: Enter, Tab, Esc and Backspace type theirs, keys
// with printable text type that text, and every other key types nothing.
QChar characterOf(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(u'\r');
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Ctrl+Tab types nothing; Tab and Shift+Tab type their character.
        return e->modifiers() & Qt::ControlModifier ? QChar() : QChar(u'\t');
    case Qt::Key_Escape: return QChar(u'\x1b');
    case Qt::Key_Backspace: return QChar(u'\b');
    // Under X11 Delete carries the text "\x7f": it is an editing key, never a typed character.
    case Qt::Key_Delete: return QChar();
    default: break;
    }
    const QString text = e->text();
    // Ctrl+letters carry control characters as their text: no typing either. The editor still
    // gets them (Ctrl+V pastes, as Shift+Insert does).
    if (text.size() == 1 && !(e->modifiers() & Qt::AltModifier) && !isControlCharacter(text[0]))
        return text[0];
    return QChar();
}
} // namespace

// Returns true when the key was used up; false lets the editor (or the parent) have it.
bool DbGrid::handleKey(QKeyEvent* event, bool fromEditor) {
    int key = event->key();
    Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        mods |= Qt::ShiftModifier;
    }
    if (event->modifiers() & Qt::KeypadModifier && key == Qt::Key_Enter)
        key = Qt::Key_Return;

    // Key down: the window's hook first, then the grid's own handling; a refusal ends both.
    bool claimed = false;
    bool refused = !guarded([&] {
        if (onKeyDown)
            onKeyDown(key, mods);
    });
    if (!refused)
        refused = !guarded([&] { navigate(key, mods, claimed); });

    // The character follows, in the cell the key moved to.
    const QChar ch = characterOf(event);
    if (ch.isNull())
        return claimed || refused;
    QChar filtered = ch;
    if (!guarded([&] {
            if (onKeyPress)
                onKeyPress(filtered);
        }))
        return true;
    if (filtered.isNull())
        return true;
    if (filtered == u'\r') {
        if (claimed || refused)
            return true;
        if (!m_options.editing)
            return false; // not the grid's: the window's default button may take it
        guarded([&] {
            if (m_editor) {
                storeEditorText();
                closeEditor();
            } else {
                openEditor();
            }
        });
        return true;
    }
    if (filtered == u'\t' || filtered == u'\x1b' || claimed)
        return true;
    if (!m_options.editing || m_columns.isEmpty())
        return true;
    if (filtered.unicode() < 0x20 && filtered != u'\b' && !m_editor)
        return true;
    if (!m_editor) {
        openEditor(true);
        if (!m_editor || m_editor->isReadOnly())
            return true;
        if (filtered == u'\b') {
            m_editor->del(); // the selection, i.e. the whole text
        } else {
            m_editor->insert(QString(filtered));
        }
        m_editor->setModified(true);
        emit m_editor->textEdited(m_editor->text());
        return true;
    }
    if (m_editor->isReadOnly())
        return true;
    if (fromEditor && filtered == ch)
        return false; // the editor types it itself
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), QString(filtered));
    m_forwarding = true;
    QApplication::sendEvent(m_editor, &copy);
    m_forwarding = false;
    return true;
}

void DbGrid::navigate(int key, Qt::KeyboardModifiers mods, bool& claimed) {
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool editorOpen = m_editor != nullptr;
    const int lastCol = int(m_columns.size()) - 1;
    const int lastRow = rowCountShown() - 1;
    const int vis = selectedIndex();
    Query* q = query();
    claimed = true;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (editorOpen) {
            claimed = false;
            return;
        }
        if (ctrl)
            moveTo(m_row, key == Qt::Key_Left ? 0 : lastCol);
        else
            moveTo(m_row, key == Qt::Key_Left ? vis - 1 : vis + 1);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (editorOpen) {
            claimed = false;
            return;
        }
        if (ctrl)
            moveTo(key == Qt::Key_Home ? 0 : lastRow, vis);
        else
            moveTo(m_row, key == Qt::Key_Home ? 0 : lastCol);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (ctrl) {
            const int top = qMax(0, rowAt(0));
            int bottom = rowAt(viewport()->height() - 1);
            if (bottom < 0)
                bottom = lastRow;
            moveTo(key == Qt::Key_Up ? top : bottom, vis);
            return;
        }
        if (key == Qt::Key_Down && m_row == lastRow) {
            const bool untouchedNew = q && q->state() == Query::State::Insert && !q->isModified();
            if (m_options.editing && m_canModifyRows && q && q->isActive() && !untouchedNew)
                addRow(true);
            return;
        }
        moveTo(key == Qt::Key_Up ? m_row - 1 : m_row + 1, vis);
        return;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (ctrl) {
            const int top = qMax(0, rowAt(0));
            int bottom = rowAt(viewport()->height() - 1);
            if (bottom < 0)
                bottom = lastRow;
            moveTo(key == Qt::Key_PageUp ? top : bottom, vis);
        } else {
            moveTo(m_row + (key == Qt::Key_PageUp ? -visibleRows() : visibleRows()), vis);
        }
        return;
    case Qt::Key_Tab: {
        if (!m_options.tabs || ctrl)
            return;
        const int step = shift ? -1 : 1;
        const int next = nextTabStop(vis, step);
        if (next >= 0) {
            moveTo(m_row, next);
            return;
        }
        const int row = m_row + step;
        if (row < 0 || row > lastRow)
            return;
        const int wrapped = nextTabStop(shift ? int(m_columns.size()) : -1, step);
        if (wrapped >= 0)
            moveTo(row, wrapped);
        return;
    }
    case Qt::Key_F2:
        if (!m_options.editing)
            return;
        if (editorOpen) {
            m_editor->deselect();
            m_editor->end(false);
        } else {
            openEditor(true);
        }
        return;
    case Qt::Key_Escape:
        cancelEdit();
        return;
    case Qt::Key_Insert:
        if (editorOpen || ctrl || shift) {
            claimed = editorOpen ? false : true;
            return;
        }
        if (m_options.editing && m_canModifyRows)
            addRow(false);
        return;
    case Qt::Key_Delete:
        if (ctrl) {
            if (!m_canModifyRows || !q || !q->isActive() || q->isEmpty())
                return;
            if (m_options.confirmDelete &&
                !MessageBoxes::current().confirm(QStringLiteral("Confirm"), QStringLiteral("Delete record?")))
                return;
            closeEditor();
            q->remove();
            m_row = qMax(0, q->recNo());
            syncCurrent();
            return;
        }
        claimed = false; // the editor deletes; a closed editor does nothing
        return;
    default:
        claimed = false;
        return;
    }
}

void DbGrid::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event, false))
        event->accept();
    else
        event->ignore();
}

bool DbGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && !m_forwarding) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (handleKey(key, true))
                return true;
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride)
            return false;
    }
    // A press that would take the focus to another control of this window first leaves the cell;
    // a refusal keeps the focus here and the press never reaches that control. The press is caught
    // at the window, before Qt hands the focus to the control pressed.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        window()->windowHandle() && watched == static_cast<QObject*>(window()->windowHandle())) {
        auto* press = static_cast<QMouseEvent*>(event);
        QWidget* target = window()->childAt(window()->mapFromGlobal(press->globalPosition().toPoint()));
        QWidget* focusNow = window()->focusWidget();
        const bool focusedHere = focusNow && (focusNow == this || isAncestorOf(focusNow));
        const bool ours = target && (target == this || isAncestorOf(target));
        QWidget* taker = target;
        while (taker && !(taker->focusPolicy() & Qt::ClickFocus) && !taker->isWindow())
            taker = taker->parentWidget();
        if (target && !ours && focusedHere && taker && !taker->isWindow()) {
            if (!guarded([this] {
                    leaveCell();
                    closeEditor();
                })) {
                setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    if (watched == this || watched == viewport())
        return QTableView::eventFilter(watched, event);
    return false;
}

void DbGrid::mousePressEvent(QMouseEvent* event) {
    m_pressedInCell = false;
    m_swallowRelease = false;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        setFocus(Qt::MouseFocusReason);
        return;
    }
    const bool hadFocus = hasFocus() || (m_editor && m_editor->hasFocus());
    const bool wasCurrent = index.row() == m_row && index.column() == m_col;
    setFocus(Qt::MouseFocusReason);
    if (!requestMove(index.row(), visualOf(index.column()))) {
        m_swallowRelease = true;
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_pressedInCell = true;
    if (wasCurrent && hadFocus && m_options.editing && !m_editor)
        guarded([this] { openEditor(true); });
}

void DbGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is two clicks: the second press acts as the first did.
    mousePressEvent(event);
}

void DbGrid::mouseMoveEvent(QMouseEvent*) {}

void DbGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (m_swallowRelease || event->button() != Qt::LeftButton) {
        m_swallowRelease = false;
        return;
    }
    if (!m_pressedInCell)
        return;
    m_pressedInCell = false;
    const QPoint pos = event->position().toPoint();
    if (!viewport()->rect().contains(pos) || !indexAt(pos).isValid())
        return;
    if (onCellClick) {
        const int logical = m_col;
        guarded([&] { onCellClick(logical); });
    }
}

bool DbGrid::focusNextPrevChild(bool) { return false; }

void DbGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void DbGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
    QWidget* next = QApplication::focusWidget();
    const bool stillHere = next && (next == this || isAncestorOf(next));
    if (stillHere || event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    Query* q = query();
    if (m_options.cancelOnExit && q && q->state() == Query::State::Insert && !q->isModified())
        guarded([q] { q->cancel(); });
}
