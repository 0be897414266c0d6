#pragma once
// The data-aware grid: a QTableView for painting and scrolling over a DbGridModel, with the grid
// owning navigation and its cell editor. Its parts: DbGridModel (the rows, read where the query
// keeps them), DbGridDelegate (the cells' painting), DbGridTitles (the column titles),
// DbGridIndicator (the row indicator).
//
// Every change of the current cell runs through one path (requestMove), because QTableView
// cannot refuse a change of its current cell once it has begun:
//   1. the text typed in the editor is stored into the row's field (a text that is not a number
//      is refused with the data layer's message);
//   2. on a row change, the rowExit hook; on a column change, the colExit hook (either may cancel
//      the move by raising);
//   3. the editor closes; 4. the cursor moves (the query's current row follows, posting a pending
//      edit); 5. on a column change, the colEntered signal.
// A refused move leaves the cursor, the editor and its text where they were; the error has been
// shown through the application's error handler by then.
//
// Hooks and signals. What may refuse or change what the grid does is a hook (a std::function
// member, called synchronously, inside the grid's dispatch point: it may raise DbError or Abort).
// What only tells is a signal. The hooks are set by the window that owns the grid, while it
// builds it, and hold what they capture only as long as that window lives: a grid is destroyed
// after its window's own members, so the window calls clearHooks() in its destructor. Receivers
// of the signals run their handlers inside guarded() themselves; a signal must not raise.
#include "platform/widgets/DbGridModel.h"
#include "platform/widgets/FrozenColumns.h"

#include "platform/db/DataSource.h"
#include <QColor>
#include <QPointer>
#include <QTableView>
#include <functional>

class DataSource;
class Field;
class QLineEdit;
class QPainter;
class QWindow;

struct DbColumn {
    DbColumn() = default;
    // A column of this field under this title; -1: the field's default width.
    DbColumn(QString field, QString caption, int columnWidth = -1)
        : fieldName(std::move(field)), title(std::move(caption)), width(columnWidth) {}

    QString fieldName;
    QString title;
    int width = -1; // -1: the default width of the field's display width
    bool readOnly = false;
    bool tabStop = true;
    QColor color;      // cell background; invalid: the window colour
    QColor titleColor; // invalid: the ordinary title look
    QColor titleFontColor;
    bool elide = false; // a text too long for its cell ends in "…", and shows whole as a tooltip
    // A column bound to no field: what it shows in a grid row (read-only; a number right-aligned).
    std::function<QVariant(int gridRow)> value;
};

