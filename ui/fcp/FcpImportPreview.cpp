/*
 * Lays out a finished import plan as a summary sentence, four read-only tables in tabs and two
 * buttons. The constructor does all the work in one pass: changesTable builds the three tables of
 * percentages, while the refused lines, which have other columns, are filled in place. Cells hold
 * text made from the plan at that moment, so a plan altered later would not show. The caller
 * learns the user's choice only through the dialog's accept or reject.
 */
#include "ui/fcp/FcpImportPreview.h"

#include "platform/db/NumberText.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// No percentage gives an empty cell, which keeps it apart from a stored 0: that one still goes
// through the formatter.
QString number(const std::optional<double>& value) {
    return value ? NumberText::general(*value) : QString();
}

// The titles fix the number of columns and the row count is set up front, so callers must fill
// cells in the titles' order and within that count.
QTableWidget* makeTable(const char* name, const QStringList& titles, int rows, QWidget* parent) {
    auto* table = new QTableWidget(rows, int(titles.size()), parent);
    table->setObjectName(QLatin1String(name));
    table->setHorizontalHeaderLabels(titles);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    return table;
}

// The table takes ownership of the item. Inside this body the flag hides the function number(), so
// callers format the text beforehand.
void setCell(QTableWidget* table, int row, int column, const QString& text, bool number = false) {
    auto* item = new QTableWidgetItem(text);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setItem(row, column, item);
}

QTableWidget* changesTable(const char* name, const QList<FcpImportChange>& changes, bool withBefore,
                           QWidget* parent) {
    QStringList titles{QStringLiteral("Linha"), QStringLiteral("NCM")};
    if (withBefore)
        titles << QStringLiteral("Atual");
    titles << QStringLiteral("Novo");
    QTableWidget* table = makeTable(name, titles, int(changes.size()), parent);
    for (int r = 0; r < int(changes.size()); ++r) {
        const FcpImportChange& c = changes[r];
        // The running column keeps cells under their titles, since "Atual" is optional in both
        // places: the new percentage lands in column 3 with it and in column 2 without it.
        int col = 0;
        setCell(table, r, col++, QString::number(c.line), true);
        setCell(table, r, col++, c.ncm);
        if (withBefore)
            setCell(table, r, col++, number(c.before), true);
        setCell(table, r, col++, number(c.fcp), true);
    }
    // Widths are measured from the contents, so this has to come after the rows are filled.
    table->resizeColumnsToContents();
    return table;
}
} // namespace

QString FcpImportPreview::summary(const FcpImportPlan& plan) {
    // Each arg() fills the lowest marker left, so the order of the calls is the order in the
    // sentence: 3 added, 1 changed, 40 unchanged and 2 refused read as 3, 1, 40, 2.
    return QStringLiteral("NCMs com percentual novo: %1. Mudam de percentual: %2. Ficam como estão: %3. "
                          "Linhas recusadas: %4.")
        .arg(plan.added.size())
        .arg(plan.changed.size())
        .arg(plan.unchanged.size())
        .arg(plan.refused.size());
}

FcpImportPreview::FcpImportPreview(const FcpImportPlan& plan, const QString& fileName, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dlgImportarFCP"));
    setWindowTitle(QStringLiteral("Importar tabela de FCP de %1").arg(plan.uf));
    setModal(true);
    resize(620, 460);

    auto* layout = new QVBoxLayout(this);
    auto* file = new QLabel(QStringLiteral("Arquivo: %1").arg(QFileInfo(fileName).fileName()), this);
    file->setObjectName(QStringLiteral("lblArquivo"));
    layout->addWidget(file);
    lblResumo = new QLabel(summary(plan), this);
    lblResumo->setObjectName(QStringLiteral("lblResumo"));
    lblResumo->setWordWrap(true);
    layout->addWidget(lblResumo);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tblNovos = changesTable("tblNovos", plan.added, false, tabs);
    tblAlterados = changesTable("tblAlterados", plan.changed, true, tabs);
    tblIguais = changesTable("tblIguais", plan.unchanged, false, tabs);
    tblRecusadas = makeTable("tblRecusadas",
                             {QStringLiteral("Linha"), QStringLiteral("Texto"), QStringLiteral("Motivo")},
                             int(plan.refused.size()), tabs);
    for (int r = 0; r < int(plan.refused.size()); ++r) {
        const FcpTableRefusal& refusal = plan.refused[r];
        setCell(tblRecusadas, r, 0, QString::number(refusal.line), true);
        setCell(tblRecusadas, r, 1, refusal.text);
        setCell(tblRecusadas, r, 2, refusal.reason);
    }
    tblRecusadas->resizeColumnsToContents();
    // The pages must be in the tab widget before one is made current below. With no refusals and 5
    // changes it opens on "Mudam"; with neither, on "Novos", even if that is empty.
    tabs->addTab(tblNovos, QStringLiteral("Novos (%1)").arg(plan.added.size()));
    tabs->addTab(tblAlterados, QStringLiteral("Mudam (%1)").arg(plan.changed.size()));
    tabs->addTab(tblIguais, QStringLiteral("Ficam como estão (%1)").arg(plan.unchanged.size()));
    tabs->addTab(tblRecusadas, QStringLiteral("Recusadas (%1)").arg(plan.refused.size()));
    // The clerk first wants to see what goes wrong, then what changes.
    tabs->setCurrentWidget(!plan.refused.isEmpty()   ? tblRecusadas
                           : !plan.changed.isEmpty() ? tblAlterados
                                                     : tblNovos);
    layout->addWidget(tabs, 1);

    auto* buttons = new QDialogButtonBox(this);
    btnGravar = buttons->addButton(QStringLiteral("Gravar"), QDialogButtonBox::AcceptRole);
    btnGravar->setObjectName(QStringLiteral("btnGravar"));
    btnCancelar = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    // With nothing to write, the dialog can only be cancelled or closed.
    btnGravar->setEnabled(!plan.writes().isEmpty());
    // Writing is the deliberate step: Enter alone does not write.
    btnGravar->setAutoDefault(false);
    // Both settings are needed: an auto-default button becomes the default on taking focus, and a
    // button box without a default picks its first accept button when shown.
    btnCancelar->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
