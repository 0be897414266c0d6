// The UF adhesion dialog on the offscreen platform against the private test server: its layout, the
// painting of the flag cells, the flip by mouse with one write per click, the keys that never flip,
// the grid's own keys for rows, and the failures of opening and of posting.
#include "data/UDM.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/uf/UfFixture.h"
#include "ui/uf/UAdesaoFCPUF.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QThread>

#include <mysql.h>

#include <memory>

namespace {

using Dialog = std::unique_ptr<TfrmAdesaoFCPUF>;

// Shows the dialog and waits until it is exposed and active, which focus checks such as hasFocus()
// depend on. A timeout only warns and the test goes on. Declare the result after the UfFixture:
// locals are destroyed in reverse order, so the dialog is then gone before the fixture deletes Dm,
// whose connection its query uses.
Dialog openDialog(QWidget* owner = nullptr) {
    Dialog d(new TfrmAdesaoFCPUF(owner));
    d->show();
    if (!QTest::qWaitForWindowExposed(d.get()))
        qWarning("the dialog was not exposed");
    d->activateWindow();
    if (!QTest::qWaitForWindowActive(d.get()))
        qWarning("the dialog did not become active");
    return d;
}

// Reads the query's value for the given row, so a flipped flag that could not be posted shows here
// while the database still holds the old one.
QVariant flagShown(TfrmAdesaoFCPUF* d, int row) {
    return d->myqryUF->valueAt(row, d->myqryUFUF_Aderiu_FCP->index());
}

// The rectangle is in the viewport's coordinates, so the viewport is grabbed and not the dialog.
// It is used as pixels of the image, which fits only at a device pixel ratio of 1. The fixed
// format lets two images be compared directly.
QImage cellImage(TfrmAdesaoFCPUF* d, int row, int logical) {
    const QRect r = d->dbgrdUF->visualRect(d->dbgrdUF->model()->index(row, logical));
    return d->dbgrdUF->viewport()->grab().toImage().copy(r).convertToFormat(QImage::Format_ARGB32);
}

// A flag cell as it must look: the whole cell in the flag's colour, the style's check box inside.
QImage expectedFlagCell(TfrmAdesaoFCPUF* d, const QSize& size, bool checked) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const QColor colour = TfrmAdesaoFCPUF::flagColor(checked ? QVariant(QStringLiteral("S")) : QVariant());
    image.fill(colour);
    QPainter p(&image);
    QStyleOptionButton box;
    // initFrom() fills in the grid's own rectangle and state, so both are set again after it;
    // otherwise the box would cover the wrong area and could carry a focus state.
    box.initFrom(d->dbgrdUF);
    box.rect = TfrmAdesaoFCPUF::checkBoxRect(QRect(QPoint(0, 0), size));
    box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    d->dbgrdUF->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, d->dbgrdUF);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The style's gradients are computed from the painter's position, so the same box drawn on another
// row may differ by a level or two in a channel: equal within that.
bool looksLike(const QImage& a, const QImage& b) {
    // pixelColor() is valid only inside an image, so the sizes must agree before b is read at a's
    // positions.
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            // A channel of 255 matches 253 but not 252. The two flag colours are 255 apart in red
            // and green, so they cannot pass for each other. Alpha is not compared.
            if (qAbs(p.red() - q.red()) > 2 || qAbs(p.green() - q.green()) > 2 ||
                qAbs(p.blue() - q.blue()) > 2)
                return false;
        }
    return true;
}

// n must be the number of lines, as the array carries no end mark. Line feeds go between the lines
// only, so the text does not end with one.
QString sqlOf(const char* const* lines, int n) {
    QStringList l;
    for (int i = 0; i < n; ++i)
        l.append(QLatin1String(lines[i]));
    return l.join(u'\n');
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills a table
// first, and the test of that name then runs once for each of its rows. A test that needs the
// database makes its own UfFixture and dialog on each run, so no rows, log entries or message
// boxes carry over from one run to the next.
class TestUf : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void layoutAndComponents();
    void flagDecision_data();
    void flagDecision();
    void flipByClick_data();
    void flipByClick();
    void flagCellsPainted_data();
    void flagCellsPainted();
    void doubleClickWritesTwice();
    void releaseElsewhere_data();
    void releaseElsewhere();
    void otherButtonsFlipNothing_data();
    void otherButtonsFlipNothing();
    void keysNeverFlip_data();
    void keysNeverFlip();
    void tabGoesToFlagCells_data();
    void tabGoesToFlagCells();
    void editingFollowsFlagColumn_data();
    void editingFollowsFlagColumn();
    void rowDeletedMeanwhile_data();
    void rowDeletedMeanwhile();
    void connectionLostDuringPost();
    void emptyTable();
    void newRowByKeys_data();
    void newRowByKeys();
    void ctrlDelete_data();
    void ctrlDelete();
    void queryFailsToOpen_data();
    void queryFailsToOpen();
};

void TestUf::initTestCase() {
    // Error boxes use this name as their caption, which rowDeletedMeanwhile() checks. It is set
    // once, before the first test.
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvane"));
}

