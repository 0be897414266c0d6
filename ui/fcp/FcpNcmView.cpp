/*
 * Switches the main grid between one row per product and one row per NCM over the same open
 * listing, without copying any row. setOn saves the cell being edited, swaps the columns and has
 * regroup build the row mapping and the product counts; leaving drops both. The counts and the
 * mapping come from the same grouping, so a grid row indexes either one. Widths are kept by field
 * name around each change of columns, and the footer is rewritten after a switch, a new reading or
 * a move to another row.
 */
#include "ui/fcp/FcpNcmView.h"

#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/widgets/DbGrid.h"
#include "platform/widgets/DbGridRows.h"
#include "platform/widgets/DbText.h"
#include "platform/widgets/ErrorHandler.h"
#include "ui/fcp/KeptLayout.h"
#include "ui/fcp/ProductCount.h"
#include "ui/fcp/UFcpUPProd.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {
const QString kProdutos = QStringLiteral("produtos");

QString countOfNcms(qsizetype ncms, qsizetype products) {
    // Without groups, as before any grouping or for an empty listing, only the product count is
    // shown.
    if (ncms <= 0 || products <= 0)
        return productCountText(products);
    return groupedCount(ncms) + (ncms == 1 ? QStringLiteral(" NCM, ") : QStringLiteral(" NCMs, ")) +
           productCountText(products);
}
} // namespace

FcpNcmView::FcpNcmView(TfrmFCP_NCM_UF* window)
    : QObject(window), m_w(window), m_action(new QAction(window)),
      m_lblProdutos(new QLabel(window->pnlRodape)) {
    setObjectName(QStringLiteral("ncmView"));
    DbGrid* grid = window->dbgrdCFP;
    // Taken while the grid still has its product columns: this list is what leaving the NCM view
    // restores and what ncmColumns picks from by position.
    for (int c = 0; c < grid->columnCountLogical(); ++c)
        m_productColumns.append(grid->columnAt(c));

    m_action->setObjectName(QStringLiteral("actUmNcmPorLinha"));
    m_action->setText(QStringLiteral("Um NCM por linha"));
    m_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    m_action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(m_action);
    // setOn throws when the cell cannot be saved, and an exception must not leave a Qt slot, hence
    // guarded.
    connect(m_action, &QAction::triggered, this, [this] { guarded([this] { setOn(!m_on); }); });

    m_lblProdutos->setObjectName(QStringLiteral("lblProdutosNcm"));
    m_lblProdutos->setTextFormat(Qt::PlainText);
    m_lblProdutos->move(168, 16);
    m_lblProdutos->hide();
    connect(window->myqryFCP, &Query::currentChanged, this, [this] {
        if (m_on)
            showFooter();
    });
}

FcpNcmView::Groups FcpNcmView::group(const Query& listing, int codeField, int ncmField,
                                     std::vector<int> groupOf, int groups) {
    // The product of the smallest code stands for its NCM; a null code only where no other is.
    std::vector<int> standing(size_t(groups), -1);
    // Read only once the group has a standing row, so the initial 0 never competes with a code.
    std::vector<double> smallest(size_t(groups), 0);
    std::vector<int> products(size_t(groups), 0);
    const int rows = listing.recordCount();
    for (int r = 0; r < rows && r < int(groupOf.size()); ++r) {
        const int g = groupOf[size_t(r)];
        if (g < 0)
            continue;
        ++products[size_t(g)];
        const bool null = listing.isNullAt(r, codeField);
        // A null counts as infinity: codes null, 30, 12 in one group make rows 0, 1 and 2 stand in
        // turn. The strict comparison keeps the earlier row when codes are equal.
        const double code = null ? HUGE_VAL : listing.floatAt(r, codeField);
        if (standing[size_t(g)] < 0 || code < smallest[size_t(g)]) {
            standing[size_t(g)] = r;
            smallest[size_t(g)] = code;
        }
    }
    // NCMs in the order of their text, as a clerk looks one up.
    std::vector<QString> ncm(static_cast<size_t>(groups));
    std::vector<int> order;
    order.reserve(size_t(groups));
    for (int g = 0; g < groups; ++g)
        if (standing[size_t(g)] >= 0) {
            ncm[size_t(g)] = listing.textAt(standing[size_t(g)], ncmField);
            order.push_back(g);
        }
    // Groups whose texts differ only in case fall back to their standing rows, which are distinct
    // because a row has one group; the order is thus strict, as std::sort requires, and
    // repeatable.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = ncm[size_t(a)].compare(ncm[size_t(b)], Qt::CaseInsensitive);
        return c != 0 ? c < 0 : standing[size_t(a)] < standing[size_t(b)];
    });
    std::vector<int> gridRowOfGroup(size_t(groups), -1);
    std::vector<int> shown;
    auto counts = std::make_shared<std::vector<int>>();
    shown.reserve(order.size());
    counts->reserve(order.size());
    for (int g : order) {
        // Turns group numbers into grid rows. With groups 0 "2203" and 1 "0401" and groupOf {0, 1,
        // 0}, order is {1, 0}, groupOf becomes {1, 0, 1} and the counts are {1, 2}.
        gridRowOfGroup[size_t(g)] = int(shown.size());
        shown.push_back(standing[size_t(g)]);
        counts->push_back(products[size_t(g)]);
    }
    // Listing rows without a group number get -1, which the loop below leaves alone: they belong
    // to no grid row.
    groupOf.resize(size_t(rows), -1);
    for (int& g : groupOf)
        if (g >= 0)
            g = gridRowOfGroup[size_t(g)];
    return {std::make_shared<const DbGridRows>(std::move(shown), std::move(groupOf)), counts};
}

