#pragma once
// The history's entries of the main grid's context menu: "Histórico de XX neste NCM…" for the
// cell under the pointer and "Histórico de XX…" for the whole UF. Greyed, with the reason in their
// tooltip, while the history cannot be read (not installed, or the account may not read it).
//
// Errors: the entries run inside the application's error handler.
#include <QString>

class QMenu;
class TfrmFCP_NCM_UF;

namespace FcpHistoryMenu {
// Lets the history's lists (also the adhesion dialog's) export workbooks where the program can
// write them; called once as the main window is built.
void installWorkbookExport();
// Adds the entries for this UF (empty: a column that is no UF's) and this row of the listing.
void addEntries(QMenu* menu, TfrmFCP_NCM_UF* window, const QString& uf, int row);
// The lists, opened modally over the window; each raises DbError when the history cannot be read.
void showCellHistory(TfrmFCP_NCM_UF* window, const QString& uf, const QString& ncm);
void showUfHistory(TfrmFCP_NCM_UF* window, const QString& uf);
} // namespace FcpHistoryMenu