void TestUf::layoutAndComponents() {
    UfFixture f;
    QWidget owner;
    // The owner is declared before the dialog so that the dialog is destroyed first; the other way
    // round the owner would delete its child and the unique_ptr would delete it again.
    Dialog d = openDialog(&owner);

    // A window of its own, owned by the window that opened it.
    QCOMPARE(d->parentWidget(), &owner);
    QVERIFY(d->isWindow());
    QCOMPARE(d->size(), QSize(329, 610));
    QCOMPARE(d->lblCaption->text(), QStringLiteral("Adesão UF ao FCP"));
    QCOMPARE(d->pnlForm->size(), QSize(321, 602));

    QCOMPARE(d->pnlRodape->parentWidget(), d->pnlForm);
    QCOMPARE(d->pnlRodape->geometry(), QRect(0, 563, 321, 39));
    QCOMPARE(d->pnlRodape->palette().color(QPalette::Window), d->palette().color(QPalette::Button));
    QVERIFY(d->pnlRodape->autoFillBackground());

    QCOMPARE(d->btnOK->parentWidget(), d->pnlRodape);
    QCOMPARE(d->btnOK->geometry(), QRect(232, 8, 65, 25));
    QCOMPARE(d->btnOK->text(), QStringLiteral("OK"));
    QVERIFY(!d->btnOK->icon().isNull());
    QVERIFY(d->btnOK->isDefault());
    QVERIFY(d->btnOK->autoDefault());
    QCOMPARE(d->focusWidget(), d->btnOK);
    QCOMPARE(d->btnOK->nextInFocusChain(), static_cast<QWidget*>(d->dbgrdUF));

    DbGrid* g = d->dbgrdUF;
    QCOMPARE(g->parentWidget(), d->pnlForm);
    // The parts stack without a gap: the grid ends at 50 + 513 = 563, where the footer starts, and
    // the footer ends at 563 + 39 = 602, the panel's height.
    QCOMPARE(g->geometry(), QRect(0, 50, 321, 513));
    QCOMPARE(g->dataSource(), d->dsUF);
    QCOMPARE(d->dsUF->query(), d->myqryUF);
    QCOMPARE(g->options(), DbGrid::Options());
    QCOMPARE(g->columnCountLogical(), 3);
    const QStringList fields = {"Sigla", "NOMEST", "UF_Aderiu_FCP"};
    const QStringList titles = {"UF", "Estado", "Aderiu FCP ?"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(g->columnAt(i).fieldName, fields[i]);
        QCOMPARE(g->columnAt(i).title, titles[i]);
        // The flag column alone is not read-only and is a Tab stop; tabGoesToFlagCells() rests on
        // this.
        QCOMPARE(g->columnAt(i).readOnly, i < 2);
        QCOMPARE(g->columnAt(i).tabStop, i == 2);
        QCOMPARE(g->model()->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::Alignment(Qt::AlignCenter));
    }
    QVERIFY(!g->columnAt(0).color.isValid());
    QVERIFY(!g->columnAt(1).color.isValid());
    // This colour is seen only while the query is closed; with an open query the flag cell is
    // painted red or green over it.
    QCOMPARE(g->columnAt(2).color, QColor(255, 255, 128));

    // Titles in MS Sans Serif, 11 pixels; default widths: digit zero times the field's size plus 4,
    // at least the title plus 4.
    const QFont titleFont = g->horizontalHeader()->font();
    QCOMPARE(titleFont.families().value(0), QStringLiteral("MS Sans Serif"));
    QCOMPARE(titleFont.pixelSize(), 11);
    const QFontMetrics cells(g->font());
    const QFontMetrics heads(titleFont);
    QCOMPARE(g->columnWidth(0), 43);
    QCOMPARE(g->columnWidth(1),
             qMax(25 * cells.horizontalAdvance(u'0') + 4, heads.horizontalAdvance("Estado") + 4));
    // The field holds one character, so the title is the wider of the two and no qMax is needed.
    QCOMPARE(g->columnWidth(2), heads.horizontalAdvance("Aderiu FCP ?") + 4);

    // The query, its fields in their order and the three writing statements as given.
    QCOMPARE(d->myqryUF->connection(), Dm->MyConnection1);
    QCOMPARE(d->myqryUF->sql(), QStringLiteral("select * from UF\norder by sigla;"));
    static const char* const update[] = {"UPDATE UF", "SET", "  UF_Aderiu_FCP = :UF_Aderiu_FCP", "WHERE",
                                         "  ID = :Old_ID"};
    static const char* const insert[] = {"INSERT INTO UF", "  (UF_Aderiu_FCP)", "VALUES",
                                         "  (:UF_Aderiu_FCP)"};
    static const char* const remove[] = {"DELETE FROM UF", "WHERE", "  ID = :Old_ID"};
    QCOMPARE(d->myqryUF->updateSql(), sqlOf(update, 5));
    // The insert names the flag alone, which is why a row added through the dialog has null in
    // Sigla and NOMEST.
    QCOMPARE(d->myqryUF->insertSql(), sqlOf(insert, 4));
    QCOMPARE(d->myqryUF->deleteSql(), sqlOf(remove, 3));
    const QList<Field*> expected = {d->myqryUFID, d->myqryUFSigla, d->myqryUFNOMEST, d->myqryUFUF_Aderiu_FCP};
    QCOMPARE(d->myqryUF->fields(), expected);
    QCOMPARE(d->myqryUFID->type(), FieldType::Integer);
    QCOMPARE(d->myqryUFSigla->size(), 2);
    QCOMPARE(d->myqryUFNOMEST->size(), 25);
    QCOMPARE(d->myqryUFUF_Aderiu_FCP->size(), 1);
    for (const char* name : {"myqryUF", "dsUF", "dbgrdUF", "pnlRodape", "btnOK", "myqryUFID", "myqryUFSigla",
                             "myqryUFNOMEST", "myqryUFUF_Aderiu_FCP"})
        QVERIFY2(d->findChild<QObject*>(QLatin1String(name)), name);

    // Opened at creation, ordered by Sigla; the first row and column current.
    QVERIFY(d->myqryUF->isActive());
    QCOMPARE(d->myqryUF->recordCount(), int(UfFixture::Siglas.size()));
    for (int r = 0; r < int(UfFixture::Siglas.size()); ++r)
        QCOMPARE(d->myqryUF->textAt(r, d->myqryUFSigla->index()), UfFixture::Siglas[r]);
    QCOMPARE(g->currentRow(), 0);
    QCOMPARE(g->currentLogicalColumn(), 0);
    QVERIFY(f.boxes.boxes.isEmpty());
}

