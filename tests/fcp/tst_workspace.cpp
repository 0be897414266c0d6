// The main window as a place to work in all day, in a real window system: it grows and maximises
// with its grid, keeps the product columns in view, comes back to its product after a re-read,
// counts what it lists, names user and company, cuts long descriptions, and keeps its size, place
// and column widths for the user.
#include "tests/fcp/MainGridDriver.h"

#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/widgets/DbText.h"
#include "tests/support/RealPointer.h"
#include "ui/fcp/KeptLayout.h"
#include "ui/fcp/ProductCount.h"
#include "ui/uf/UAdesaoFCPUF.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace {
// Works the main window on a real X display and compares its geometry, painted text and stored
// settings before and after each action. Most tests start from Workspace, which seeds the products
// and opens the window; those that need other rows or a prepared settings file build the driver or
// the fixture themselves. The window manager moves and resizes in its own time, so tests wait for
// active() and settled() before they measure or point, and poll for results for at most kWait
// milliseconds. Tests of what is kept close the window first, then read the settings file or build
// a second window.
constexpr int kWait = 10000;
const QString kLong =
    QStringLiteral("Parafuso sextavado de aço inoxidável com porca e arruela, embalagem com cem peças");

// Six products; AL has not adhered. Product 4 has a description longer than its column.
const QString kFixture =
    ufRows({{QStringLiteral("AL"), QStringLiteral("N")}}) +
    QStringLiteral("\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES (1, 'Primeiro', 'N1'),"
                   " (2, 'Segundo', 'N1'), (3, 'Terceiro', 'N2'), (4, '%1', 'N3'),"
                   " (5, 'Quinto', 'N4'), (6, 'Sexto', 'N4'), (6, 'Sexto outro', 'N5');")
        .arg(kLong);

// The constructor seeds the rows and starts the window, so a test that needs further rows cannot
// use this type and calls start() on a MainGridDriver of its own. Product 6 is seeded twice with
// different NCMs, which makes seven rows out of six codes.
struct Workspace : MainGridDriver {
    Workspace() : MainGridDriver(kFixture) { start(); }
    bool active() { return QTest::qWaitForWindowActive(w); }
    // pos() counts any frame the window manager adds, while mapToGlobal gives the origin of the
    // client area. The two agree only when no frame stands between them, and until then
    // coordinates for the real pointer could miss their target.
    bool settled() {
        return QTest::qWaitFor([this] { return w->mapToGlobal(QPoint(0, 0)) == w->pos(); }, kWait);
    }
    // The cell under the cursor is painted in the viewport.
    bool currentInView() const {
        // A hidden column has no valid rectangle, and contains() asks for the whole cell, so a
        // cell that is only partly visible fails as well.
        const QRect cell = g->visualRect(g->model()->index(g->currentRow(), g->currentLogicalColumn()));
        return cell.isValid() && g->viewport()->rect().contains(cell);
    }
};

// What stays put and what moves when the window grows.
struct Layout {
    QSize window, grid, bar, footer;
    QPoint gridAt, footerAt;
    // The distance from the button's last pixel to the bar's width. QRect::right() is left + width
    // - 1, so at opening it is 1017 - (924 + 66 - 1) = 28.
    int fecharFromRight;
    QRect filtro, filtra, alterar, codProd;
    static Layout of(TfrmFCP_NCM_UF* w) {
        // The values fill the members by position, so their order must follow the declarations
        // above.
        return {w->size(),
                w->dbgrdCFP->size(),
                w->pnlBarra->size(),
                w->pnlRodape->size(),
                w->dbgrdCFP->pos(),
                w->pnlRodape->pos(),
                w->pnlBarra->width() - w->btnFechar->geometry().right(),
                w->edtFiltro->geometry(),
                w->btnFiltra->geometry(),
                w->btnAlterarUF->geometry(),
                w->lblCodProd->geometry()};
    }
};
} // namespace

class TestWorkspace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void opensAsLaidOut();
    void growsWithTheWindow_data();
    void growsWithTheWindow();
    void dialogGrowsInHeight();
    void productColumnsStayInView();
    void placeKept_data();
    void placeKept();
    void countTexts_data();
    void countTexts();
    void countsInTheFooter_data();
    void countsInTheFooter();
    void userAndCompanyInTheFooter();
    void longDescriptionCutWithTooltip();
    void numberTooWideShowsHashes();
    void keptForTheNextStart();
    void oneResizeWritesOneWidth();
    void keptMaximised();
    void brokenSettingsIgnored_data();
    void brokenSettingsIgnored();
};

void TestWorkspace::initTestCase() {
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    // A skip in initTestCase skips the whole class, so no other test here runs on a platform
    // without real window management.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("these tests need an X display with a window manager");
}

