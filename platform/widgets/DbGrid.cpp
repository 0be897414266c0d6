#include "platform/widgets/DbGrid.h"

#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/widgets/DbGridDelegate.h"
#include "platform/widgets/DbGridIndicator.h"
#include "platform/widgets/DbGridTitles.h"
#include "platform/widgets/ErrorHandler.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/ShownText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWindow>

void DbGrid::DrawCell::defaultDraw(const QColor& background, const QColor& text) const {
    painter->fillRect(rect, background);
    const QString shown = grid->paintedText(row, column, rect.width());
    if (shown.isEmpty())
        return;
    const QModelIndex index = grid->model()->index(row, column);
    const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    painter->save();
    painter->setClipRect(rect);
    painter->setPen(text);
    painter->setFont(grid->font());
    painter->drawText(rect.adjusted(TextMargin, 0, -TextMargin, 0), int(align), shown);
    painter->restore();
}

QString DbGrid::paintedText(int row, int logical, int cellWidth) const {
    const QString shown = ShownText::oneLine(m_model->index(row, logical).data(Qt::DisplayRole).toString());
    const QFontMetrics metrics(font());
    const int room = cellWidth - 2 * TextMargin;
    if (shown.isEmpty() || metrics.horizontalAdvance(shown) <= room)
        return shown;
    if (logical >= 0 && logical < columnCountLogical() && m_columns[logical].elide)
        return metrics.elidedText(shown, Qt::ElideRight, room);
    const Field* field = fieldOfColumn(logical);
    if (field && field->type() != FieldType::String) {
        const int hash = metrics.horizontalAdvance(u'#');
        return QString(hash > 0 ? qMax(0, room / hash) : 0, u'#');
    }
    return shown;
}

DbGrid::DbGrid(QWidget* parent) : QTableView(parent), m_frozen(nullptr), m_model(new DbGridModel(this)) {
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
    verticalHeader()->setFixedWidth(DbGridIndicator::Width);
    verticalHeader()->setSectionsClickable(false);
    const int rowHeight = fontMetrics().height() + 4;
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { updateEditorGeometry(); });
    m_frozen = FrozenColumns(horizontalHeader());
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        // A column dragged into or out of the kept ones: the scrolled-past columns are counted anew.
        if (m_frozen.count())
            m_frozen.reapply();
        updateEditorGeometry();
        viewport()->update();
    });
}

DbGrid::~DbGrid() {
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

void DbGrid::clearHooks() {
    onDrawColumnCell = nullptr;
    onKeyPress = nullptr;
    onKeyDown = nullptr;
    onColExit = nullptr;
    onRowExit = nullptr;
    onCanEditCell = nullptr;
}

void DbGrid::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    watchWindow();
}

void DbGrid::watchWindow() {
    // The window system's window exists once the top-level widget is shown, which comes before
    // its children show; a grid moved to another window finds the new one when it shows again.
    QWindow* handle = window()->windowHandle();
    if (handle == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = handle;
    if (handle)
        handle->installEventFilter(this);
}

Query* DbGrid::query() const {
    return m_source ? m_source->query() : nullptr;
}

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
        connect(q, &Query::currentChanged, this, [this](int row) { followQueryRow(row); });
        connect(q, &Query::stateChanged, verticalHeader()->viewport(), qOverload<>(&QWidget::update));
        connect(q, &Query::rowChanged, verticalHeader()->viewport(), qOverload<>(&QWidget::update));
        connect(q, &Query::rowsChanged, verticalHeader()->viewport(), qOverload<>(&QWidget::update));
    }
}

void DbGrid::followQueryRow(int row) {
    Query* q = query();
    if (showsGroups() && q && row >= 0) {
        // Another row of the group is shown through the group's own row: make that one current,
        // so that what is typed and saved is what the grid shows. Nothing is pending on a row the
        // grid does not show, so the move has nothing to post.
        const int standing = queryRow(qMax(0, gridRow(row)));
        if (standing >= 0 && standing != row) {
            guarded([q, standing] { q->setRecNo(standing); });
            return;
        }
    }
    const int r = qMax(0, showsGroups() ? gridRow(row) : row);
    if (r != m_row) {
        closeEditor();
        m_cellOriginalKept = false;
    }
    m_row = r;
    syncCurrent();
}

void DbGrid::setShownRows(std::shared_ptr<const DbGridRows> rows) {
    closeEditor();
    m_cellOriginalKept = false;
    m_model->setRows(std::move(rows));
    Query* q = query();
    followQueryRow(q && q->isActive() ? q->recNo() : -1);
}