// Only the exact text "S" is checked, and only "N" flips to "S"; the other values here, "S"
// included, flip to "N". Case and trailing blanks count: "S " is unchecked, though it flips to "N"
// just as "S" does.
void TestUf::flagDecision_data() {
    QTest::addColumn<QVariant>("flag");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("flipped");
    QTest::newRow("S") << QVariant("S") << true << "N";
    QTest::newRow("N") << QVariant("N") << false << "S";
    QTest::newRow("empty") << QVariant("") << false << "N";
    QTest::newRow("null") << QVariant() << false << "N";
    QTest::newRow("s") << QVariant("s") << false << "N";
    QTest::newRow("n") << QVariant("n") << false << "N";
    QTest::newRow("x") << QVariant("x") << false << "N";
    QTest::newRow("S with a blank") << QVariant("S ") << false << "N";
}

void TestUf::flagDecision() {
    QFETCH(QVariant, flag);
    QFETCH(bool, checked);
    QFETCH(QString, flipped);
    QCOMPARE(TfrmAdesaoFCPUF::flagChecked(flag), checked);
    QCOMPARE(TfrmAdesaoFCPUF::flagColor(flag), checked ? QColor(0, 255, 0) : QColor(255, 0, 0));
    QCOMPARE(TfrmAdesaoFCPUF::flippedFlag(flag), flipped);
}

// The column first is what the fixture's flag turns into, second what that turns into again. Only
// the row holding "N" gives "S" first; after one click the flag is "N" or "S" and simply
// alternates.
void TestUf::flipByClick_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // Each row of the fixture holds one kind of flag; a click on a row other than the current one
    // flips that row.
    QTest::newRow("S") << 0 << "N"
                       << "S";
    QTest::newRow("N") << 1 << "S"
                       << "N";
    QTest::newRow("empty") << 2 << "N"
                           << "S";
    QTest::newRow("null") << 3 << "N"
                          << "S";
    QTest::newRow("s") << 4 << "N"
                       << "S";
    QTest::newRow("n") << 5 << "N"
                       << "S";
    QTest::newRow("x") << 6 << "N"
                       << "S";
}

// Follows each click through the layers: the log of statements, the stored value and the value the
// query shows, and at first also the grid's position and the query's state. For row 1 the log
// reads "U <id> S" after the first click and gains "U <id> N" with the second.
void TestUf::flipByClick() {
    QFETCH(int, row);
    QFETCH(QString, first);
    QFETCH(QString, second);
    UfFixture f;
    Dialog d = openDialog();
    const QString sigla = UfFixture::Siglas[row];
    const QString id = f.idOf(sigla);
    const int flag = flagColumn(d.get());

    clickCell(d.get(), row, flag);
    QCOMPARE(d->dbgrdUF->currentRow(), row);
    QCOMPARE(d->dbgrdUF->currentLogicalColumn(), flag);
    QCOMPARE(f.writes(), QStringList{"U " + id + " " + first});
    QCOMPARE(f.flagInDatabase(sigla), first);
    QCOMPARE(d->myqryUF->state(), Query::State::Browse);
    QCOMPARE(flagShown(d.get(), row).toString(), first);

    // The second click is on the cell that is already current.
    clickCell(d.get(), row, flag);
    QCOMPARE(f.writes(), (QStringList{"U " + id + " " + first, "U " + id + " " + second}));
    QCOMPARE(f.flagInDatabase(sigla), second);
    QCOMPARE(flagShown(d.get(), row).toString(), second);
    QVERIFY(f.boxes.boxes.isEmpty());
    // Nothing is re-read: the row stays where it was.
    QCOMPARE(d->myqryUF->recordCount(), int(UfFixture::Siglas.size()));
}

// With current false the grid stays on its first cell, row 0 and column 0, so the flag cell in row
// 0 is seen both with and without the highlight.
void TestUf::flagCellsPainted_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("current");
    QTest::newRow("S") << 0 << true << false;
    QTest::newRow("N") << 1 << false << false;
    QTest::newRow("null") << 3 << false << false;
    QTest::newRow("s") << 4 << false << false;
    QTest::newRow("S, the current cell") << 0 << true << true;
    QTest::newRow("x, the current cell") << 6 << false << true;
}

void TestUf::flagCellsPainted() {
    QFETCH(int, row);
    QFETCH(bool, checked);
    QFETCH(bool, current);
    UfFixture f;
    Dialog d = openDialog();
    const int flag = flagColumn(d.get());
    if (current) {
        // The grid's highlight of the current cell is painted over as well.
        QVERIFY(d->dbgrdUF->requestMove(row, d->dbgrdUF->horizontalHeader()->visualIndex(flag)));
        d->dbgrdUF->setFocus();
    }
    const QImage shown = cellImage(d.get(), row, flag);
    // The corner lies outside the check box and has the plain colour, so it is compared exactly;
    // the whole cell is compared only within the tolerance of looksLike().
    QCOMPARE(shown.pixelColor(0, 0), checked ? QColor(0, 255, 0) : QColor(255, 0, 0));
    QVERIFY(looksLike(shown, expectedFlagCell(d.get(), shown.size(), checked)));
    // The opposite state must not match, which shows that the comparison can tell the two apart.
    QVERIFY(!looksLike(shown, expectedFlagCell(d.get(), shown.size(), !checked)));

    // The other columns and the titles keep the grid's own look.
    const QImage sigla = cellImage(d.get(), row, 0);
    QVERIFY(sigla.pixelColor(0, 0) != QColor(0, 255, 0) && sigla.pixelColor(0, 0) != QColor(255, 0, 0));
    QHeaderView* titles = d->dbgrdUF->horizontalHeader();
    const QImage title = titles->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The section is found by its logical index and each of its pixels is looked at, as a single
    // sample could miss a coloured part.
    const int x = titles->sectionViewportPosition(flag);
    for (int px = x; px < x + titles->sectionSize(flag); ++px)
        for (int py = 0; py < title.height(); ++py) {
            const QColor c = title.pixelColor(px, py);
            QVERIFY(c != QColor(0, 255, 0) && c != QColor(255, 0, 0));
        }
    QVERIFY(f.writes().isEmpty());
}