void TestWorkspace::opensAsLaidOut() {
    Workspace e;
    QVERIFY(e.settled());
    QCOMPARE(e.w->size(), QSize(1025, 431));
    // The opening size is also the smallest, so the tests can only make the window larger.
    QCOMPARE(e.w->minimumSize(), QSize(1025, 431));
    const QRect screen = e.w->screen()->geometry();
    // Allows two pixels in all, because halving odd sizes such as 1025 and 431 rounds the centre.
    QVERIFY((e.w->frameGeometry().center() - screen.center()).manhattanLength() <= 2);
    // The contents are 1017 by 423, eight pixels less than the window each way.
    QCOMPARE(e.w->pnlBarra->geometry(), QRect(0, 50, 1017, 63));
    QCOMPARE(e.w->btnFechar->geometry(), QRect(924, 3, 66, 55));
    QCOMPARE(e.w->btnFiltra->geometry(), QRect(452, 3, 66, 55));
    QCOMPARE(e.w->btnAlterarUF->geometry(), QRect(596, 3, 66, 55));
    QCOMPARE(e.w->edtFiltro->geometry(), QRect(120, 14, 329, 19));
    // The grid gets what bar and footer leave: from y = 113 down to the footer at 423 - 71 = 352,
    // which is 239 pixels high.
    QCOMPARE(e.w->dbgrdCFP->geometry(), QRect(0, 113, 1017, 423 - 71 - 113));
    QCOMPARE(e.w->pnlRodape->geometry(), QRect(0, 423 - 71, 1017, 71));
    QCOMPARE(e.w->lblProduto->pos(), QPoint(16, 16));
    QCOMPARE(e.w->dbtxtcodigoproduto->pos(), QPoint(64, 16));
    QCOMPARE(e.w->dbtxtdescricao->pos(), QPoint(168, 16));
    // The added footer line sits below the Part's line, inside the footer.
    QVERIFY(e.w->lblContagem->geometry().top() > e.w->dbtxtdescricao->geometry().bottom());
    QVERIFY(e.w->pnlRodape->rect().contains(e.w->lblContagem->geometry()));
    // right() is the last pixel inside the label, so the extra 1 leaves a margin of exactly 16
    // pixels.
    QCOMPARE(e.w->lblContagem->geometry().right(), 1017 - 16 - 1);
    QCOMPARE(e.g->horizontalScrollBar()->value(), 0);
}

void TestWorkspace::growsWithTheWindow_data() {
    QTest::addColumn<bool>("maximise"); // else a drag on the bottom-right corner
    QTest::newRow("resized by the corner") << false;
    QTest::newRow("maximised by a double click on the caption") << true;
}

void TestWorkspace::growsWithTheWindow() {
    QFETCH(bool, maximise);
    if (!RealPointer::available())
        QSKIP("xdotool is needed to drive the real pointer");
    Workspace e;
    QVERIFY(e.active());
    QVERIFY(e.settled());
    const Layout before = Layout::of(e.w);
    // Integer division counts whole rows only, so the later comparison needs room for at least one
    // more complete row.
    const int rowsBefore = e.g->viewport()->height() / e.g->verticalHeader()->defaultSectionSize();
    // The scroll range shrinks as more columns fit, so its maximum serves as a measure of how many
    // are out of view.
    const int scrollBefore = e.g->horizontalScrollBar()->maximum();
    const QPoint caption = e.w->lblCaption->mapToGlobal(e.w->lblCaption->rect().center());
    if (maximise) {
        QVERIFY(RealPointer::doubleClick(caption));
        // The maximised state and the new size can arrive separately, so both are awaited before
        // the layout is measured.
        QTRY_VERIFY_WITH_TIMEOUT(
            e.w->isMaximized() && e.w->size() == e.w->screen()->availableGeometry().size(), kWait);
    } else {
        // Two pixels inside the corner is still on the window, where the drag can take hold of its
        // edge.
        QVERIFY(RealPointer::drag(e.w->mapToGlobal(QPoint(e.w->width() - 2, e.w->height() - 2)),
                                  QPoint(90, 150)));
        // The drag asks for 90 by 150, but the limits are 50 and 100, since the exact gain depends
        // on how the pointer's steps are taken up.
        QTRY_VERIFY_WITH_TIMEOUT(
            e.w->width() > before.window.width() + 50 && e.w->height() > before.window.height() + 100, kWait);
        // The limits can be passed in the middle of the drag; the pause lets the remaining resizes
        // arrive before measuring.
        QTest::qWait(300);
    }
    const Layout after = Layout::of(e.w);
    // Everything below is compared with the growth actually obtained, not with the distance
    // dragged, so both data rows share the same checks.
    const QSize grown = after.window - before.window;
    QVERIFY(grown.width() > 50 && grown.height() > 100);
    // The grid takes all the room gained; bar and footer keep their heights; "Saída" stays at the
    // bar's right end and the other controls where they were.
    QCOMPARE(after.grid, before.grid + grown);
    QCOMPARE(after.gridAt, before.gridAt);
    QCOMPARE(after.bar, before.bar + QSize(grown.width(), 0));
    QCOMPARE(after.footer, before.footer + QSize(grown.width(), 0));
    QCOMPARE(after.footerAt, before.footerAt + QPoint(0, grown.height()));
    QCOMPARE(after.fecharFromRight, before.fecharFromRight);
    QCOMPARE(after.filtro, before.filtro);
    QCOMPARE(after.filtra, before.filtra);
    QCOMPARE(after.alterar, before.alterar);
    QCOMPARE(after.codProd, before.codProd);
    QVERIFY(e.g->viewport()->height() / e.g->verticalHeader()->defaultSectionSize() > rowsBefore);
    // More UF columns show beside the product's.
    QVERIFY(e.g->horizontalScrollBar()->maximum() < scrollBefore);

    if (maximise) {
        // The second double click gives the window its opening layout back, exactly.
        QVERIFY(e.settled());
        QVERIFY(RealPointer::doubleClick(e.w->lblCaption->mapToGlobal(e.w->lblCaption->rect().center())));
        // The size is awaited too, because the window may leave the maximised state before it has
        // shrunk.
        QTRY_VERIFY_WITH_TIMEOUT(!e.w->isMaximized() && e.w->size() == before.window, kWait);
        const Layout restored = Layout::of(e.w);
        QCOMPARE(restored.grid, before.grid);
        QCOMPARE(restored.footerAt, before.footerAt);
        QCOMPARE(restored.fecharFromRight, before.fecharFromRight);
    }
}

