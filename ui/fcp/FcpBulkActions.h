#pragma once
// The main window's work on many cells at once, reached through the grid's context menu (right
// button or the menu key) and the clipboard keys with no cell editor open: a state's table
// imported for one UF, one percentage for every listed NCM of a UF, a block of cells pasted or
// copied, and the list exported to a file. The window's own keys, layout and saves stay as they
// are: these keys are handled here first and then go on to the grid as before.
//
// Every write goes to fcpuf in one transaction and is checked first as a cell's save checks it.
// Files are read and written only where the user chose in the file dialog.
//
// Ownership: a child of the main window. Errors: each action runs inside the application's
// error handler; refusals name what was refused and nothing is written.
#include "platform/widgets/DbGridText.h"
#include "ui/fcp/FcpTableImport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <utility>

class DbGrid;
class FcpConflictError;
struct FcpConflict;
class DbGridBlock;
class QMenu;
class TfrmFCP_NCM_UF;

class FcpBulkActions : public QObject {
    Q_OBJECT
public:
    explicit FcpBulkActions(TfrmFCP_NCM_UF* window);

    // The context menu for a logical column of the grid (its UF's entries when it shows one) and
    // a row of the listing (-1: the current one), owned by the caller.
    QMenu* buildMenu(int logicalColumn, QWidget* parent, int row = -1);
    DbGridBlock* block() const { return m_block; }

    // The actions; each raises (the callers run them guarded).
    void importTable(const QString& uf);
    void applyToAll(const QString& uf);
    void copy();
    void paste(const QString& text);
    void exportList();

    // A state's table file, read whole, at most 32 MB: raises for anything else (the refusal shown).
    static QByteArray readTableFile(const QString& fileName);
    // The table in that file, a text file or an Excel workbook: raises for a file it cannot read.
    static FcpTable readTable(const QString& fileName, const QString& uf);

    // Lists at least this long show a progress bar while they are exported.
    static constexpr int LongList = 10000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMenu(int logicalColumn, const QPoint& globalPos, int row = -1);
    void pasteOne(const QString& text);
    void pasteBlock(const QString& text);
    // The box for cells another clerk changed since the grid showed them, after those cells
    // (cellOf: the listing row and field of a conflict) are shown with fcpuf's values.
    void showConflictInTheGrid(const FcpConflictError& conflict,
                               const std::function<std::pair<int, int>(const FcpConflict&)>& cellOf);
    // Re-reads the listing and puts the cursor back on the same product, NCM and column.
    void refilterKeepingCursor();
    bool ufAdheredNow(const QString& uf) const;
    DbGridText::CellShown shownAsInTheGrid() const;
    QString ufOfColumn(int logicalColumn) const;

    TfrmFCP_NCM_UF* m_w;
    QPointer<DbGrid> m_grid;
    DbGridBlock* m_block;
};