// AL starts as "N", so two flips bring it back to "N". The stored value alone could not tell this
// from no flip at all; the log settles it.
void TestUf::doubleClickWritesTwice() {
    UfFixture f;
    Dialog d = openDialog();
    const int flag = flagColumn(d.get());
    const QString id = f.idOf("AL");
    QWidget* viewport = d->dbgrdUF->viewport();
    const QPoint at = cellCentre(d.get(), 1, flag);
    // As the window system delivers it: press, release, press with the double click, release.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    // Two presses and a double click arrive but only two releases, and there are two writes: the
    // flip belongs to the release.
    QCOMPARE(f.writes(), (QStringList{"U " + id + " S", "U " + id + " N"}));
    QCOMPARE(f.flagInDatabase("AL"), QStringLiteral("N"));
    QCOMPARE(flagShown(d.get(), 1).toString(), QStringLiteral("N"));
    QCOMPARE(cellImage(d.get(), 1, flag).pixelColor(0, 0), QColor(255, 0, 0));
}

// A release on a data cell counts even in another row and column; outside the cells it does not.
void TestUf::releaseElsewhere_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("flips");
    QTest::newRow("another row's cell") << "cell" << true;
    QTest::newRow("the titles") << "titles" << false;
    QTest::newRow("the indicator column") << "indicator" << false;
    QTest::newRow("below the grid") << "below" << false;
    QTest::newRow("right of the grid") << "right" << false;
}

void TestUf::releaseElsewhere() {
    QFETCH(QString, where);
    QFETCH(bool, flips);
    UfFixture f;
    Dialog d = openDialog();
    const int flag = flagColumn(d.get());
    DbGrid* g = d->dbgrdUF;
    QWidget* viewport = g->viewport();
    const QPoint pressAt = cellCentre(d.get(), 2, flag);
    // The viewport keeps the mouse while the button is down, so the release arrives there, at the
    // place where the pointer is, in the viewport's own coordinates.
    QPoint releaseAt;
    // The titles lie above the viewport and the indicator column to its left, so half their height
    // or width is counted back from 0 into negative coordinates. The last two points lie 20 pixels
    // beyond the lower and right edges.
    if (where == "cell")
        releaseAt = cellCentre(d.get(), 5, 0);
    else if (where == "titles")
        releaseAt = QPoint(pressAt.x(), -g->horizontalHeader()->height() / 2);
    else if (where == "indicator")
        releaseAt = QPoint(-g->verticalHeader()->width() / 2, pressAt.y());
    else if (where == "below")
        releaseAt = QPoint(pressAt.x(), viewport->height() + 20);
    else
        releaseAt = QPoint(viewport->width() + 20, pressAt.y());

    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, pressAt);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, releaseAt);
    // The press made the flag cell current either way; the release decides the click.
    QCOMPARE(g->currentRow(), 2);
    QCOMPARE(g->currentLogicalColumn(), flag);
    const QString id = f.idOf("BA");
    // The flip goes to the row of the press, BA in row 2, and not to ES in row 5, over which the
    // button was released.
    QCOMPARE(f.writes(), flips ? QStringList{"U " + id + " N"} : QStringList());
    QCOMPARE(f.flagInDatabase("BA"), flips ? QStringLiteral("N") : QString());
}

void TestUf::otherButtonsFlipNothing_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

// The first click moves to the cell and the second finds it current, so neither a change of cell
// nor a click in place may flip with these buttons. AL keeps its "N".
void TestUf::otherButtonsFlipNothing() {
    QFETCH(Qt::MouseButton, button);
    UfFixture f;
    Dialog d = openDialog();
    const int flag = flagColumn(d.get());
    clickCell(d.get(), 1, flag, button);
    QCOMPARE(d->dbgrdUF->currentRow(), 1);
    QCOMPARE(d->dbgrdUF->currentLogicalColumn(), flag);
    // And again, now on the current cell.
    clickCell(d.get(), 1, flag, button);
    QVERIFY(f.writes().isEmpty());
    QCOMPARE(d->myqryUF->state(), Query::State::Browse);
    QCOMPARE(flagShown(d.get(), 1).toString(), QStringLiteral("N"));
}

// Outside the flag column Insert and Down on the last row add a row, as newRowByKeys() shows; in
// the flag column they must add none. Only the two Enter keys have an effect here: they press OK.
void TestUf::keysNeverFlip_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pressesOk");
    QTest::newRow("Space") << int(Qt::Key_Space) << " " << false;
    QTest::newRow("S") << int(Qt::Key_S) << "S" << false;
    QTest::newRow("N") << int(Qt::Key_N) << "N" << false;
    QTest::newRow("x") << int(Qt::Key_X) << "x" << false;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "\b" << false;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << "" << false;
    QTest::newRow("F2") << int(Qt::Key_F2) << "" << false;
    QTest::newRow("Insert") << int(Qt::Key_Insert) << "" << false;
    QTest::newRow("Down on the last row") << int(Qt::Key_Down) << "" << false;
    QTest::newRow("Enter") << int(Qt::Key_Return) << "\r" << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << "\r" << true;
}