void TestWorkspace::dialogGrowsInHeight() {
    if (!RealPointer::available())
        QSKIP("xdotool is needed to drive the real pointer");
    Workspace e;
    QVERIFY(e.active());
    // A QVERIFY inside the timer's lambda would leave only the lambda and could skip the click
    // that closes the dialog. The results are carried out in these flags and checked once the
    // dialog has gone.
    bool grew = false, keptWidth = false, footerAtBottom = false, okInPlace = false;
    QTimer::singleShot(200, [&] {
        auto* d = qobject_cast<TfrmAdesaoFCPUF*>(QApplication::activeModalWidget());
        if (!d)
            return;
        if (QTest::qWaitForWindowExposed(d) &&
            QTest::qWaitFor([d] { return d->mapToGlobal(QPoint(0, 0)) == d->pos(); }, kWait)) {
            const QSize gridBefore = d->dbgrdUF->size();
            const QRect okBefore = d->btnOK->geometry();
            RealPointer::drag(d->mapToGlobal(QPoint(d->width() - 2, d->height() - 2)), QPoint(100, 120));
            // The dialog opens 610 high and is dragged by 120; half of that is enough to show that
            // it follows the pointer.
            const bool taller = QTest::qWaitFor([d] { return d->height() > 610 + 60; }, kWait);
            const int dh = d->height() - 610;
            // All the height gained must go to the grid, with its width unchanged: at a height of
            // 730, dh is 120 and the grid is 120 taller.
            grew = taller && d->dbgrdUF->size() == gridBefore + QSize(0, dh);
            // The drag also pulled 100 pixels to the right, so this shows that the width does not
            // follow.
            keptWidth = d->width() == 329;
            // bottom() is the last pixel inside the footer, hence the height less one.
            footerAtBottom =
                d->pnlRodape->geometry().bottom() == d->pnlForm->height() - 1 && d->pnlRodape->height() == 39;
            okInPlace = d->btnOK->geometry() == okBefore;
        }
        // Stands outside the wait's condition so that the dialog closes even when it never
        // settled; otherwise the click that opened it would not return.
        d->btnOK->click();
    });
    QTest::mouseClick(e.w->btnAlterarUF, Qt::LeftButton);
    QVERIFY(grew);
    QVERIFY(keptWidth);
    QVERIFY(footerAtBottom);
    QVERIFY(okInPlace);
}

