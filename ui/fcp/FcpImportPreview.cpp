/*
 * Turns an import plan into a modal dialog with a summary sentence, six tabs of rows and a choice
 * to save or cancel. The constructor copies the plan into m_plan, and each tab gets a LinesModel
 * whose cell function holds a pointer into that copy and builds text when the view asks for it.
 * The same plan decides which tab opens first and whether Gravar can be pressed. Nothing is stored
 * from here: the caller gets the dialog's result and asks alsoWithoutProduct for the tick.
 */
#include "ui/fcp/FcpImportPreview.h"

#include "platform/db/NumberText.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>

namespace {
// A missing percentage becomes an empty cell, which keeps it apart from a stored percentage of
// zero.
QString number(const std::optional<double>& value) {
    return value ? NumberText::general(*value) : QString();
}

// The lines of one tab, turned into text only for the rows on screen: a state's table of a million
// lines costs the preview no item a cell.
class LinesModel : public QAbstractTableModel {
public:
    using Cell = std::function<QString(int row, int column)>;
    // The row count is taken once and no change signals are sent, so the list behind the cell
    // function must keep its size and stay alive while the view can ask for cells.
    LinesModel(QStringList titles, int rows, QList<int> numeric, Cell cell, QObject* parent)
        : QAbstractTableModel(parent), m_titles(std::move(titles)), m_rows(rows),
          m_numeric(std::move(numeric)), m_cell(std::move(cell)) {}
    // Rows exist only under the invalid root index; a valid parent is a cell, and a table's cells
    // have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_titles.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return m_cell(index.row(), index.column());
        // Right alignment is decided per column by the numbers given to the constructor, so a
        // table that gains or loses a column needs its list of numeric columns adjusted too.
        if (role == Qt::TextAlignmentRole && m_numeric.contains(index.column()))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_titles.size())
            return m_titles[section];
        return {};
    }

private:
    QStringList m_titles;
    int m_rows;
    QList<int> m_numeric;
    Cell m_cell;
};

// Takes the model over by making the table its parent, since QTableView::setModel alone does not.
// Callers can therefore create the model with no parent and forget it.
QTableView* makeTable(const char* name, LinesModel* model, QWidget* parent) {
    auto* table = new QTableView(parent);
    table->setObjectName(QLatin1String(name));
    model->setParent(table);
    table->setModel(model);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    // Every row the same height, so that the view measures none of them.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    // Widths from the first rows only: measuring a million would take seconds.
    table->horizontalHeader()->setResizeContentsPrecision(200);
    // Runs after the model and the precision are set, because the widths are computed once, here.
    // A longer text beyond the measured rows does not widen its column.
    table->resizeColumnsToContents();
    return table;
}

// The model keeps the address of the list, not a copy, so callers must pass a list that outlives
// the table's use of it, as those of m_plan do; a temporary would leave the pointer dangling.
QTableView* changesTable(const char* name, const QList<FcpImportChange>& changes, bool withBefore,
                         QWidget* parent) {
    QStringList titles{QStringLiteral("Linha"), QStringLiteral("NCM")};
    if (withBefore)
        titles << QStringLiteral("Atual");
    titles << QStringLiteral("Novo");
    // Column 2 is a percentage in both layouts: Novo without the old value, Atual with it. Column
    // 3 exists only in the second, where Novo moves there.
    QList<int> numeric{0, 2};
    if (withBefore)
        numeric << 3;
    const QList<FcpImportChange>* lines = &changes;
    auto* model = new LinesModel(
        titles, int(changes.size()), numeric,
        [lines, withBefore](int row, int column) {
            const FcpImportChange& c = (*lines)[row];
            switch (column) {
            case 0:
                return QString::number(c.line);
            case 1:
                return c.ncm;
            // For a change from 1 to 2, the layout with the old value shows 1 here and 2 in the
            // default case; the other layout shows 2 here and never reaches the default.
            case 2:
                return withBefore ? number(c.before) : number(c.fcp);
            default:
                return number(c.fcp);
            }
        },
        nullptr);
    return makeTable(name, model, parent);
}
} // namespace