void TestUf::keysNeverFlip() {
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(bool, pressesOk);
    UfFixture f;
    Dialog d = openDialog();
    DbGrid* g = d->dbgrdUF;
    const int flag = flagColumn(d.get());
    const int last = int(UfFixture::Siglas.size()) - 1;
    // To the last row, then into the flag column with Tab: nothing flips on the way.
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(g, Qt::Key_Tab);
    QCOMPARE(g->currentRow(), last);
    QCOMPARE(g->currentLogicalColumn(), flag);
    const QString before = flagShown(d.get(), last).toString();

    const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    // The events are built by hand so that each carries exactly the text of its data row.
    // sendEvent() delivers at once and does not take ownership, so they can live on the stack and
    // the checks can follow directly.
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(g, &press);
    QApplication::sendEvent(g, &release);

    QVERIFY(f.writes().isEmpty());
    QCOMPARE(flagShown(d.get(), last).toString(), before);
    QCOMPARE(d->myqryUF->state(), Query::State::Browse);
    QCOMPARE(d->myqryUF->recordCount(), int(UfFixture::Siglas.size()));
    QVERIFY(!g->isEditorOpen());
    QCOMPARE(g->currentLogicalColumn(), flag);
    // Enter given to the grid must still reach the default button, which ends the dialog with OK;
    // the other keys leave the result unset.
    QCOMPARE(d->modalResult(), pressesOk ? TfrmPadrao1::ModalResultOK : TfrmPadrao1::ModalResultNone);
}

void TestUf::tabGoesToFlagCells_data() {
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<int>("toRow");
    // From row 3: the UF and Estado columns are no Tab stops, so Tab goes to the flag cell of the
    // same row from them; Shift+Tab finds no stop before them and goes to the previous row's. From
    // the flag column both go to the flag cell of the next or previous row.
    QTest::newRow("Tab from UF") << 0 << false << 3;
    QTest::newRow("Tab from Estado") << 1 << false << 3;
    QTest::newRow("Shift+Tab from Estado") << 1 << true << 2;
    QTest::newRow("Tab from the flag column") << 2 << false << 4;
    QTest::newRow("Shift+Tab from the flag column") << 2 << true << 2;
}

void TestUf::tabGoesToFlagCells() {
    QFETCH(int, fromColumn);
    QFETCH(bool, backwards);
    QFETCH(int, toRow);
    UfFixture f;
    Dialog d = openDialog();
    DbGrid* g = d->dbgrdUF;
    // No column has been moved here, so visual and logical indexes agree and fromColumn can be
    // passed as it stands.
    QVERIFY(g->requestMove(3, fromColumn));
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(g->currentRow(), toRow);
    QCOMPARE(g->currentLogicalColumn(), flagColumn(d.get()));
    // The grid must use up the Tab itself; otherwise the focus would move on to another widget.
    QVERIFY(g->hasFocus());
    QVERIFY(f.writes().isEmpty());
}

void TestUf::editingFollowsFlagColumn_data() {
    QTest::addColumn<int>("flagAt");
    QTest::newRow("flag column last") << 2;
    QTest::newRow("flag column dragged first") << 0;
    QTest::newRow("flag column dragged to the middle") << 1;
}

// Editing is switched off while the flag column is current and restored on leaving it, wherever
// the column has been dragged. flagAt is a visual place, while flag is a logical index and
// survives the drag unchanged.
void TestUf::editingFollowsFlagColumn() {
    QFETCH(int, flagAt);
    UfFixture f;
    Dialog d = openDialog();
    DbGrid* g = d->dbgrdUF;
    const int flag = flagColumn(d.get());
    g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(flag), flagAt);
    QCOMPARE(g->horizontalHeader()->visualIndex(flag), flagAt);
    QCOMPARE(g->currentLogicalColumn(), 0);

    // Options other than the standard ones, to see that leaving gives back exactly what was there.
    DbGrid::Options mine = g->options();
    // With these two changed, a dialog that put back the standard options on leaving would fail
    // the test.
    mine.confirmDelete = false;
    mine.cancelOnExit = false;
    g->setOptions(mine);

    // Into the flag column by the arrows, out of it by Home or End (whichever leaves it).
    QTest::keyClick(g, Qt::Key_Home);
    // If Home lands on place 0, flagAt 2 takes two steps to the right, 1 takes one and 0 none. The
    // check after the loop steps back if Home landed beyond the column.
    for (int i = g->selectedIndex(); i < flagAt; ++i)
        QTest::keyClick(g, Qt::Key_Right);
    if (g->selectedIndex() > flagAt)
        QTest::keyClick(g, Qt::Key_Left);
    QCOMPARE(g->currentLogicalColumn(), flag);
    DbGrid::Options inFlag = mine;
    inFlag.editing = false;
    QCOMPARE(g->options(), inFlag);
    // Home would not leave a column that stands first, so End is used when flagAt is 0.
    QTest::keyClick(g, flagAt == 0 ? Qt::Key_End : Qt::Key_Home);
    QVERIFY(g->currentLogicalColumn() != flag);
    QCOMPARE(g->options(), mine);

    // By the mouse, wherever the column stands: it becomes current, editing goes off, and the click
    // flips the row it was made on.
    clickCell(d.get(), 3, flag);
    QCOMPARE(g->currentLogicalColumn(), flag);
    QCOMPARE(g->options(), inFlag);
    QCOMPARE(f.writes(), QStringList{"U " + f.idOf("CE") + " N"});
    QCOMPARE(cellImage(d.get(), 3, flag).pixelColor(0, 0), QColor(255, 0, 0));
    // A click on another column of the same row leaves the flag column and flips nothing.
    clickCell(d.get(), 3, 1);
    QCOMPARE(g->currentLogicalColumn(), 1);
    QCOMPARE(g->options(), mine);
    QCOMPARE(f.writes().size(), 1);
}