void TestWorkspace::productColumnsStayInView() {
    Workspace e;
    QScrollBar* bar = e.g->horizontalScrollBar();
    // Without a scroll range the rest would pass for the wrong reason, as every column would be in
    // view anyway.
    QVERIFY(bar->maximum() > 0);
    QHeaderView* h = e.g->horizontalHeader();
    // Gives a column's left edge as it lies in the viewport at the moment of the call, after any
    // scrolling.
    auto x = [&](const char* field) { return h->sectionViewportPosition(e.fx.column(field)); };
    // Taken while nothing is scrolled, as the mark that the first UF shown must meet again later.
    const int firstUf = x("_AC");
    QVERIFY(e.go(1, "_TO"));
    QCOMPARE(bar->value(), bar->maximum());
    // Scrolled right: the product's columns where they were, TO in view, AC scrolled past.
    QCOMPARE(x("codigoproduto"), 0);
    // The positions add up from the widths: 60 for the code puts descricao at 60, and its 232 put
    // ncm at 60 + 232 = 292.
    QCOMPARE(x("descricao"), 60);
    QCOMPARE(x("ncm"), 292);
    QVERIFY(e.currentInView());
    // Columns scrolled past are hidden and not merely pushed left, so code that asks the header
    // for their size must expect zero.
    QVERIFY(e.g->isColumnHidden(e.fx.column("_AC")));
    QVERIFY(x("_TO") + h->sectionSize(e.fx.column("_TO")) <= e.g->viewport()->width());
    // The first UF shown starts where AC starts when nothing is scrolled.
    int shownFirst = INT_MAX;
    // Columns 0 to 2 are the product's own; 3 to 29 are the 27 UFs. The smallest position among
    // those not hidden is the first one shown.
    for (int c = 3; c < 30; ++c)
        if (!e.g->isColumnHidden(c))
            shownFirst = qMin(shownFirst, h->sectionViewportPosition(c));
    QCOMPARE(shownFirst, firstUf);
    // A product column's cell is the grid's own, scrolled or not: a click makes it current.
    const QRect ncmCell = e.g->visualRect(e.g->model()->index(e.rowOf(3), e.fx.column("ncm")));
    e.click(e.g->viewport(), ncmCell.center());
    QCOMPARE(e.codeAt(e.g->currentRow()), 3);
    QCOMPARE(e.currentField(), QStringLiteral("ncm"));
    // Making a product column current must not scroll back, since that column is in view wherever
    // the UFs stand.
    QCOMPARE(bar->value(), bar->maximum());
    // Tab from there goes to AC, which scrolls back into view.
    e.keys("{Tab}");
    QCOMPARE(e.currentField(), QStringLiteral("_AC"));
    QCOMPARE(bar->value(), 0);
    QVERIFY(e.currentInView());
    // Typed and saved as ever, while scrolled: End goes to TO, whose editor sits over its cell, and
    // the value is saved when the cell is left.
    e.keys("{End}");
    QCOMPARE(e.currentField(), QStringLiteral("_TO"));
    QVERIFY(e.currentInView());
    // The decimal comma is what the user types; the value is stored with a point, as the check on
    // the table shows.
    e.keys("1,5");
    QVERIFY(e.g->isEditorOpen());
    const QRect to = e.g->visualRect(e.g->model()->index(e.g->currentRow(), e.fx.column("_TO")));
    // Only the editor's centre is tested, so an editor a little larger or smaller than its cell
    // still passes.
    QVERIFY(to.contains(e.g->editor()->geometry().center()));
    // TO is the last column, so Tab both leaves the cell, which saves it, and wraps round to AC,
    // which scrolls back.
    e.keys("{Tab}");
    QCOMPARE(e.currentField(), QStringLiteral("_AC"));
    QCOMPARE(bar->value(), 0);
    // The click on product 3 had moved the cursor to its row, so the rate is stored under that
    // product's NCM, N2.
    QCOMPARE(e.table(), QStringLiteral("TO:N2=1.5"));
    // The column widths are their own, whatever is scrolled past.
    QCOMPARE(e.g->columnWidthKept(e.fx.column("_AC")), 48);
    QCOMPARE(e.g->columnWidthKept(e.fx.column("descricao")), 232);
}

void TestWorkspace::placeKept_data() {
    QTest::addColumn<QString>("how");       // "dialog", "same filter", "other filter"
    QTest::addColumn<QString>("filterNow"); // the filter box's text when the listing is read again
    // Zero is free to mean the first row because the seeded codes start at 1.
    QTest::addColumn<int>("endCode");       // 0: the first row
    QTest::newRow("after the dialog") << "dialog"
                                      << "" << 6;
    // The filter N1 lists products 1 and 2 only, so there is no row of product 6 to come back to.
    QTest::newRow("after the dialog, the row gone with another filter") << "dialog"
                                                                        << "N1" << 0;
    // Sexto matches both rows of product 6, so the place must be found again although the row
    // numbers have changed.
    QTest::newRow("after the dialog, the row still in another filter") << "dialog"
                                                                       << "Sexto" << 6;
    QTest::newRow("Filtrar with the same filter") << "same filter"
                                                  << "" << 6;
    // The same text as in the dialog case but with the opposite result: asking for another filter
    // starts at the first row, even though the old product is still listed.
    QTest::newRow("Filtrar with another filter") << "other filter"
                                                 << "Sexto" << 0;
}