// The first three counts are of NCMs as the products write them, not of lines in the file: one
// heading line may add many, and an NCM written both with and without dots counts twice. The
// refused and the productless are counted by line.
QString FcpImportPreview::summary(const FcpImportPlan& plan) {
    QString text =
        QStringLiteral("NCMs com percentual novo: %1. Mudam de percentual: %2. Ficam como estão: %3. "
                       "Linhas recusadas: %4.")
            .arg(plan.added.size())
            .arg(plan.changed.size())
            .arg(plan.unchanged.size())
            .arg(plan.refused.size());
    if (!plan.withoutProduct.isEmpty())
        text += QStringLiteral(" Sem produto: %1.").arg(plan.withoutProduct.size());
    return text;
}

// Builds the text from what planFcpImport left in the line. A heading that won seven NCMs and lost
// two shows five of them, an ellipsis, "(7 NCMs)" and "; 2 com linha própria".
QString FcpImportPreview::reachText(const FcpImportLine& line) {
    // A chapter reaches hundreds of NCMs: the first few say which, the count says how many.
    constexpr qsizetype kNamed = 5;
    // Both are empty only when the line's range in the deployment was empty, because each NCM in a
    // range is either won or counted as taken. Those are the lines that the plan lists in
    // withoutProduct.
    if (line.ncms.isEmpty() && line.takenByLonger == 0)
        return QStringLiteral("nenhum produto (ver Sem produto)");
    const QString repaired = line.repaired.isEmpty()
                                 ? QString()
                                 : QStringLiteral("zero à esquerda restaurado: %1").arg(line.repaired);
    // A line for a single NCM lists every spelling the products use, without a limit. If its zero
    // was restored, the repaired digits are shown instead, as 04012010 for a line read as 4012010.
    if (!line.heading)
        return repaired.isEmpty() ? line.ncms.join(QStringLiteral(", ")) : repaired;
    QStringList named = line.ncms.mid(0, kNamed);
    if (line.ncms.size() > kNamed)
        named.append(QStringLiteral("…"));
    // A heading can reach NCMs and still win none, when surer lines take them all; the count then
    // reads 0 and the taken part explains why.
    QString text = named.isEmpty() ? QStringLiteral("nenhum NCM") : named.join(QStringLiteral(", "));
    text += QStringLiteral(" (%1 NCM%2)").arg(line.ncms.size()).arg(line.ncms.size() == 1 ? "" : "s");
    // This counts distinct digits, while ncms holds each spelling, so the two numbers need not add
    // up to the products' spellings under the heading.
    if (line.takenByLonger > 0)
        text += QStringLiteral("; %1 com linha própria").arg(line.takenByLonger);
    return repaired.isEmpty() ? text : repaired + QStringLiteral("; ") + text;
}

bool FcpImportPreview::alsoWithoutProduct() const {
    return chkSemProduto->isChecked();
}