void DbGrid::setColumns(const QVector<DbColumn>& columns) {
    closeEditor();
    m_frozen.reset();
    m_columns = columns;
    QVector<DbGridModel::ColumnBinding> bindings;
    for (const DbColumn& c : columns)
        bindings.append({c.fieldName, c.title, nullptr, c.value});
    m_model->setColumns(bindings);
    for (int i = 0; i < int(columns.size()); ++i)
        horizontalHeader()->resizeSection(i,
                                          columns[i].width >= 0 ? columns[i].width : defaultColumnWidth(i));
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

int DbGrid::logicalAt(int visual) const {
    return horizontalHeader()->logicalIndex(visual);
}

int DbGrid::visualOf(int logical) const {
    return horizontalHeader()->visualIndex(logical);
}

int DbGrid::selectedIndex() const {
    return visualOf(m_col);
}

int DbGrid::visibleRows() const {
    const int h = verticalHeader()->defaultSectionSize();
    return qMax(1, viewport()->height() / qMax(1, h));
}

int DbGrid::visibleEdgeRow(bool top) const {
    if (top)
        return qMax(0, rowAt(0));
    const int bottom = rowAt(viewport()->height() - 1);
    return bottom < 0 ? rowCountShown() - 1 : bottom; // a grid shorter than its viewport
}

void DbGrid::setSelectedIndex(int index) {
    const int last = int(m_columns.size()) - 1;
    moveTo(m_row, qBound(0, index, last));
}

bool DbGrid::requestMove(int row, int visualColumn) {
    return guarded([&] { moveTo(row, visualColumn); });
}

// The one path of every move (see DbGrid.h). The order matters: the typed text reaches the field
// first, so that the exit hooks check and save what the user sees; the exit hooks run while the
// cursor is still on the cell being left, so that they read that cell's row and column; the
// editor closes only once nothing has refused, so that a refusal leaves it open with its text;
// the column changes last, and only then does the window hear of the column entered.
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
        emit colEntered();
    }
}

void DbGrid::moveRow(int row) {
    closeEditor();
    Query* q = query();
    if (q && q->isActive() && !q->isEmpty() && queryRow(row) >= 0)
        q->setRecNo(queryRow(row)); // posts a pending edit; raises when that fails
    m_row = q && q->isActive() && !q->isEmpty() ? qMax(0, gridRow(q->recNo())) : 0;
    m_cellOriginalKept = false;
    syncCurrent();
}

void DbGrid::addRow(bool append) {
    Query* q = query();
    if (!q || !q->isActive() || showsGroups())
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

QLineEdit* DbGrid::editorWidget() {
    // One editor serves every cell: made once, then shown and hidden, so that leaving a cell costs
    // no widget made and destroyed.
    if (!m_editorWidget) {
        m_editorWidget = new QLineEdit(viewport());
        m_editorWidget->setObjectName(QStringLiteral("InplaceEdit"));
        m_editorWidget->setFrame(false);
        m_editorWidget->hide();
        m_editorWidget->installEventFilter(this);
        connect(m_editorWidget, &QLineEdit::textEdited, this, [this] {
            if (!m_editor)
                return;
            if (m_source && m_source->autoEdit())
                guarded([this] { m_source->edit(); });
            emit editorTextEdited();
        });
    }
    return m_editorWidget;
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
    QLineEdit* editor = editorWidget();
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
    m_row = q ? qMax(0, gridRow(q->recNo())) : 0;
    syncCurrent();
}

void DbGrid::updateEditorGeometry() {
    if (!m_editor)
        return;
    const QRect r = visualRect(m_model->index(m_row, m_col));
    m_editor->setGeometry(r.adjusted(1, 1, -1, -1));
}

void DbGrid::scrollContentsBy(int dx, int dy) {
    if (m_frozen.count()) {
        // Sideways the columns scrolled past are hidden instead; the view keeps its offset of 0.
        QScrollBar* bar = horizontalScrollBar();
        if (!m_inGeometries && bar->value() != m_frozen.scrolled()) {
            m_frozen.apply(bar->value());
            viewport()->update();
        }
        dx = 0;
    }
    QTableView::scrollContentsBy(dx, dy);
    updateEditorGeometry();
}

void DbGrid::setFrozenColumns(int count) {
    m_frozen.setCount(count);
    updateGeometries();
}

void DbGrid::updateGeometries() {
    if (!m_frozen.count()) {
        QTableView::updateGeometries();
        return;
    }
    if (m_inGeometries)
        return;
    // The view lays itself out as usual; then the horizontal scroll bar counts scrollable columns and
    // the header stays at the left edge, since the view itself never scrolls sideways.
    m_inGeometries = true;
    QTableView::updateGeometries();
    QScrollBar* bar = horizontalScrollBar();
    const FrozenColumns::Range range = m_frozen.range(viewport()->width());
    bar->setRange(0, range.maximum);
    bar->setPageStep(range.page);
    bar->setSingleStep(1);
    bar->setValue(qMin(m_frozen.scrolled(), range.maximum));
    horizontalHeader()->setOffset(0);
    m_inGeometries = false;
    if (bar->value() != m_frozen.scrolled()) {
        m_frozen.apply(bar->value());
        updateEditorGeometry();
        viewport()->update();
    }
}

bool DbGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // The view never edits here (the grid opens its own editor, and the view has no edit triggers);
    // its look at every new current cell would only build a style option for a delegate event that
    // is not there.
    if (trigger == CurrentChanged && !event && editTriggers() == NoEditTriggers)
        return false;
    return QTableView::edit(index, trigger, event);
}

void DbGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!m_frozen.count() || !index.isValid()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    const int scrolled = m_frozen.scrollToShow(visualOf(index.column()), viewport()->width());
    if (scrolled != m_frozen.scrolled())
        horizontalScrollBar()->setValue(scrolled);
    // The row as usual, through a kept column, which never asks for a sideways scroll.
    QTableView::scrollTo(m_model->index(index.row(), logicalAt(0)), hint);
}

bool DbGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole text of a cell that its column shows cut, or a number shown as "###".
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text =
            index.isValid() ? ShownText::oneLine(index.data(Qt::DisplayRole).toString()) : QString();
        const QRect cell = index.isValid() ? visualRect(index) : QRect();
        if (!text.isEmpty() && paintedText(index.row(), index.column(), cell.width()) != text)
            QToolTip::showText(help->globalPos(), text, viewport(), cell);
        else
            QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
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
// Enter, Tab, Esc, Up and Down with no modifier: keys the grid takes from the open editor, and that
// no standard key binding of a line edit (copy, undo, word moves...) uses on any platform.
bool isPlainGridKey(const QKeyEvent& key) {
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}
} // namespace

bool DbGrid::eventFilter(QObject* watched, QEvent* event) {
    // The editor's keys come to the grid first: Tab, Enter, Esc, Up and Down move or cancel
    // through the grid's own path; what the grid leaves, the editor types. A key the grid sends on
    // to the editor itself (m_forwarding) is not looked at twice.
    if (watched == m_editor && !m_forwarding) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (handleKey(key, true))
                return true;
            return false;
        }
        // The window's shortcuts keep their keys; the editor's own (undo, select all) are looked
        // up as usual. A plain key the grid moves or cancels with is none of the editor's own on any
        // platform, so the editor's look-up of it through every standard key binding (a tenth of an
        // Enter) is skipped: the event goes on unaccepted, to the window's shortcuts, as before.
        if (event->type() == QEvent::ShortcutOverride)
            return isPlainGridKey(*static_cast<QKeyEvent*>(event));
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

// A press on a cell is a move to it: a refused move keeps the cursor, and the release of that
// press is swallowed, so that it clicks nothing (the UF dialog flips a flag on a click). A press
// on the current cell, while the grid already had the focus, opens the editor.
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
    emit cellClicked(m_col);
}

// Tab and Backtab must reach keyPressEvent, where they move between cells; the view's own focus
// chain would take them to the next control of the window.
bool DbGrid::focusNextPrevChild(bool) {
    return false;
}

void DbGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

// Losing the focus commits nothing: the editor's text is checked and stored only by a move or by
// leaveCell(), which may refuse; a commit here could not refuse, and a message box shown while the
// editor is open would otherwise store its half-typed text. An untouched new row is dropped when
// the focus goes to another control (not to another window or a popup, which gives it back).
void DbGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
    QWidget* next = QApplication::focusWidget();
    const bool stillHere = next && (next == this || isAncestorOf(next));
    if (stillHere || event->reason() == Qt::ActiveWindowFocusReason ||
        event->reason() == Qt::PopupFocusReason)
        return;
    Query* q = query();
    if (m_options.cancelOnExit && q && q->state() == Query::State::Insert && !q->isModified())
        guarded([q] { q->cancel(); });
}