int FcpNcmView::productsAt(int gridRow) const {
    return m_products && gridRow >= 0 && gridRow < int(m_products->size()) ? (*m_products)[size_t(gridRow)]
                                                                           : 0;
}

// Needs the product columns in their original order: 1 is the description, 2 the NCM, and the UFs
// start at 3. Column 0, the product code, is left out.
QList<DbColumn> FcpNcmView::ncmColumns() const {
    QList<DbColumn> columns{
        m_productColumns[2], {kProdutos, QStringLiteral("Produtos"), 60}, m_productColumns[1]};
    // The count and the description are read, not typed: Tab goes from the NCM to the first UF.
    columns[1].readOnly = true;
    columns[1].tabStop = false;
    // Reads m_products at each call, so a regrouping shows its new counts without setting the
    // columns again.
    columns[1].value = [this](int gridRow) -> QVariant {
        if (!m_products || gridRow < 0 || gridRow >= int(m_products->size()))
            return QVariant();
        return (*m_products)[size_t(gridRow)];
    };
    columns[2].tabStop = false;
    for (int c = 3; c < m_productColumns.size(); ++c)
        columns.append(m_productColumns[c]);
    return columns;
}

// Inserts only the columns now in the grid; the width of a field that just the other view has
// stays in the hash until that view returns.
void FcpNcmView::keepWidths() {
    const DbGrid* grid = m_w->dbgrdCFP;
    for (int c = 0; c < grid->columnCountLogical(); ++c)
        m_widths.insert(grid->columnAt(c).fieldName, grid->columnWidthKept(c));
}

void FcpNcmView::applyWidths() {
    DbGrid* grid = m_w->dbgrdCFP;
    for (int c = 0; c < grid->columnCountLogical(); ++c) {
        const auto it = m_widths.constFind(grid->columnAt(c).fieldName);
        if (it != m_widths.constEnd())
            grid->horizontalHeader()->resizeSection(c, *it);
    }
}

void FcpNcmView::regroup() {
    int groups = 0;
    std::vector<int> groupOf = m_w->ncmGroupsOfRows(&groups);
    const Groups g = group(*m_w->myqryFCP, m_w->myqryFCPcodigoproduto->index(), m_w->myqryFCPncm->index(),
                           std::move(groupOf), groups);
    // The counts go in before the rows, so that whatever setShownRows sets off finds the counts of
    // the new grouping.
    m_products = g.products;
    m_w->dbgrdCFP->setShownRows(g.rows);
}

