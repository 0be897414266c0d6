#pragma once
// The window that shows, before anything is written, what importing a state's table would do:
// how many NCMs get a new percentage, how many change (old and new side by side), how many stay
// as they are, and every refused line with its number and why. "Gravar" accepts, "Cancelar"
// (or closing the window) rejects; the dialog itself writes nothing.
//
// Each line of the file is shown with what it reaches ("Linhas": a chapter or heading expanded to
// the deployment's NCMs, a leading zero put back). What no product carries is under "Sem produto"
// and is written only when chkSemProduto is ticked, off at first.
//
// Ownership: a modal dialog on the stack of its caller, over the main window.
#include "ui/fcp/FcpTableImport.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;

class FcpImportPreview : public QDialog {
    Q_OBJECT
public:
    FcpImportPreview(const FcpImportPlan& plan, const QString& fileName, QWidget* parent = nullptr);

    QLabel* lblResumo;
    QTabWidget* tabs;
    QTableView* tblNovos;
    QTableView* tblAlterados;
    QTableView* tblIguais;
    QTableView* tblRecusadas;
    QTableView* tblLinhas;
    QTableView* tblSemProduto;
    QCheckBox* chkSemProduto;
    QPushButton* btnGravar;
    QPushButton* btnCancelar;

    // The summary's sentence, for a plan: exposed for tests.
    static QString summary(const FcpImportPlan& plan);
    // Whether Gravar also writes the NCMs that no product carries.
    bool alsoWithoutProduct() const;
    // The text of a line's "Aplica-se a" cell: exposed for tests.
    static QString reachText(const FcpImportLine& line);

private:
    // The dialog's own copy (implicitly shared, so no lines are copied): its tables read from it.
    const FcpImportPlan m_plan;
};
