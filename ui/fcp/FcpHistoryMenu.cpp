/*
 * Fills the grid's context menu with its history entries and opens the dialog behind each. The UF
 * and the row's NCM are read while the menu is being filled and copied into the entries, so a
 * click acts on the cell the menu was opened for even if the listing has changed since. The click
 * leads to showCellHistory or showUfHistory, which hand the dialog a function that queries over
 * the listing's own connection.
 */
#include "ui/fcp/FcpHistoryMenu.h"

#include "data/FcpHistory.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/widgets/ErrorHandler.h"
#include "ui/fcp/UFcpUPProd.h"
#include "ui/history/FcpHistoryDialog.h"
#ifdef QUORVANE_XLSX
#include "ui/fcp/FcpHistoryXlsx.h"
#endif

#include <QAction>
#include <QMenu>
#include <QRegularExpression>

namespace FcpHistoryMenu {

void installWorkbookExport() {
#ifdef QUORVANE_XLSX
    // Without QUORVANE_XLSX the pointer is left as it was.
    FcpHistoryTable::xlsxWriter = &FcpHistoryXlsx::write;
#endif
}

void addEntries(QMenu* menu, TfrmFCP_NCM_UF* window, const QString& uf, int row) {
    Query* q = window->myqryFCP;
    // textAt is reached only with a row inside the open listing; otherwise the NCM stays empty and
    // the cell's entry is disabled.
    const bool onRow = q->isActive() && row >= 0 && row < q->recordCount();
    const QString ncm = onRow ? q->textAt(row, window->myqryFCPncm->index()) : QString();
    // Asked each time the menu opens (one short query): a history installed or a right granted
    // meanwhile counts at once. A closed connection is not opened for it.
    const FcpHistory::Availability history = FcpHistory::availabilityIfOpen(q->connection());
    const bool available = history.state == FcpHistory::State::Available;
    // Only a missing read right shows in the entry's text; other reasons appear in the tooltip
    // alone.
    const QString denied = history.state == FcpHistory::State::NoSelect
                               ? QStringLiteral(" (sem permissão de leitura)")
                               : QString();

    menu->addSeparator();
    menu->setToolTipsVisible(true);
    auto add = [&](const char* name, const QString& text, bool enabled, std::function<void()> run) {
        QAction* action = menu->addAction(text + denied);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(available && enabled);
        if (!available)
            action->setToolTip(history.reason);
        // The connection keeps its own copy of run, which outlives this call, and ends with the
        // menu.
        QObject::connect(action, &QAction::triggered, menu, [run] { guarded(run); });
    };
    add("actHistoricoCelula",
        uf.isEmpty() ? QStringLiteral("Histórico deste NCM…")
                     : QStringLiteral("Histórico de %1 neste NCM…").arg(uf),
        !uf.isEmpty() && onRow, [window, uf, ncm] { showCellHistory(window, uf, ncm); });
    add("actHistoricoUF",
        uf.isEmpty() ? QStringLiteral("Histórico da UF…") : QStringLiteral("Histórico de %1…").arg(uf),
        !uf.isEmpty(), [window, uf] { showUfHistory(window, uf); });
}

void showCellHistory(TfrmFCP_NCM_UF* window, const QString& uf, const QString& ncm) {
    Connection* connection = window->myqryFCP->connection();
    // The replacement works on a copy of the NCM, so "2106/90" gives "2106_90" in the second text
    // while the title and the query keep it unchanged.
    FcpHistoryDialog dialog(
        {QStringLiteral("Histórico de %1 no NCM %2").arg(uf, ncm),
         QStringLiteral("historico-%1-%2")
             .arg(uf, QString(ncm).replace(QRegularExpression(QStringLiteral("[^0-9A-Za-z.-]")),
                                           QStringLiteral("_"))),
         false, false, false},
        [connection, uf, ncm](const QDate&, const QDate&) {
            // The dates are ignored: a cell's history is asked for whole.
            return FcpHistory::ofCell(*connection, uf, ncm);
        },
        window);
    dialog.exec();
}

void showUfHistory(TfrmFCP_NCM_UF* window, const QString& uf) {
    Connection* connection = window->myqryFCP->connection();
    FcpHistoryDialog dialog(
        {QStringLiteral("Histórico de %1").arg(uf), QStringLiteral("historico-%1").arg(uf), true, false,
         true},
        [connection, uf](const QDate& from, const QDate& to) {
            return FcpHistory::ofUf(*connection, uf, from, to);
        },
        window);
    dialog.exec();
}

} // namespace FcpHistoryMenu