class DbGrid : public QTableView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DbGrid)
public:
    // Pixels between a cell's or title's border and its text.
    static constexpr int TextMargin = 2;

    struct Options {
        bool editing = true; // in-place editing, and adding rows where allowed
        bool tabs = true;    // Tab moves between cells
        bool confirmDelete = true;
        bool cancelOnExit = true; // an untouched new row is dropped when the grid loses the focus
        bool operator==(const Options&) const = default;
    };

    // What a draw hook knows of the cell it paints over, and how it paints.
    struct DrawCell {
        QPainter* painter = nullptr;
        QRect rect;
        int row = 0;           // model row (the blank line is row 0 of an empty query)
        int column = 0;        // logical column
        bool selected = false; // the current cell
        bool focused = false;  // the current cell while the grid has the focus
        DbGrid* grid = nullptr;
        // Paints the cell as the grid does, in these colours.
        void defaultDraw(const QColor& background, const QColor& text) const;
    };

    explicit DbGrid(QWidget* parent = nullptr);
    ~DbGrid() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }
    Query* query() const;

    void setColumns(const QVector<DbColumn>& columns);
    int columnCountLogical() const { return int(m_columns.size()); }
    const DbColumn& columnAt(int logical) const { return m_columns[logical]; }
    Field* fieldOfColumn(int logical) const { return m_model->fieldOf(logical); }
    int logicalColumnOfField(const QString& fieldName) const;
    void setTitleColors(int logical, const QColor& background, const QColor& text);
    // The width a column of this field gets by default.
    int defaultColumnWidth(int logical) const;
    // The first `count` columns (in visual order) stay in view while the others scroll sideways past
    // them, a whole column a step. Cursor, keys, drawing and editing are the same in both parts.
    void setFrozenColumns(int count);
    int frozenColumns() const { return m_frozen.count(); }
    // A column's width, also while it is scrolled out of view.
    int columnWidthKept(int logical) const { return m_frozen.width(logical); }
    // The text a cell paints in a cell this wide: whole when it fits; cut, a text column ends in "…"
    // and a number shows as many "#" as fit, never a part of its digits (right-aligned text is cut
    // at its left, and "1234567890123" would read as another number).
    QString paintedText(int row, int logical, int cellWidth) const;
    QString paintedText(int row, int logical) const {
        return paintedText(row, logical, columnWidth(logical));
    }
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // The view's public edit(index) stays as it is beside the protected override below.
    using QTableView::edit;

    Options options() const { return m_options; }
    void setOptions(const Options& options);
    // Whether keys may add or delete rows at all (a listing may forbid it).
    void setCanModifyRows(bool on) { m_canModifyRows = on; }
    // Esc restores the current cell only, instead of abandoning the row's changes.
    void setEscapeRestoresCell(bool on) { m_escapeRestoresCell = on; }

    // One grid row for each group of the query's rows (see DbGridRows), or all of them (null); for
    // this reading of the query only. The current row becomes its group's row; the cell must have
    // been left first (leaveCell). Keys then add and delete no rows.
    void setShownRows(std::shared_ptr<const DbGridRows> rows);
    const std::shared_ptr<const DbGridRows>& shownRows() const { return m_model->rows(); }
    bool showsGroups() const { return m_model->rows() != nullptr; }
    // The query row shown in a grid row, and the grid row that shows a query row (-1: none).
    int queryRow(int gridRow) const { return m_model->queryRow(gridRow); }
    int gridRow(int queryRow) const { return m_model->gridRow(queryRow); }

    // The cursor. selectedIndex is the visual position among the data columns.
    int currentRow() const { return m_row; }
    int currentLogicalColumn() const { return m_col; }
    int selectedIndex() const;
    // Setting it performs a column change; beyond the last column means the last. Raises when the
    // move is refused, as a hook that sets it expects.
    void setSelectedIndex(int index);
    // Runs the full move; false when it was refused (the error already shown).
    bool requestMove(int row, int visualColumn);
    // For the window: store the editor's text and run rowExit, as leaving the grid does. Raises.
    void leaveCell();

    bool isEditorOpen() const { return m_editor != nullptr; }
    QLineEdit* editor() const { return m_editor; }
    // The one editor widget, made on first use: for watching its events before it ever opens.
    QLineEdit* editorWidget();
    void openEditor(bool selectAll = true);
    void closeEditor();
    // Stores the editor's text into the current field when the user changed it. Raises.
    void storeEditorText();

    // Hooks (any may be empty; see the top of this file for who sets them and until when).
    std::function<void(const DrawCell&)> onDrawColumnCell; // paints over the grid's drawing; never raises
    std::function<void(QChar& key)> onKeyPress;            // may set key to 0: the character is dropped
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> onKeyDown; // before the grid's own keys
    std::function<void()> onColExit; // before the current column changes
    std::function<void()> onRowExit; // before the current row changes or the focus leaves
    // Whether the current cell's editor may change its text (empty: unless the column is read-only).
    std::function<bool()> onCanEditCell;
    // Empties every hook; the owning window calls it in its destructor.
    void clearHooks();

    // The drawing the delegate does before the hook: exposed for tests.
    QColor defaultBackground(int logical, bool focused, bool selected) const;

signals:
    // The current column has changed (the last step of a column change).
    void colEntered();
    // The user changed the open editor's text: a typed character, Delete, a paste, the editor's
    // own menu.
    void editorTextEdited();
    // A left click on a data cell ended on that cell; logical is the current column.
    void cellClicked(int logical);

protected:
    // The view's own closeEditor(QWidget*, hint) stays reachable beside the grid's closeEditor().
    using QTableView::closeEditor;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyboardSearch(const QString&) override {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    bool viewportEvent(QEvent* event) override;

private:
    bool handleKey(QKeyEvent* event, bool fromEditor);
    void navigate(int key, Qt::KeyboardModifiers modifiers, bool& claimed);
    int rowCountShown() const { return m_model->rowCount(); }
    int visibleRows() const;
    // The first or the last row that shows in the viewport.
    int visibleEdgeRow(bool top) const;
    // Watches the window the grid lives in for presses that take the focus elsewhere.
    void watchWindow();
    int logicalAt(int visual) const;
    int visualOf(int logical) const;
    int nextTabStop(int from, int step) const;
    void syncCurrent();
    // The current grid row after the query's current row changed, making it its group's row.
    void followQueryRow(int row);
    void updateEditorGeometry();
    void moveTo(int row, int visualColumn); // raises when refused
    void moveRow(int row);
    void addRow(bool append);
    void cancelEdit();
    bool m_forwarding = false;
    FrozenColumns m_frozen;
    bool m_inGeometries = false;

    DbGridModel* m_model = nullptr;
    QPointer<QWindow> m_watchedWindow;
    QPointer<DataSource> m_source;
    QVector<DbColumn> m_columns;
    Options m_options;
    bool m_canModifyRows = true;
    bool m_escapeRestoresCell = false;
    int m_row = 0;
    int m_col = 0; // logical column: it stays the current one when the user drags it elsewhere
    QLineEdit* m_editor = nullptr;       // the editor while it is open
    QLineEdit* m_editorWidget = nullptr; // made on first use, then reused
    QVariant m_cellOriginal;
    bool m_cellOriginalKept = false;
    bool m_pressedInCell = false;
    bool m_swallowRelease = false;
};