void TestWorkspace::placeKept() {
    QFETCH(QString, how);
    QFETCH(QString, filterNow);
    QFETCH(int, endCode);
    Workspace e;
    QVERIFY(e.active());
    // Product 6 has two NCMs; the place is the second one, far right, in a short window.
    int row = -1;
    // Searched by code and NCM together, because the code alone would also match the N4 row.
    for (int r = 0; r < e.w->myqryFCP->recordCount(); ++r)
        if (e.codeAt(r) == 6 && e.w->myqryFCP->valueAt(r, e.w->myqryFCPncm->index()).toString() == "N5")
            row = r;
    QVERIFY(row >= 0);
    QVERIFY(e.g->requestMove(row, e.g->horizontalHeader()->visualIndex(e.fx.column("_SE"))));
    QVERIFY(e.currentInView());
    // Only the text changes here; the listing is not read again until one of the two clicks below.
    e.w->edtFiltro->setText(filterNow);
    if (how == QLatin1String("dialog")) {
        // Set before the click on btnAlterarUF, which blocks while the dialog is open.
        QTimer::singleShot(200, [] {
            if (auto* d = qobject_cast<TfrmAdesaoFCPUF*>(QApplication::activeModalWidget()))
                d->btnOK->click();
        });
        e.click(e.w->btnAlterarUF);
    } else {
        e.click(e.w->btnFiltra);
    }
    QVERIFY(e.w->myqryFCP->isActive());
    // The column is kept in every case, including those where the row falls back to the first.
    QCOMPARE(e.currentField(), QStringLiteral("_SE"));
    if (endCode == 0) {
        QCOMPARE(e.g->currentRow(), 0);
        return;
    }
    QCOMPARE(e.codeAt(e.g->currentRow()), endCode);
    // Tells the two rows of product 6 apart: a return by code alone could land on N4.
    QCOMPARE(e.w->myqryFCPncm->asString(), QStringLiteral("N5"));
    // The query's record and the grid's row both count from zero and must agree, or an edit would
    // go to another product than the one shown.
    QCOMPARE(e.w->myqryFCP->recNo(), e.g->currentRow());
    QVERIFY(e.currentInView());
    // Nothing was saved on the way.
    QCOMPARE(e.table(), QString());
}

void TestWorkspace::countTexts_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "Nenhum produto encontrado";
    QTest::newRow("one") << 1 << "1 produto";
    QTest::newRow("two") << 2 << "2 produtos";
    QTest::newRow("three digits") << 999 << "999 produtos";
    QTest::newRow("four digits, grouped by a point") << 1000 << "1.000 produtos";
    QTest::newRow("a deployment") << 100364 << "100.364 produtos";
    QTest::newRow("millions") << 1234567 << "1.234.567 produtos";
}

void TestWorkspace::countTexts() {
    // Calls the text function directly, so counts far beyond the seeded rows can be tried without
    // a window or a database.
    QFETCH(int, rows);
    QFETCH(QString, text);
    QCOMPARE(productCountText(rows), text);
}

void TestWorkspace::countsInTheFooter_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("count");
    // Rows are counted, not distinct codes: six products, one of them with two NCMs, give 7.
    QTest::newRow("many") << ""
                          << "7 produtos";
    QTest::newRow("one") << "Terceiro"
                         << "1 produto";
    QTest::newRow("none") << "nada assim"
                          << "Nenhum produto encontrado";
    // A filter of digits finds the code 6, whose N4 and N5 rows count as two.
    QTest::newRow("one code, two NCMs") << "6"
                                        << "2 produtos";
}

void TestWorkspace::countsInTheFooter() {
    QFETCH(QString, filter);
    QFETCH(QString, count);
    Workspace e;
    QCOMPARE(e.w->lblContagem->text(), QStringLiteral("7 produtos"));
    e.w->edtFiltro->setText(filter);
    e.click(e.w->btnFiltra);
    QCOMPARE(e.w->lblContagem->text(), count);
    QVERIFY(e.w->lblContagem->isVisible());
    // A listing that cannot be read counts nothing: it found nothing either.
    e.fx.db.exec(QStringLiteral("RENAME TABLE produto TO produto_fora;"));
    // With the table renamed the read fails and leaves the query inactive, a different state from
    // a listing that is open but empty.
    e.click(e.w->btnFiltra);
    QVERIFY(!e.w->myqryFCP->isActive());
    // An empty text, not the one for zero rows, which would claim that the search had succeeded.
    QCOMPARE(e.w->lblContagem->text(), QString());
    // Nor does any row say that a UF has left FCP: the titles keep the grid's ordinary look.
    const QImage shot = e.g->grab().toImage();
    const QHeaderView* h = e.g->horizontalHeader();
    auto title = [&](const char* field) {
        // Samples three pixels in from the title's top left corner, so that the background is
        // compared and not the lettering.
        return shot.pixelColor(h->mapTo(e.g, QPoint(h->sectionViewportPosition(e.fx.column(field)) + 3, 3)));
    };
    QCOMPARE(title("_AC"), title("ncm"));
    // AL is the UF seeded as not adhered, so its title is the one that would differ if a flag were
    // still read.
    QCOMPARE(title("_AL"), title("ncm"));
    e.fx.db.exec(QStringLiteral("RENAME TABLE produto_fora TO produto;"));
}