void TestUf::rowDeletedMeanwhile_data() {
    QTest::addColumn<QString>("then");
    QTest::newRow("Esc abandons the change") << "escape";
    QTest::newRow("closing the dialog abandons it") << "close";
    QTest::newRow("moving away tries again and stays") << "move";
    QTest::newRow("a second click flips back and fails again") << "click";
}

void TestUf::rowDeletedMeanwhile() {
    QFETCH(QString, then);
    UfFixture f;
    Dialog d = openDialog();
    DbGrid* g = d->dbgrdUF;
    const int flag = flagColumn(d.get());
    // The row is removed through the fixture's connection, so the dialog still shows AL and knows
    // nothing of it. The delete puts one "D" line in the log, and that list is the baseline: an
    // UPDATE that finds no row fires no trigger and adds nothing.
    f.db.exec(QStringLiteral("DELETE FROM UF WHERE Sigla = 'AL';"));
    const QStringList deleted = f.writes();

    QWidget* viewport = g->viewport();
    const QPoint at = cellCentre(d.get(), 1, flag);
    // Press and release are sent apart so that the indicator can be grabbed between them, when AL
    // is already the current row but not yet in edit state. The later difference is then the edit
    // mark and not the move.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    const QImage indicatorBrowsing = g->verticalHeader()->grab().toImage();
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);

    QCOMPARE(f.boxes.texts(), QStringList{"Update failed. Found 0 records."});
    QCOMPARE(f.boxes.boxes.first().kind, RecordingMessageBoxes::Box::Error);
    QCOMPARE(f.boxes.boxes.first().caption, QStringLiteral("Quorvane"));
    // The row stays in edit state with the flipped value, and shows both.
    QCOMPARE(d->myqryUF->state(), Query::State::Edit);
    QCOMPARE(g->currentRow(), 1);
    QCOMPARE(flagShown(d.get(), 1).toString(), QStringLiteral("S"));
    QCOMPARE(cellImage(d.get(), 1, flag).pixelColor(0, 0), QColor(0, 255, 0));
    QVERIFY(g->verticalHeader()->grab().toImage() != indicatorBrowsing);
    QCOMPARE(f.writes(), deleted);
    f.boxes.clear();

    if (then == "escape") {
        // Esc brings back the value read at opening, "N", although the row no longer exists on the
        // server.
        QTest::keyClick(g, Qt::Key_Escape);
        QCOMPARE(d->myqryUF->state(), Query::State::Browse);
        QCOMPARE(flagShown(d.get(), 1).toString(), QStringLiteral("N"));
        QCOMPARE(cellImage(d.get(), 1, flag).pixelColor(0, 0), QColor(255, 0, 0));
        QVERIFY(d->isVisible());
    } else if (then == "close") {
        // close() must return true: a change that cannot be posted does not keep the dialog open.
        QVERIFY(d->close());
        QCOMPARE(d->myqryUF->state(), Query::State::Browse);
        QCOMPARE(flagShown(d.get(), 1).toString(), QStringLiteral("N"));
    } else if (then == "move") {
        // Leaving the row posts it first; the post fails again, so the grid stays on row 1.
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(f.boxes.texts(), QStringList{"Update failed. Found 0 records."});
        QCOMPARE(g->currentRow(), 1);
        QCOMPARE(d->myqryUF->state(), Query::State::Edit);
    } else {
        // The pending "S" flips back to "N", yet this value is posted as well and fails for want
        // of the row.
        clickCell(d.get(), 1, flag);
        QCOMPARE(f.boxes.texts(), QStringList{"Update failed. Found 0 records."});
        QCOMPARE(d->myqryUF->state(), Query::State::Edit);
        QCOMPARE(flagShown(d.get(), 1).toString(), QStringLiteral("N"));
    }
    QCOMPARE(f.writes(), deleted);
}

// A lost session must leave the change pending and let the next click recover. GO starts as "x":
// the first click makes "N" pending and fails, the second turns that into "S" and posts it, so "N"
// never reaches the table.
void TestUf::connectionLostDuringPost() {
    UfFixture f;
    Dialog d = openDialog();
    const int flag = flagColumn(d.get());
    const QString id = f.idOf("GO");
    // The number must be read before the kill, as it is both the target and the mark by which a
    // new session is told apart later.
    const unsigned long thread = mysql_thread_id(Dm->MyConnection1->handle());
    f.db.exec(QStringLiteral("KILL CONNECTION %1;").arg(thread));
    // The server ends the session on its own time; wait until it is gone from the process list.
    const QString alive =
        QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(thread);
    // At most 500 rounds of 10 ms, about five seconds besides the queries; the comparison after
    // the loop fails if the session is still there. A click made too early could let the update
    // through.
    for (int i = 0; i < 500 && f.db.scalar(alive) != "0"; ++i)
        QThread::msleep(10);
    QCOMPARE(f.db.scalar(alive), QStringLiteral("0"));

    clickCell(d.get(), 6, flag);
    QCOMPARE(f.boxes.boxes.size(), 1);
    QCOMPARE(f.boxes.boxes.first().kind, RecordingMessageBoxes::Box::Error);
    const QString text = f.boxes.boxes.first().text;
    QVERIFY2(text.contains("Lost connection") || text.contains("gone away"), qPrintable(text));
    QCOMPARE(d->myqryUF->state(), Query::State::Edit);
    QCOMPARE(flagShown(d.get(), 6).toString(), QStringLiteral("N"));
    QCOMPARE(cellImage(d.get(), 6, flag).pixelColor(0, 0), QColor(255, 0, 0));
    QVERIFY(f.writes().isEmpty());
    QCOMPARE(f.flagInDatabase("GO"), QStringLiteral("x"));

    // The next click flips the pending value back and posts it on a new session.
    f.boxes.clear();
    clickCell(d.get(), 6, flag);
    QVERIFY(f.boxes.boxes.isEmpty());
    QCOMPARE(d->myqryUF->state(), Query::State::Browse);
    // The server gives each session its own number, so a different one means that a new session
    // was opened.
    QVERIFY(mysql_thread_id(Dm->MyConnection1->handle()) != thread);
    QCOMPARE(f.writes(), QStringList{"U " + id + " S"});
    QCOMPARE(f.flagInDatabase("GO"), QStringLiteral("S"));
    QCOMPARE(cellImage(d.get(), 6, flag).pixelColor(0, 0), QColor(0, 255, 0));
}

