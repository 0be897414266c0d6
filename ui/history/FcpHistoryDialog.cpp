/*
 * Shows a list of changes in a modal window, optionally narrowed by two dates, and exports what it
 * shows. The constructor builds the widgets and ends with the first reload(), which passes the
 * dates to the loader, turns the entries into a table of texts and puts it in m_table. The view's
 * model, the count and the export all read that one table. The model only points at it and must be
 * told of each change.
 */
#include "ui/history/FcpHistoryDialog.h"

#include "platform/widgets/ErrorHandler.h"
#include "platform/widgets/Prompts.h"

#include <QAbstractTableModel>
#include <QDateEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The dialog's table, read as the view asks: a UF's year of changes costs no item a cell.
class HistoryModel : public QAbstractTableModel {
public:
    // The table belongs to the dialog and must keep its address; reload() moves new contents into
    // the same object.
    HistoryModel(const FcpHistoryTable* table, QObject* parent)
        : QAbstractTableModel(parent), m_table(table) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_table->rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_table->titles.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // The tooltip repeats the cell's text, so that one cut off by a narrow column can still be
        // read whole.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        return m_table->rows[index.row()].value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return m_table->titles.value(section);
        return {};
    }
    // To be called after each replacement of the table: the reset makes the view ask for both
    // counts again and forget the old selection.
    void changed() {
        beginResetModel();
        endResetModel();
    }

private:
    const FcpHistoryTable* m_table;
};

QDateEdit* dateEdit(const char* name, const QDate& date, QWidget* parent) {
    auto* edit = new QDateEdit(date, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edit->setCalendarPopup(true);
    return edit;
}
} // namespace

FcpHistoryDialog::FcpHistoryDialog(const Options& options, Loader loader, QWidget* parent)
    : QDialog(parent), m_options(options), m_loader(std::move(loader)) {
    setObjectName(QStringLiteral("dlgHistorico"));
    setWindowTitle(options.title);
    setModal(true);
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);

    if (options.withPeriod) {
        auto* period = new QHBoxLayout;
        const QDate today = QDate::currentDate();
        // DefaultDays back from today: opened on 31/03, the period starts on 01/03.
        dtDesde = dateEdit("dtDesde", today.addDays(-DefaultDays), this);
        dtAte = dateEdit("dtAte", today, this);
        btnFiltrar = new QPushButton(QStringLiteral("Filtrar"), this);
        btnFiltrar->setObjectName(QStringLiteral("btnFiltrar"));
        period->addWidget(new QLabel(QStringLiteral("De"), this));
        period->addWidget(dtDesde);
        period->addWidget(new QLabel(QStringLiteral("até"), this));
        period->addWidget(dtAte);
        period->addWidget(btnFiltrar);
        period->addStretch(1);
        layout->addLayout(period);
        // An exception must not travel through Qt's signal delivery, so guarded takes it here;
        // reload() itself lets it out.
        connect(btnFiltrar, &QPushButton::clicked, this, [this] { guarded([this] { reload(); }); });
    }

    tblHistorico = new QTableView(this);
    tblHistorico->setObjectName(QStringLiteral("tblHistorico"));
    m_model = new HistoryModel(&m_table, tblHistorico);
    tblHistorico->setModel(m_model);
    tblHistorico->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblHistorico->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblHistorico->verticalHeader()->hide();
    tblHistorico->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tblHistorico->horizontalHeader()->setStretchLastSection(true);
    // Bounds the measuring in resizeColumnsToContents() to about 200 rows a column, so a long list
    // does not slow each reload.
    tblHistorico->horizontalHeader()->setResizeContentsPrecision(200);
    tblHistorico->setWordWrap(false);
    layout->addWidget(tblHistorico, 1);

    auto* footer = new QHBoxLayout;
    lblContagem = new QLabel(this);
    lblContagem->setObjectName(QStringLiteral("lblContagem"));
    btnExportar = new QPushButton(QStringLiteral("Exportar…"), this);
    btnExportar->setObjectName(QStringLiteral("btnExportar"));
    btnFechar = new QPushButton(QStringLiteral("Fechar"), this);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    btnFechar->setDefault(true);
    footer->addWidget(lblContagem, 1);
    footer->addWidget(btnExportar);
    footer->addWidget(btnFechar);
    layout->addLayout(footer);
    connect(btnExportar, &QPushButton::clicked, this, [this] { guarded([this] { exportList(); }); });
    connect(btnFechar, &QPushButton::clicked, this, &QDialog::accept);

    // Not guarded: a failed first read leaves the constructor as an exception, and the caller gets
    // no dialog.
    reload();
}

void FcpHistoryDialog::reload() {
    // Without a period the date fields were never created, and the loader gets two null dates.
    const QDate from = dtDesde ? dtDesde->date() : QDate();
    const QDate to = dtAte ? dtAte->date() : QDate();
    // Equal days pass and give a one-day list; 02/05 to 01/05 is refused.
    if (from.isValid() && to.isValid() && from > to)
        refuse(QStringLiteral("O período começa depois de terminar: escolha um início até %1.")
                   .arg(to.toString(QStringLiteral("dd/MM/yyyy"))));
    // Read first, shown after: a failed read leaves the list as it was.
    FcpHistoryTable fresh = FcpHistoryTable::of(m_loader(from, to), m_options.withNcm, m_options.withUf);
    m_table = std::move(fresh);
    // The cast holds because the constructor stores nothing but a HistoryModel in m_model.
    static_cast<HistoryModel*>(m_model)->changed();
    tblHistorico->resizeColumnsToContents();
    lblContagem->setText(m_table.rows.size() == 1 ? QStringLiteral("1 alteração")
                                                  : QStringLiteral("%1 alterações").arg(m_table.rows.size()));
    // exportList() does not test for an empty list itself; called directly, it would write the
    // titles alone.
    btnExportar->setEnabled(!m_table.rows.isEmpty());
}

void FcpHistoryDialog::exportList() {
    QString filter = QStringLiteral("Arquivos CSV (*.csv)");
    if (FcpHistoryTable::xlsxWriter)
        filter += QStringLiteral(";;Pastas de trabalho do Excel (*.xlsx)");
    const QString fileName = Prompts::current().saveFileName(
        QStringLiteral("Exportar histórico"), m_options.exportName + QStringLiteral(".csv"), filter);
    if (fileName.isEmpty())
        return;
    // The suffix of the chosen name decides, not the filter picked: with a writer set,
    // "lista.XLSX" becomes a workbook and "lista.txt" a CSV file.
    if (FcpHistoryTable::xlsxWriter &&
        QFileInfo(fileName).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        FcpHistoryTable::xlsxWriter(m_table, fileName);
    else
        m_table.writeCsv(fileName);
}
