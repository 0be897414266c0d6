/*
 * Catches the context-menu events of the adhesion grid and shows a one-entry menu that opens the
 * changes of the row meant. eventFilter() finds the row and the position, buildMenu() decides
 * whether the entry is enabled, and its action calls showHistory(). Grid rows are used directly as
 * record numbers of the dialog's query, so the two must match.
 */
#include "ui/uf/AdesaoHistoryMenu.h"

#include "data/FcpHistory.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/widgets/ErrorHandler.h"
#include "ui/history/FcpHistoryDialog.h"
#include "ui/uf/UAdesaoFCPUF.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

AdesaoHistoryMenu::AdesaoHistoryMenu(TfrmAdesaoFCPUF* dialog) : QObject(dialog), m_dialog(dialog) {
    setObjectName(QStringLiteral("adesaoHistoryMenu"));
    // The grid must exist by now. Both it and its viewport are watched: the menu key reaches the
    // widget with the focus, the mouse the viewport.
    dialog->dbgrdUF->installEventFilter(this);
    dialog->dbgrdUF->viewport()->installEventFilter(this);
}

QMenu* AdesaoHistoryMenu::buildMenu(int row, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("mnuAdesao"));
    menu->setToolTipsVisible(true);
    Query* q = m_dialog->myqryUF;
    // The order matters: the ID is read only from a row that exists. A row whose ID is still null
    // has no key to look up.
    const bool onRow = q->isActive() && row >= 0 && row < q->recordCount() &&
                       !q->isNullAt(row, m_dialog->myqryUFID->index());
    const QString sigla = onRow ? q->textAt(row, m_dialog->myqryUFSigla->index()) : QString();
    const FcpHistory::Availability history = FcpHistory::availabilityIfOpen(q->connection());
    const bool available = history.state == FcpHistory::State::Available;
    QString text = sigla.isEmpty() ? QStringLiteral("Histórico da adesão…")
                                   : QStringLiteral("Histórico da adesão de %1…").arg(sigla);
    if (history.state == FcpHistory::State::NoSelect)
        text += QStringLiteral(" (sem permissão de leitura)");
    QAction* action = menu->addAction(text);
    action->setObjectName(QStringLiteral("actHistoricoAdesao"));
    action->setEnabled(available && onRow);
    if (!available)
        action->setToolTip(history.reason);
    connect(action, &QAction::triggered, this, [this, row] { guarded([this, row] { showHistory(row); }); });
    return menu;
}

void AdesaoHistoryMenu::showHistory(int row) {
    Query* q = m_dialog->myqryUF;
    // Checked again for direct callers; the test for a null ID is made in buildMenu() alone.
    if (!q->isActive() || row < 0 || row >= q->recordCount())
        return;
    const qlonglong id = q->valueAt(row, m_dialog->myqryUFID->index()).toLongLong();
    const QString sigla = q->textAt(row, m_dialog->myqryUFSigla->index());
    Connection* connection = q->connection();
    // With no period the dialog hands over null dates, which the loader ignores. An empty Sigla
    // with ID 12 suggests the file name "historico-adesao-12".
    FcpHistoryDialog dialog(
        {sigla.isEmpty() ? QStringLiteral("Histórico da adesão")
                         : QStringLiteral("Histórico da adesão de %1").arg(sigla),
         QStringLiteral("historico-adesao-%1").arg(sigla.isEmpty() ? QString::number(id) : sigla), false,
         false, false},
        [connection, id, sigla](const QDate&, const QDate&) {
            return FcpHistory::ofAdhesion(*connection, id, sigla);
        },
        m_dialog);
    dialog.exec();
}

bool AdesaoHistoryMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu)
        return false;
    DbGrid* grid = m_dialog->dbgrdUF;
    auto* e = static_cast<QContextMenuEvent*>(event);
    int row = grid->currentRow();
    QPoint at = grid->viewport()->mapToGlobal(
        grid->visualRect(grid->model()->index(grid->currentRow(), grid->currentLogicalColumn()))
            .bottomLeft());
    if (watched == grid->viewport() && e->reason() == QContextMenuEvent::Mouse) {
        // Below the last row this gives -1, and the menu then stands for the current row, though
        // it opens at the pointer.
        const int under = grid->QTableView::rowAt(e->pos().y());
        if (under >= 0)
            row = under;
        at = e->globalPos();
    }
    QMenu* menu = nullptr;
    guarded([&] { menu = buildMenu(row, m_dialog); });
    if (menu) {
        // The menu is a child of the dialog, so without the delete each opening would leave one
        // behind for the dialog's lifetime.
        menu->exec(at);
        delete menu;
    }
    // Taken even when no menu could be built, so the grid does not handle the event as well.
    return true;
}