void FcpNcmView::withProductColumns(const std::function<void()>& f) {
    if (!m_on) {
        f();
        return;
    }
    DbGrid* grid = m_w->dbgrdCFP;
    // Taken as a logical column, since its visual place can differ once the columns have been
    // replaced; it is turned back into a visual one at the end.
    const int column = grid->currentLogicalColumn();
    keepWidths();
    grid->setColumns(m_productColumns);
    applyWidths();
    f();
    // Widths that f changed are picked up here, before the NCM columns replace them, and so reach
    // the UF columns of both views.
    keepWidths();
    grid->setColumns(ncmColumns());
    applyWidths();
    grid->setShownRows(grid->shownRows());
    grid->setSelectedIndex(grid->horizontalHeader()->visualIndex(column));
}

void FcpNcmView::listingRead() {
    if (!m_on)
        return;
    if (m_w->myqryFCP->isActive())
        regroup();
    // A row number of the previous listing means nothing in the new one, so leaving the view will
    // not go back to it.
    m_productRow = -1;
    showFooter();
}

void FcpNcmView::setOn(bool on) {
    if (on == m_on)
        return;
    DbGrid* grid = m_w->dbgrdCFP;
    Query* q = m_w->myqryFCP;
    // What was typed is checked and saved first; a refusal leaves the view as it is.
    grid->leaveCell();
    QString field = grid->columnAt(grid->currentLogicalColumn()).fieldName;
    // The code and the count each exist in one view only, so the selection passes from one to the
    // other; the remaining fields keep their name.
    if (field == QLatin1String("codigoproduto"))
        field = kProdutos;
    else if (field == kProdutos)
        field = QStringLiteral("codigoproduto");
    const int row = q->isActive() ? q->recNo() : -1;
    // The NCM being left, to come back to the product the user was on when it is of that NCM.
    const int ncmRow = grid->gridRow(row);
    // Both grid rows are asked for while the NCM mapping is still in place, as
    // setShownRows(nullptr) below removes it. -2 stands for no remembered product.
    const int productGridRow = m_on && m_productRow >= 0 ? grid->gridRow(m_productRow) : -2;

    keepWidths();
    m_on = on;
    grid->setColumns(on ? ncmColumns() : m_productColumns);
    applyWidths();
    if (on) {
        m_productRow = row;
        if (q->isActive())
            regroup();
    } else {
        m_products.reset();
        grid->setShownRows(nullptr);
        // Entered from listing row 7, shown in grid row 3: leaving from grid row 3 returns to row
        // 7, while leaving from grid row 5 stays on the product that stands for that NCM.
        if (productGridRow == ncmRow && m_productRow >= 0 && m_productRow < q->recordCount())
            q->setRecNo(m_productRow);
        m_productRow = -1;
    }
    const int logical = grid->logicalColumnOfField(field);
    // setSelectedIndex takes a visual position, which differs from the logical one after columns
    // are dragged. A field without a column in this view falls back to the NCM.
    grid->setSelectedIndex(grid->horizontalHeader()->visualIndex(
        logical >= 0 ? logical : grid->logicalColumnOfField(QStringLiteral("ncm"))));

    m_action->setText(on ? QStringLiteral("Um produto por linha") : QStringLiteral("Um NCM por linha"));
    if (KeptLayout* kept = m_w->keptLayout())
        kept->setNcmView(on);
    m_w->lblProduto->setText(on ? QStringLiteral("NCM") : QStringLiteral("Produto"));
    m_w->lblProduto->adjustSize();
    m_w->dbtxtcodigoproduto->setDataField(on ? QStringLiteral("ncm") : QStringLiteral("codigoproduto"));
    m_w->dbtxtdescricao->setVisible(!on);
    m_lblProdutos->setVisible(on);
    showFooter();
}

void FcpNcmView::showFooter() {
    const Query* q = m_w->myqryFCP;
    if (!m_on) {
        m_w->lblContagem->setText(q->isActive() ? productCountText(q->recordCount()) : QString());
        return;
    }
    const DbGrid* grid = m_w->dbgrdCFP;
    const bool rows = q->isActive() && !q->isEmpty();
    // An open but empty listing has no current product, so this label is blank while the total
    // beside it is still written.
    m_lblProdutos->setText(rows ? productCountText(productsAt(grid->currentRow())) : QString());
    m_lblProdutos->adjustSize();
    m_w->lblContagem->setText(
        q->isActive() ? countOfNcms(m_products ? qsizetype(m_products->size()) : 0, q->recordCount())
                      : QString());
}