FcpImportPreview::FcpImportPreview(const FcpImportPlan& plan, const QString& fileName, QWidget* parent)
    : QDialog(parent), m_plan(plan) {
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
    // The tables are given the lists of m_plan, never those of the plan parameter, whose lifetime
    // belongs to the caller. As m_plan is const, the lists keep their place and size.
    tblNovos = changesTable("tblNovos", m_plan.added, false, tabs);
    tblAlterados = changesTable("tblAlterados", m_plan.changed, true, tabs);
    tblIguais = changesTable("tblIguais", m_plan.unchanged, false, tabs);
    const QList<FcpTableRefusal>* refused = &m_plan.refused;
    tblRecusadas =
        makeTable("tblRecusadas",
                  new LinesModel(
                      {QStringLiteral("Linha"), QStringLiteral("Texto"), QStringLiteral("Motivo")},
                      int(refused->size()), {0},
                      [refused](int row, int column) {
                          const FcpTableRefusal& r = (*refused)[row];
                          return column == 0 ? QString::number(r.line) : column == 1 ? r.text : r.reason;
                      },
                      nullptr),
                  tabs);
    const QList<FcpImportLine>* lines = &m_plan.lines;
    tblLinhas = makeTable("tblLinhas",
                          new LinesModel(
                              {QStringLiteral("Linha"), QStringLiteral("NCM"), QStringLiteral("Novo"),
                               QStringLiteral("Aplica-se a"), QStringLiteral("Produtos")},
                              int(lines->size()), {0, 2, 4},
                              [lines](int row, int column) {
                                  const FcpImportLine& l = (*lines)[row];
                                  switch (column) {
                                  case 0:
                                      return QString::number(l.line);
                                  case 1:
                                      // Shows the digits as the file gave them; a restored zero
                                      // appears only in the reach column.
                                      return l.digits;
                                  case 2:
                                      return NumberText::general(l.fcp);
                                  case 3:
                                      return reachText(l);
                                  default:
                                      return QString::number(l.products);
                                  }
                              },
                              nullptr),
                          tabs);
    // The old value is shown because fcpuf may already hold a percentage for an NCM without
    // products. Heading lines leave it blank, since the plan looks nothing up for them.
    tblSemProduto = changesTable("tblSemProduto", m_plan.withoutProduct, true, tabs);
    tabs->addTab(tblNovos, QStringLiteral("Novos (%1)").arg(plan.added.size()));
    tabs->addTab(tblAlterados, QStringLiteral("Mudam (%1)").arg(plan.changed.size()));
    tabs->addTab(tblIguais, QStringLiteral("Ficam como estão (%1)").arg(plan.unchanged.size()));
    tabs->addTab(tblRecusadas, QStringLiteral("Recusadas (%1)").arg(plan.refused.size()));
    tabs->addTab(tblSemProduto, QStringLiteral("Sem produto (%1)").arg(plan.withoutProduct.size()));
    tabs->addTab(tblLinhas, QStringLiteral("Linhas (%1)").arg(plan.lines.size()));
    // The clerk first wants to see what goes wrong, then what changes.
    tabs->setCurrentWidget(!plan.refused.isEmpty()          ? tblRecusadas
                           : !plan.changed.isEmpty()        ? tblAlterados
                           : !plan.added.isEmpty()          ? tblNovos
                           : !plan.withoutProduct.isEmpty() ? tblSemProduto
                                                            : tblNovos);
    layout->addWidget(tabs, 1);

    // Off at first: a percentage no product shows is written only on purpose.
    chkSemProduto = new QCheckBox(QStringLiteral("Gravar também os NCMs sem produto"), this);
    chkSemProduto->setObjectName(QStringLiteral("chkSemProduto"));
    // The tab may have rows while the box stays disabled: headings are not writable without
    // products, nor are NCMs whose stored percentage already equals the new one.
    chkSemProduto->setEnabled(plan.writableWithoutProduct() > 0);
    layout->addWidget(chkSemProduto);

    auto* buttons = new QDialogButtonBox(this);
    btnGravar = buttons->addButton(QStringLiteral("Gravar"), QDialogButtonBox::AcceptRole);
    btnGravar->setObjectName(QStringLiteral("btnGravar"));
    btnCancelar = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    const bool changes = !plan.added.isEmpty() || !plan.changed.isEmpty();
    btnGravar->setEnabled(changes);
    // With nothing added or changed but three writable NCMs without product, Gravar starts
    // disabled, is enabled by the tick and disabled again when it is removed. With any addition or
    // change it stays enabled either way.
    connect(chkSemProduto, &QCheckBox::toggled, this, [this, changes](bool on) {
        btnGravar->setEnabled(changes || (on && m_plan.writableWithoutProduct() > 0));
    });
    // Writing is the deliberate step: Enter alone does not write.
    btnGravar->setAutoDefault(false);
    btnCancelar->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