// With no records the grid still has one blank line, and the clicks work on it. The log at the end
// is "I", "U", "D" with one ID, which shows that the insert brought the server's ID back into the
// query.
void TestUf::emptyTable() {
    UfFixture f(false);
    Dialog d = openDialog();
    DbGrid* g = d->dbgrdUF;
    const int flag = flagColumn(d.get());
    QVERIFY(d->myqryUF->isActive());
    QCOMPARE(d->myqryUF->recordCount(), 0);
    QCOMPARE(g->model()->rowCount(), 1);
    const QImage blank = cellImage(d.get(), 0, flag);
    QVERIFY(looksLike(blank, expectedFlagCell(d.get(), blank.size(), false)));

    // The click adds a row holding only the flag, and the row learns the ID the server gave it.
    clickCell(d.get(), 0, flag);
    QVERIFY(f.boxes.boxes.isEmpty());
    const QList<QStringList> rows = f.db.rows("SELECT ID, Sigla, NOMEST, UF_Aderiu_FCP FROM UF");
    QCOMPARE(rows.size(), 1);
    const QString id = rows[0][0];
    QCOMPARE(rows[0].mid(1), (QStringList{"NULL", "NULL", "N"}));
    QCOMPARE(d->myqryUF->state(), Query::State::Browse);
    QCOMPARE(d->myqryUF->recordCount(), 1);
    // The later update and delete look for ID = :Old_ID, so without this value they would find no
    // row.
    QCOMPARE(QString::number(d->myqryUFID->asInteger()), id);
    QCOMPARE(g->model()->rowCount(), 1);

    // Since it knows its ID, the same dialog can flip it again and delete it.
    clickCell(d.get(), 0, flag);
    QCOMPARE(f.db.scalar("SELECT UF_Aderiu_FCP FROM UF WHERE ID = ?", {id}), QStringLiteral("S"));
    QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(f.writes(), (QStringList{"I " + id + " N", "U " + id + " S", "D " + id}));
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM UF"), QStringLiteral("0"));
    QCOMPARE(d->myqryUF->recordCount(), 0);
    QCOMPARE(g->model()->rowCount(), 1);
}

// Insert puts the new row at the current place, 2, and pushes the others down; Down on the last
// row, 6, adds it at 7.
void TestUf::newRowByKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("newRow");
    QTest::addColumn<QString>("then");
    const int last = int(UfFixture::Siglas.size()) - 1;
    QTest::newRow("Insert, then a flag click") << int(Qt::Key_Insert) << 2 << 2 << "click";
    QTest::newRow("Insert, then Esc") << int(Qt::Key_Insert) << 2 << 2 << "escape";
    QTest::newRow("Insert, then a click on another row") << int(Qt::Key_Insert) << 2 << 2 << "other";
    QTest::newRow("Down on the last row, then a flag click")
        << int(Qt::Key_Down) << last << last + 1 << "click";
    QTest::newRow("Down on the last row, then Esc") << int(Qt::Key_Down) << last << last + 1 << "escape";
    QTest::newRow("Down on the last row, then the focus leaves")
        << int(Qt::Key_Down) << last << last + 1 << "focus";
}

void TestUf::newRowByKeys() {
    QFETCH(int, key);
    QFETCH(int, fromRow);
    QFETCH(int, newRow);
    QFETCH(QString, then);
    UfFixture f;
    Dialog d = openDialog();
    DbGrid* g = d->dbgrdUF;
    const int flag = flagColumn(d.get());
    const int rows = int(UfFixture::Siglas.size());
    QVERIFY(g->requestMove(fromRow, 0));
    g->setFocus();
    QTest::keyClick(g, Qt::Key(key));
    QCOMPARE(d->myqryUF->state(), Query::State::Insert);
    QCOMPARE(d->myqryUF->recordCount(), rows + 1);
    QCOMPARE(g->currentRow(), newRow);
    QCOMPARE(flagShown(d.get(), newRow), QVariant());

    if (then == "click") {
        clickCell(d.get(), newRow, flag);
        QVERIFY(f.boxes.boxes.isEmpty());
        // The server hands out rising IDs, so the newest row has the largest one.
        const QString id = f.db.scalar("SELECT MAX(ID) FROM UF");
        QCOMPARE(f.writes(), QStringList{"I " + id + " N"});
        QCOMPARE(QString::number(d->myqryUFID->asInteger()), id);
        QCOMPARE(d->myqryUF->state(), Query::State::Browse);
        QCOMPARE(g->currentRow(), newRow); // it stays where it was added
        QCOMPARE(d->myqryUF->recordCount(), rows + 1);
    } else if (then == "other") {
        // The untouched new row is dropped; the click lands on the row the user pointed at.
        clickCell(d.get(), newRow + 2, flag);
        // With the new row at 2, place newRow + 2 = 4 shows CE. Once the new row is dropped, CE
        // stands at 3, so the write must go to Siglas[newRow + 1] and not to DF, which has moved
        // up to place 4.
        QCOMPARE(d->myqryUF->recordCount(), rows);
        QCOMPARE(d->myqryUFSigla->asString(), UfFixture::Siglas[newRow + 1]);
        QCOMPARE(f.writes(), QStringList{"U " + f.idOf(UfFixture::Siglas[newRow + 1]) + " N"});
    } else {
        if (then == "escape") {
            QTest::keyClick(g, Qt::Key_Escape);
        } else {
            // Unless the grid has the focus first, moving it to the button would take nothing away
            // from the grid.
            QVERIFY(g->hasFocus());
            d->btnOK->setFocus(Qt::MouseFocusReason);
        }
        QCOMPARE(d->myqryUF->state(), Query::State::Browse);
        QCOMPARE(d->myqryUF->recordCount(), rows);
        QVERIFY(f.writes().isEmpty());
    }
}