void TestWorkspace::userAndCompanyInTheFooter() {
    // Uses the driver directly because the company's row must be in the database before the window
    // starts.
    MainGridDriver e(kFixture +
                     QStringLiteral("\nINSERT INTO Configuracao VALUES (1, 'Comercial Exemplo Ltda.');"));
    e.start();
    // value(2) gives an empty string when the argument is absent; the footer is then expected to
    // show a dash in place of the name.
    const QString user = QCoreApplication::arguments().value(2);
    const QString shown = e.w->lblUsuarioEmpresa->text();
    QVERIFY2(shown.contains(QStringLiteral("Empresa: Comercial Exemplo Ltda.")), qPrintable(shown));
    QVERIFY2(shown.startsWith(QStringLiteral("Usuário: ") + (user.isEmpty() ? QStringLiteral("—") : user)),
             qPrintable(shown));
    QVERIFY(e.w->lblUsuarioEmpresa->isVisible());
    QVERIFY(!e.w->lblUsuarioEmpresa->geometry().intersects(e.w->lblContagem->geometry()));
}

void TestWorkspace::longDescriptionCutWithTooltip() {
    Workspace e;
    QVERIFY(e.active());
    const int descricao = e.fx.column("descricao");
    // Returns the tooltip shown over a product's description, or an empty string if none appears.
    // The event is sent straight to the viewport, so neither the pointer nor the hover delay is
    // involved.
    auto tipOver = [&](int code) -> QString {
        // A tooltip left from the call before would be read as this one's answer, so it is hidden
        // and given time to go.
        QToolTip::hideText();
        QTest::qWait(50);
        const QRect cell = e.g->visualRect(e.g->model()->index(e.rowOf(code), descricao));
        // Takes the same point twice, in the viewport's coordinates and in the screen's.
        QHelpEvent help(QEvent::ToolTip, cell.center(), e.g->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(e.g->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipOver(1), QString()); // it fits: no tooltip
    QCOMPARE(tipOver(4), kLong);
    // The cell's text ends in "…" before the column's edge: its last pixels are blank.
    const QRect cell = e.g->visualRect(e.g->model()->index(e.rowOf(4), descricao));
    const QImage shot = e.g->viewport()->grab(cell).toImage();
    // The pixel halfway down the right edge stands for the background, which holds only if the
    // text stops short of that edge.
    const QColor background = shot.pixelColor(shot.width() - 1, shot.height() / 2);
    // Ends as the rightmost column holding a pixel unlike the background; -1 means that nothing
    // was painted.
    int lastInk = -1;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (shot.pixelColor(x, y) != background)
                lastInk = x;
    // The lower limit shows that the text fills more than half the cell, the upper one that it was
    // not cut by the edge. In a cell 232 wide, the last ink must lie between 117 and 229.
    QVERIFY2(lastInk > shot.width() / 2 && lastInk < shot.width() - 2, qPrintable(QString::number(lastInk)));
}

void TestWorkspace::numberTooWideShowsHashes() {
    // Right-aligned digits cut at the column's left edge read as another number: a number that does
    // not fit shows "###", the whole value in its tooltip.
    MainGridDriver e(kFixture + QStringLiteral("\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES "
                                               "(1234567890123, 'Longo', 'N1');\n"
                                               "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('BA', 'N1', 1);"));
    e.start();
    QVERIFY(QTest::qWaitForWindowActive(e.w));
    // Takes the row itself instead of a product's code, because the long code is found by its text
    // below.
    auto tipOver = [&](int row, int column) -> QString {
        QToolTip::hideText();
        QTest::qWait(50);
        const QRect cell = e.g->visualRect(e.g->model()->index(row, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(), e.g->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(e.g->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The check for emptiness is needed because an empty text equals a string of zero hashes and
    // would pass.
    auto onlyHashes = [](const QString& text) {
        return !text.isEmpty() && text == QString(text.size(), u'#');
    };
    const int code = e.fx.column("codigoproduto");
    const int ba = e.fx.column("_BA");
    int row = -1;
    // Compared as text because 1234567890123 is larger than an int can hold.
    for (int r = 0; r < e.w->myqryFCP->recordCount(); ++r)
        if (e.fx.cellText(r, QStringLiteral("codigoproduto")) == QLatin1String("1234567890123"))
            row = r;
    QVERIFY(row >= 0);
    // At the opening width, the long code; a short one fits and has no tooltip.
    QCOMPARE(e.g->paintedText(e.rowOf(1), code), QStringLiteral("1"));
    QCOMPARE(tipOver(e.rowOf(1), code), QString());
    // The number of hashes depends on the font and the width, so only their kind is checked; the
    // tooltip must still give all the digits.
    QVERIFY2(onlyHashes(e.g->paintedText(row, code)), qPrintable(e.g->paintedText(row, code)));
    QCOMPARE(tipOver(row, code), QStringLiteral("1234567890123"));
    // A UF column narrowed past its "1,00".
    QCOMPARE(e.g->paintedText(row, ba), QStringLiteral("1,00"));
    // Fourteen pixels are too few for the four characters of 1,00 but leave room for a hash.
    e.g->horizontalHeader()->resizeSection(ba, 14);
    QVERIFY2(onlyHashes(e.g->paintedText(row, ba)), qPrintable(e.g->paintedText(row, ba)));
    QCOMPARE(tipOver(row, ba), QStringLiteral("1,00"));
    // No room for even one "#" between the margins: nothing, rather than a digit.
    e.g->horizontalHeader()->resizeSection(ba, 4);
    QCOMPARE(e.g->paintedText(row, ba), QString());
    // A text column keeps its ellipsis.
    const QString cut = e.g->paintedText(e.rowOf(4), e.fx.column("descricao"));
    // Text shortened from the right is still seen to be cut, so descricao is not turned into
    // hashes as numbers are.
    QVERIFY2(cut.endsWith(QStringLiteral("…")), qPrintable(cut));
}

void TestWorkspace::keptForTheNextStart() {
    if (!RealPointer::available())
        QSKIP("xdotool is needed to drive the real pointer");
    Workspace e;
    QVERIFY(e.active());
    QVERIFY(e.settled());
    const QString dir = e.fx.settingsDir();
    // Closed unchanged, the window writes nothing at all.
    QVERIFY(e.w->close());
    // The directory may have been created as long as it holds nothing.
    QVERIFY(!QDir(dir).exists() || QDir(dir).isEmpty());

    // Shows the same window again, so the changes below start from the opening state.
    e.w->show();
    QVERIFY(e.active());
    QVERIFY(e.settled());
    QVERIFY(
        RealPointer::drag(e.w->mapToGlobal(QPoint(e.w->width() - 2, e.w->height() - 2)), QPoint(120, 90)));
    // Half of the 120 pixels dragged is enough to go on; the exact geometry is read after the
    // pause.
    QTRY_VERIFY_WITH_TIMEOUT(e.w->width() > 1025 + 60, kWait);
    QTest::qWait(300);
    // Set through the header, which reports it just as it reports a change made with the mouse.
    e.g->horizontalHeader()->resizeSection(e.fx.column("descricao"), 300);
    e.go(1, "_TO"); // scrolled: a column out of view keeps its width too
    // Read while the window is still open, after the last change, as the geometry the next window
    // must reach.
    const QRect geometry = e.w->geometry();
    QVERIFY(e.w->close());
    QVERIFY(QFile::exists(dir + QStringLiteral("/Quorvane/Quorvane.conf")));

    // The next start, for the same user, opens so.
    TfrmFCP_NCM_UF next;
    // Checked before show(), so the kept widths must be in place by the time the constructor
    // returns.
    QCOMPARE(next.dbgrdCFP->horizontalHeader()->sectionSize(e.fx.column("descricao")), 300);
    // AC was scrolled out of view at closing, when the header gives a hidden column's size as
    // zero. Storing that zero would lose the column at the next start.
    QCOMPARE(next.dbgrdCFP->horizontalHeader()->sectionSize(e.fx.column("_AC")), 48);
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    // Polled, because the window manager may place the window after it has been exposed.
    QTRY_COMPARE_WITH_TIMEOUT(next.geometry(), geometry, kWait);
}

void TestWorkspace::oneResizeWritesOneWidth() {
    Workspace e;
    QVERIFY(e.active());
    QVERIFY(e.settled());
    e.g->horizontalHeader()->resizeSection(e.fx.column("_BA"), 80);
    QVERIFY(e.w->close());
    // Read only after close(), straight from the file, so the test sees what was stored and not
    // what the window remembers.
    QSettings raw(e.fx.settingsDir() + QStringLiteral("/Quorvane/Quorvane.conf"), QSettings::IniFormat);
    // Everything lies under a single top group, the user's; the form's name and the columns are
    // nested inside it.
    QCOMPARE(raw.childGroups().size(), 1);
    raw.beginGroup(raw.childGroups().first());
    raw.beginGroup(QStringLiteral("frmFCP_NCM_UF"));
    // The one width, and no place: the window was not moved.
    QCOMPARE(raw.childKeys(), QStringList());
    raw.beginGroup(QStringLiteral("colunas"));
    // A full list of keys is compared, so a width written for a column that was never resized
    // would fail here.
    QCOMPARE(raw.childKeys(), QStringList{QStringLiteral("_BA")});
    QCOMPARE(raw.value(QStringLiteral("_BA")).toInt(), 80);
}

void TestWorkspace::keptMaximised() {
    if (!RealPointer::available())
        QSKIP("xdotool is needed to drive the real pointer");
    Workspace e;
    QVERIFY(e.active());
    QVERIFY(e.settled());
    // The place before maximising, which has to survive the closing although the window is then as
    // large as the screen.
    const QRect normal = e.w->geometry();
    QVERIFY(RealPointer::doubleClick(e.w->lblCaption->mapToGlobal(e.w->lblCaption->rect().center())));
    QTRY_VERIFY_WITH_TIMEOUT(e.w->isMaximized() && e.w->size() == e.w->screen()->availableGeometry().size(),
                             kWait);
    // Closed while maximised, so both the state and the earlier geometry have to be kept.
    QVERIFY(e.w->close());

    // The next start opens maximised, and its caption's double click gives back the place it had.
    TfrmFCP_NCM_UF next;
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    QTRY_VERIFY_WITH_TIMEOUT(next.isMaximized() && next.size() == next.screen()->availableGeometry().size(),
                             kWait);
    next.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&next));
    // The same wait as settled(), written out because that helper looks only at the driver's own
    // window.
    QVERIFY(QTest::qWaitFor([&] { return next.mapToGlobal(QPoint(0, 0)) == next.pos(); }, kWait));
    QVERIFY(RealPointer::doubleClick(next.lblCaption->mapToGlobal(next.lblCaption->rect().center())));
    QTRY_VERIFY_WITH_TIMEOUT(!next.isMaximized(), kWait);
    // If the maximised geometry had been stored as the place, the double click would give back a
    // window the size of the screen.
    QTRY_COMPARE_WITH_TIMEOUT(next.geometry(), normal, kWait);
}

void TestWorkspace::brokenSettingsIgnored_data() {
    QTest::addColumn<QByteArray>("contents");
    // The length is given because the bytes include a zero, where a plain C string would end.
    QTest::newRow("not settings at all") << QByteArray("\xff\xfe\x00\x01[[[=\n", 9);
    // Size, place and width would all be acceptable, so only the version number can be the reason
    // to ignore them.
    QTest::newRow("another version") << QByteArray(
        "versao=9\nfrmFCP_NCM_UF\\x=0\nfrmFCP_NCM_UF\\y=0\n"
        "frmFCP_NCM_UF\\largura=1200\nfrmFCP_NCM_UF\\altura=600\n"
        "frmFCP_NCM_UF\\maximizada=false\nfrmFCP_NCM_UF\\colunas\\descricao=300\n");
    // 300 by 200 is below the smallest size of 1025 by 431; one width is negative and the other is
    // not a number.
    QTest::newRow("smaller than the window, and nonsense widths")
        << QByteArray("versao=1\nfrmFCP_NCM_UF\\x=0\nfrmFCP_NCM_UF\\y=0\nfrmFCP_NCM_UF\\largura=300\n"
                      "frmFCP_NCM_UF\\altura=200\nfrmFCP_NCM_UF\\maximizada=false\n"
                      "frmFCP_NCM_UF\\colunas\\descricao=-3\nfrmFCP_NCM_UF\\colunas\\_AC=duas\n");
    // The version and size are good, but a window at 9000, 9000 could not be seen or reached.
    QTest::newRow("off the screen") << QByteArray("versao=1\nfrmFCP_NCM_UF\\x=9000\nfrmFCP_NCM_UF\\y=9000\n"
                                                  "frmFCP_NCM_UF\\largura=1200\nfrmFCP_NCM_UF\\altura=600\n"
                                                  "frmFCP_NCM_UF\\maximizada=false\n");
}

void TestWorkspace::brokenSettingsIgnored() {
    QFETCH(QByteArray, contents);
    // The plain fixture is used because the file must be written before the window is built, and
    // Workspace opens it at once.
    WindowFixture fx(kFixture);
    const QString file = fx.settingsDir() + QStringLiteral("/Quorvane/Quorvane.conf");
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The group's name depends on the user, so it is asked of UserSettings with the same argument
    // that names the user in the footer test.
    const QByteArray group = UserSettings(QCoreApplication::arguments().value(2)).group().toLatin1();
    // The readable cases are put under the user's group header, or they would be passed over for
    // lack of a group and not for their values. The unreadable one is written as it stands.
    f.write(contents.startsWith("versao") ? "[" + group + "]\n" + contents : contents);
    // Closing flushes the contents to disk before the window is built.
    f.close();
    auto* w = fx.window();
    // These are the widths of an untouched window, checked before show().
    QCOMPARE(w->dbgrdCFP->horizontalHeader()->sectionSize(fx.column("descricao")), 232);
    QCOMPARE(w->dbgrdCFP->horizontalHeader()->sectionSize(fx.column("_AC")), 48);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(QTest::qWaitFor([w] { return w->mapToGlobal(QPoint(0, 0)) == w->pos(); }, kWait));
    // The opening size and the centre of the screen must both return, so no part of the stored
    // place is used.
    QCOMPARE(w->size(), QSize(1025, 431));
    QVERIFY((w->frameGeometry().center() - w->screen()->geometry().center()).manhattanLength() <= 2);
    // Closed unchanged, the damaged file is left as it was.
    QVERIFY(w->close());
    QFile again(file);
    QVERIFY(again.open(QIODevice::ReadOnly));
    // Compared byte for byte, so even rewriting the same settings in another order would fail.
    QCOMPARE(again.readAll(), contents.startsWith("versao") ? "[" + group + "]\n" + contents : contents);
}

QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
