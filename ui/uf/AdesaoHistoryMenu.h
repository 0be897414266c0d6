#pragma once
// The adhesion dialog's context menu (right button or the menu key on its grid): "Histórico da
// adesão de XX…", the changes of that UF row's flag. Greyed, with the reason in its tooltip, while
// the history cannot be read.
//
// Ownership: a child of the dialog. Errors: the entry runs inside the application's error handler.
#include <QObject>

class QMenu;
class TfrmAdesaoFCPUF;

class AdesaoHistoryMenu : public QObject {
    Q_OBJECT
public:
    explicit AdesaoHistoryMenu(TfrmAdesaoFCPUF* dialog);

    // The menu for a row of the dialog's list, owned by the caller.
    QMenu* buildMenu(int row, QWidget* parent);
    // The list of that row's changes, opened modally; raises DbError.
    void showHistory(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfrmAdesaoFCPUF* m_dialog;
};