// Both columns are tried because editing is off in the flag column, and deleting must work there
// all the same.
void TestUf::ctrlDelete_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("inFlagColumn");
    QTest::newRow("OK in the UF column") << true << false;
    QTest::newRow("OK in the flag column") << true << true;
    QTest::newRow("Cancel in the UF column") << false << false;
    QTest::newRow("Cancel in the flag column") << false << true;
}

void TestUf::ctrlDelete() {
    QFETCH(bool, answer);
    QFETCH(bool, inFlagColumn);
    UfFixture f;
    Dialog d = openDialog();
    DbGrid* g = d->dbgrdUF;
    const int rows = int(UfFixture::Siglas.size());
    QVERIFY(g->requestMove(3, inFlagColumn ? g->horizontalHeader()->visualIndex(flagColumn(d.get())) : 0));
    // The ID is read first, since after the deletion the row could no longer be looked up.
    const QString id = f.idOf("CE");
    // The question is asked during keyClick(), so the answer has to be ready before it.
    f.boxes.confirmAnswer = answer;
    QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);

    QCOMPARE(f.boxes.boxes.size(), 1);
    QCOMPARE(f.boxes.boxes.first().kind, RecordingMessageBoxes::Box::Confirm);
    QCOMPARE(f.boxes.boxes.first().caption, QStringLiteral("Confirm"));
    QCOMPARE(f.boxes.boxes.first().text, QStringLiteral("Delete record?"));
    if (answer) {
        QCOMPARE(f.writes(), QStringList{"D " + id});
        QCOMPARE(d->myqryUF->recordCount(), rows - 1);
        // DF, the row after CE, becomes the current one.
        QCOMPARE(d->myqryUFSigla->asString(), QStringLiteral("DF"));
    } else {
        QVERIFY(f.writes().isEmpty());
        QCOMPARE(d->myqryUF->recordCount(), rows);
        QCOMPARE(d->myqryUFSigla->asString(), QStringLiteral("CE"));
    }
    QCOMPARE(f.db.scalar("SELECT COUNT(*) FROM UF"), QString::number(answer ? rows - 1 : rows));
}

// Each fault breaks a different step: the server rejects the query, a field finds no column, or a
// column has the wrong type.
void TestUf::queryFailsToOpen_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("table missing") << "DROP TABLE UF;"
                                   << "doesn't exist.";
    QTest::newRow("column missing") << "ALTER TABLE UF DROP COLUMN NOMEST;"
                                    << "Field 'NOMEST' not found.";
    QTest::newRow("column of another type")
        << "ALTER TABLE UF MODIFY UF_Aderiu_FCP INT NULL;"
        << "Type mismatch for field 'UF_Aderiu_FCP', expecting: String actual: Integer.";
}

void TestUf::queryFailsToOpen() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    // The table is left empty, so the change of the flag column to INT has no text to convert.
    UfFixture f(false, fault);
    Dialog d = openDialog();
    QCOMPARE(f.boxes.boxes.size(), 1);
    // Only the end is compared, since the server's text for a missing table also names the
    // database.
    QVERIFY2(f.boxes.boxes.first().text.endsWith(message), qPrintable(f.boxes.boxes.first().text));
    QVERIFY(d->isVisible());
    QVERIFY(!d->myqryUF->isActive());

    // One blank line; the flag cell shows the column's own colour, with no box drawn.
    const int flag = flagColumn(d.get());
    QCOMPARE(d->dbgrdUF->model()->rowCount(), 1);
    const QImage blank = cellImage(d.get(), 0, flag);
    QImage plain(blank.size(), QImage::Format_ARGB32);
    plain.fill(QColor(255, 255, 128));
    // An exact comparison works here because no check box with its gradients is drawn.
    QCOMPARE(blank, plain);

    // A click has nothing to flip: it is refused with the data layer's message, and OK still works.
    f.boxes.clear();
    clickCell(d.get(), 0, flag);
    QCOMPARE(f.boxes.texts(), QStringList{"Cannot perform this operation on a closed dataset."});
    // The log is a table of its own, so it can be read even after UF was dropped.
    QVERIFY(f.writes().isEmpty());
    QTest::mouseClick(d->btnOK, Qt::LeftButton);
    QCOMPARE(d->modalResult(), TfrmPadrao1::ModalResultOK);
}

// QTEST_MAIN creates the QApplication that widgets need. The moc file is included after it because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestUf)
#include "tst_uf.moc"
