// Typing, checking and saving percentages in the main grid, driven key by key on the real grid
// against the real database.
#include "tests/fcp/MainGridDriver.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <mysql.h>

namespace {
// AL has not adhered; every other UF has. Rows 1 and 2 share NCM N1.
const QString kFixture =
    ufRows({{QStringLiteral("AL"), QStringLiteral("N")}}) +
    QStringLiteral("\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES (1, 'Primeiro', 'N1'),"
                   " (2, 'Segundo', 'N1'), (3, 'Terceiro', 'N2'), (4, 'Quarto', '');\n"
                   "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('CE', 'N1', 1.5);");

// Built a second time to run the key table in a maximised window scrolled right, under a window manager.
#ifdef EDITING_MAXIMISED_SCROLLED_RIGHT
constexpr auto kLayout = MainGridDriver::Layout::MaximisedScrolledRight;
#else
constexpr auto kLayout = MainGridDriver::Layout::Opening;
#endif

// The base constructor takes the fixture SQL and start() then opens the window, so a test begins
// with the first listing done and the focus in the grid. The data-driven tests build one of these
// per row, so what one row saves is not carried into the next.
struct Editing : MainGridDriver {
    Editing() : MainGridDriver(kFixture) { start(kLayout); }
};
} // namespace

// SemDigitacao is the state most of these tests turn on: true means nothing is pending in the
// current cell, so leaving it writes nothing; false means the value shown is checked, and saved if
// accepted, when the cell is left.
class TestEditing : public QObject {
    Q_OBJECT
private slots:
    // lostConnectionDuringSaveRetries expects this name as the caption of its message box, so
    // changing one means changing the other.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void keySequences_data();
    void keySequences();
    void keysThatTypeNothing_data();
    void keysThatTypeNothing();
    void staleValueIsNeverWritten();
    void pasteIntoTheEditorIsSaved();
    void storedValueAboveTheLimitCanBeLeft();
    void emptyNcmSavesUnderIt();
    void escapeRestoresTheCellOnly();
    void sameNcmRowsShowTheSave();
    void clickOnAnotherRowSavesTheRowLeft();
    void leavingTheGridChecksFirst();
    void pastedNegativeIsRefused();
    void movedColumnKeepsItsUf();
    void lostConnectionDuringSaveRetries();
    void drawingDecisions();
    void emptyListingDrawsOneLineWithOrdinaryTitles();
    void renderedColours();
};

// A row gives the starting cell and the keys, then what must hold afterwards: the cell reached,
// SemDigitacao, the whole of fcpuf and the texts of the boxes shown. Listing the whole table means
// a write under the wrong UF or NCM fails the row too.
void TestEditing::keySequences_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("endCode");
    QTest::addColumn<QString>("endField");
    QTest::addColumn<bool>("semDigitacao");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("boxes");

    // The one fcpuf row the fixture inserts. The table text is sorted, so expected AC and BA
    // entries go before this one and TO after it.
    const QString kept = QStringLiteral("CE:N1=1.5");
    // 2,00 is the limit itself and is accepted; 2,01 in the next row is the first two-decimal
    // value above it. The cursor lands on AL although AL takes no typing.
    QTest::newRow("2,00 saved, one column right")
        << 1 << "_AC"
        << "2,00{Enter}" << 1 << "_AL" << true << "AC:N1=2;" + kept << "";
    // SemDigitacao stays false after a refusal, which keeps the refused value pending: the next
    // attempt to leave checks it again.
    QTest::newRow("2,01 refused, cursor kept")
        << 1 << "_AC"
        << "2,01{Enter}" << 1 << "_AC" << false << kept << "Valor deve ser até 2,00%";
    // Enter and then Tab both try to leave with 3 in the cell, so the same text is expected twice,
    // joined by the bar.
    QTest::newRow("refusal repeats") << 1 << "_AC"
                                     << "3{Enter}{Tab}" << 1 << "_AC" << false << kept
                                     << "Valor deve ser até 2,00%|Valor deve ser até 2,00%";
    QTest::newRow("0 accepted") << 1 << "_AC"
                                << "0{Enter}" << 1 << "_AL" << true << "AC:N1=0;" + kept << "";
    QTest::newRow("two commas refused") << 1 << "_AC"
                                        << "1,2,3{Enter}" << 1 << "_AC" << false << kept
                                        << "'1,2,3' is not a valid floating point value for field '_AC'";
    // Enter does not move the cursor out of TO, so the cell is not left: nothing is checked or
    // saved and the 1 stays pending. The next row shows Tab saving it.
    QTest::newRow("Enter in TO saves nothing") << 1 << "_TO"
                                               << "1{Enter}" << 1 << "_TO" << false << kept << "";
    QTest::newRow("TO saved when left") << 1 << "_TO"
                                        << "1{Enter}{Tab}" << 1 << "_AC" << true << kept + ";TO:N1=1"
                                        << "";
    // The 5 is swallowed in AL, so Enter goes on to AM with no check, although 5 is above the
    // limit.
    QTest::newRow("non-adhered UF takes nothing") << 1 << "_AL"
                                                  << "5{Enter}" << 1 << "_AM" << true << kept << "";
    QTest::newRow("product column takes nothing") << 1 << "descricao"
                                                  << "12{Enter}" << 1 << "ncm" << true << kept << "";
    // Swallowed characters put nothing in the cell. It was empty and is still empty when Enter
    // leaves it, so no row is added to fcpuf.
    QTest::newRow("letters and minus swallowed") << 1 << "_AC"
                                                 << "a-{Enter}" << 1 << "_AL" << true << kept << "";
    // Were the point merely dropped, 0.2 would become 02, which is 2: within the limit, and so
    // saved without any message.
    QTest::newRow("a point is the decimal comma")
        << 1 << "_AC"
        << "0.2{Enter}" << 1 << "_AL" << true << "AC:N1=0.2;" + kept << "";
    // Dropping the point here would give 01 and store 1 in place of 0.1, again within the limit.
    // Tab goes to AC, so the cursor ends in the cell it started from.
    QTest::newRow("0.1 is not ten times more")
        << 1 << "_AC"
        << "0.1{Tab}" << 1 << "_AC" << true << "AC:N1=0.1;" + kept << "";
    // The message quotes commas because the points were already turned into commas as they were
    // typed.
    QTest::newRow("a second point refused") << 1 << "_AC"
                                            << "1.2.3{Enter}" << 1 << "_AC" << false << kept
                                            << "'1,2,3' is not a valid floating point value for field '_AC'";
    QTest::newRow("point swallowed where nothing is typed")
        << 1 << "_AL"
        << "1.5{Enter}" << 1 << "_AM" << true << kept << "";
    // The 3 is refused once. Esc drops it and sets SemDigitacao again, so the second Enter moves
    // on with no second message.
    QTest::newRow("Esc after a refusal leaves nothing to save")
        << 1 << "_AC"
        << "3{Enter}{Esc}{Enter}" << 1 << "_AL" << true << kept << "Valor deve ser até 2,00%";
    // 1,9 is within the limit, so it would be stored if Esc did not discard it; a value above the
    // limit would not prove that.
    QTest::newRow("Esc then Tab writes nothing") << 1 << "_CE"
                                                 << "1,9{Esc}{Tab}" << 1 << "_AC" << true << kept << "";
    // Tab goes to AC of the same row, not to the next column, which would be CE.
    QTest::newRow("Tab ends in AC") << 1 << "_BA"
                                    << "1,5{Tab}" << 1 << "_AC" << true << "BA:N1=1.5;" + kept << "";
    QTest::newRow("Shift+Tab ends in the description")
        << 1 << "_AC"
        << "1{S-Tab}" << 1 << "descricao" << true << "AC:N1=1;" + kept << "";
    QTest::newRow("Ctrl+Tab stays on the NCM") << 1 << "_AC"
                                               << "1{C-Tab}" << 1 << "ncm" << true << "AC:N1=1;" + kept << "";
    // There is no row above, yet the key still saves and still moves to the NCM column, as Down
    // does on the row below.
    QTest::newRow("Up on the first row") << 1 << "_AC"
                                         << "1{Up}" << 1 << "ncm" << true << "AC:N1=1;" + kept << "";
    QTest::newRow("Down to the next row's NCM")
        << 1 << "_AC"
        << "1,5{Down}" << 2 << "ncm" << true << "AC:N1=1.5;" + kept << "";
    // F2 opens the editor with the whole text selected, so a single Delete empties 1,5. The row
    // stays in fcpuf with NULL; it is not deleted.
    QTest::newRow("F2 and Delete clear the stored value")
        << 1 << "_CE"
        << "{F2}{Del}{Enter}" << 1 << "_DF" << true << "CE:N1=NULL"
        << "";
    QTest::newRow("Backspace clears the stored value") << 1 << "_CE"
                                                       << "{BS}{Enter}" << 1 << "_DF" << true << "CE:N1=NULL"
                                                       << "";
    // Compare the two rows above: clearing a stored value writes NULL, but an empty cell with
    // nothing stored must not gain a NULL row.
    QTest::newRow("an empty cell left empty writes nothing")
        << 1 << "_AC"
        << "{BS}{Enter}" << 1 << "_AL" << true << kept << "";
    // The first Enter saves BA and lands in CE. If its character counted as typing there, the
    // second Enter would check and write CE although nobody had typed in it.
    QTest::newRow("Enter's character arms no save in the cell reached")
        << 1 << "_BA"
        << "1{Enter}{Enter}" << 1 << "_DF" << true << "BA:N1=1;" + kept << "";
    // Product 4 has no NCM and is left out of the full listing, so product 3 is the last row. The
    // column is kept, unlike with Down.
    QTest::newRow("PgDn saves before the move")
        << 1 << "_AC"
        << "1,5{PgDn}" << 3 << "_AC" << true << "AC:N1=1.5;" + kept << "";
    // With Shift the cursor keeps its column, where plain Down goes to the NCM. The value must
    // still be saved under N1 from the row left.
    QTest::newRow("Shift+Down saves under the row left")
        << 1 << "_AC"
        << "1,5{S-Down}" << 2 << "_AC" << true << "AC:N1=1.5;" + kept << "";
    // The cell is not left, so the 1 stays pending in the editor and nothing reaches fcpuf.
    QTest::newRow("Right with the editor open moves the text cursor")
        << 1 << "_AC"
        << "1{Right}" << 1 << "_AC" << false << kept << "";
    // The listing has three rows: two Downs reach product 3 and the third must stay there without
    // appending a row.
    QTest::newRow("Insert adds no row") << 1 << "_AC"
                                        << "{Ins}{Down}{Down}{Down}" << 3 << "ncm" << true << kept << "";
    QTest::newRow("Ctrl+Delete deletes no row") << 1 << "_AC"
                                                << "{C-Del}" << 1 << "_AC" << true << kept << "";
    QTest::newRow("Right with the editor closed leaves the cell")
        << 1 << "_AC"
        << "1{Esc}{Right}" << 1 << "_AL" << true << "" + kept << "";
}

// The row or field reached is compared before the table, so a sequence that went astray is
// reported as a wrong cell first.
void TestEditing::keySequences() {
    QFETCH(int, code);
    QFETCH(QString, field);
    QFETCH(QString, keys);
    QFETCH(int, endCode);
    QFETCH(QString, endField);
    QFETCH(bool, semDigitacao);
    QFETCH(QString, table);
    QFETCH(QString, boxes);
    Editing e;
    QVERIFY(e.go(code, field));
    e.keys(keys);
    QCOMPARE(e.codeAt(e.g->currentRow()), endCode);
    QCOMPARE(e.currentField(), endField);
    QCOMPARE(e.w->SemDigitacao, semDigitacao);
    QCOMPARE(e.table(), table);
    QCOMPARE(e.fx.boxes.texts().join(u'|'), boxes);
}

void TestEditing::keysThatTypeNothing_data() {
    // Keys as X11 delivers them: Delete with "\x7f", Ctrl+letters with control characters.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("editorOpen"); // opened with F2 and the text cursor put first
    QTest::addColumn<bool>("semDigitacao");
    QTest::addColumn<QString>("editorText"); // "-": the editor is closed afterwards
    const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    // Delete arrives with a text, "\x7f", yet must neither open the editor nor clear the cell when
    // the editor is closed.
    QTest::newRow("Delete, editor closed") << int(Qt::Key_Delete) << "\x7f" << none << false << true << "-";
    // Delete is no character, but what it changes in the open editor is typed text.
    QTest::newRow("Delete, editor open") << int(Qt::Key_Delete) << "\x7f" << none << true << false << ",5";
    QTest::newRow("Ctrl+Delete, editor closed")
        << int(Qt::Key_Delete) << "\x7f" << ctrl << false << true << "-";
    QTest::newRow("Ctrl+Delete, editor open")
        << int(Qt::Key_Delete) << "\x7f" << ctrl << true << true << "1,5";
    QTest::newRow("Ctrl+A, editor closed") << int(Qt::Key_A) << "\x01" << ctrl << false << true << "-";
    // Ctrl+H carries the same "\b" text as the Backspace row below, so the key and its modifier,
    // not the text, have to tell them apart.
    QTest::newRow("Ctrl+H is no Backspace") << int(Qt::Key_H) << "\b" << ctrl << false << true << "-";
    QTest::newRow("Ctrl+V, editor closed") << int(Qt::Key_V) << "\x16" << ctrl << false << true << "-";
    QTest::newRow("Ctrl+D, editor open") << int(Qt::Key_D) << "\x04" << ctrl << true << true << "1,5";
    QTest::newRow("Backspace types") << int(Qt::Key_Backspace) << "\b" << none << false << false << "";
    QTest::newRow("keypad point types the comma")
        << int(Qt::Key_Period) << "." << int(Qt::KeypadModifier) << false << false << ",";
    QTest::newRow("keypad comma types the comma")
        << int(Qt::Key_Comma) << "," << int(Qt::KeypadModifier) << false << false << ",";
    // The text cursor is before 1,5, so the comma goes in front. Typing does not test whether the
    // text is a number; that waits until the cell is left.
    QTest::newRow("point with the editor open")
        << int(Qt::Key_Period) << "." << none << true << false << ",1,5";
}

// Starts on a cell holding a value, so a key that wrongly cleared or replaced it would show in the
// editor text or in the table.
void TestEditing::keysThatTypeNothing() {
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(bool, editorOpen);
    QFETCH(bool, semDigitacao);
    QFETCH(QString, editorText);
    Editing e;
    QVERIFY(e.go(1, "_CE")); // holds 1,5
    if (editorOpen)
        e.keys("{F2}{Home}");
    // sendKeyEvent takes the key and its text separately, which allows pairs such as Ctrl+A with
    // "\x01".
    QTest::sendKeyEvent(QTest::Click, e.target(), Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(e.w->SemDigitacao, semDigitacao);
    QCOMPARE(e.g->isEditorOpen() ? e.g->editor()->text() : QStringLiteral("-"), editorText);
    // Rows that typed something stop here. They leave text such as a lone comma pending, and
    // leaving the cell would check or save it.
    if (!semDigitacao)
        return;
    // Nothing was typed: leaving the cell writes nothing.
    e.keys("{Tab}");
    QCOMPARE(e.currentField(), QStringLiteral("_AC"));
    QCOMPARE(e.table(), QStringLiteral("CE:N1=1.5"));
    QVERIFY(e.fx.boxes.texts().isEmpty());
}

// A grid cell may show a value that another session has since replaced. Passing through such a
// cell must not write the old value back, whichever way the cell is left.
void TestEditing::staleValueIsNeverWritten() {
    // Two clerks on one database. Every write to fcpuf is counted by the server itself.
    Editing e;
    // One counter serves inserts and updates alike, so it also reveals a needless write that
    // leaves the table looking the same.
    e.fx.db.exec(QStringLiteral(
        "CREATE TABLE escritas (n INT NOT NULL);\nINSERT INTO escritas VALUES (0);\n"
        "CREATE TRIGGER conta_inclusao AFTER INSERT ON fcpuf FOR EACH ROW UPDATE escritas SET n = n + 1;\n"
        "CREATE TRIGGER conta_alteracao AFTER UPDATE ON fcpuf FOR EACH ROW UPDATE escritas SET n = n + 1;"));
    // Clerk B saves 0,99 in CE of N1; clerk A's grid still shows 1,50 there.
    e.fx.db.exec(QStringLiteral("UPDATE fcpuf SET fcp = 0.99 WHERE uf = 'CE' AND ncm = 'N1';\n"
                                "UPDATE escritas SET n = 0;"));
    // The test depends on this: the grid has not listed again, so the cell shows 1,50 while the
    // table holds 0.99.
    QCOMPARE(e.fx.cellText(e.rowOf(1), "_CE"), QStringLiteral("1,50"));
    // A types in BA and presses Enter, landing in CE, then leaves CE by every way there is.
    QVERIFY(e.go(1, "_BA"));
    // First counted write: BA of N1. The cursor then stands on the outdated CE cell with nothing
    // typed in it.
    e.keys("0,45{Enter}");
    QCOMPARE(e.currentField(), QStringLiteral("_CE"));
    e.keys("{Down}");
    QVERIFY(e.go(1, "_BA"));
    // Enter reaches CE again, Tab leaves it for AC, and Shift+Tab goes on from there.
    e.keys("{Enter}{Tab}{S-Tab}");
    QVERIFY(e.go(1, "_CE"));
    e.click(e.g->viewport(),
            e.g->visualRect(e.g->model()->index(e.rowOf(3), e.g->currentLogicalColumn())).center());
    // Each value typed is one write, and nothing else is written: four in all.
    QVERIFY(e.go(3, "_AC"));
    // Enter moves AC, AL, AM, AP, BA, so the extra Enters only pass over AL and AP. The values 1,
    // 0,5 and 1 go to AC, AM and BA of N2: three writes, four with the 0,45 above.
    e.keys("1{Enter}{Enter}0,5{Enter}{Enter}1{Tab}");
    QCOMPARE(e.table(), QStringLiteral("AC:N2=1;AM:N2=0.5;BA:N1=0.45;BA:N2=1;CE:N1=0.99"));
    QCOMPARE(e.fx.db.rows(QStringLiteral("SELECT n FROM escritas")),
             QList<QStringList>{{QStringLiteral("4")}});
    QVERIFY(e.fx.boxes.texts().isEmpty());
}

void TestEditing::pasteIntoTheEditorIsSaved() {
    // Text pasted into the open editor is what leaving the cell stores, as typed text is.
    Editing e;
    QApplication::clipboard()->setText(QStringLiteral("0,7"));
    QVERIFY(e.go(1, "_CE"));
    e.keys("{F2}");
    e.g->editor()->selectAll();
    e.keys("{S-Ins}{Enter}");
    QCOMPARE(e.currentField(), QStringLiteral("_DF"));
    QCOMPARE(e.table(), QStringLiteral("CE:N1=0.7"));
    // The same through the editor's own paste (its context menu's entry).
    QVERIFY(e.go(1, "_BA"));
    e.keys("{F2}");
    // paste() involves no key press, so the change of the editor's text itself has to mark the
    // cell as typed in. BA was empty, so the text becomes just 0,7.
    e.g->editor()->paste();
    e.keys("{Tab}");
    QCOMPARE(e.table(), QStringLiteral("BA:N1=0.7;CE:N1=0.7"));
}

void TestEditing::storedValueAboveTheLimitCanBeLeft() {
    // 999,999 stored by another program.
    Editing e;
    e.fx.db.exec(QStringLiteral("INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('DF', 'N1', 999.999);"));
    // The row was inserted after the window's first listing, so the grid shows it only once it
    // lists again.
    e.w->Filtra();
    // Passing over it with Enter checks nothing and writes nothing: nobody typed there.
    QVERIFY(e.go(1, "_CE"));
    e.keys("{Enter}{Enter}");
    QCOMPARE(e.currentField(), QStringLiteral("_ES"));
    QVERIFY(e.fx.boxes.texts().isEmpty());
    // A key pressed in it arms the check of the value shown; Esc lets the cell be left.
    QVERIFY(e.go(1, "_DF"));
    // The letter is swallowed and the text stays as it was, but SemDigitacao is cleared. Enter
    // therefore checks the stored 999,999 and refuses it.
    e.keys("a{Enter}");
    QCOMPARE(e.currentField(), QStringLiteral("_DF"));
    QCOMPARE(e.fx.boxes.texts(), QStringList{QStringLiteral("Valor deve ser até 2,00%")});
    // Esc marks the cell as untouched again, so Enter leaves it unchecked and the stored value
    // survives.
    e.keys("{Esc}{Enter}");
    QCOMPARE(e.currentField(), QStringLiteral("_ES"));
    QCOMPARE(e.fx.boxes.texts().size(), 1);
    QCOMPARE(e.table(), QStringLiteral("CE:N1=1.5;DF:N1=999.999"));
}

void TestEditing::emptyNcmSavesUnderIt() {
    // The full listing leaves out products without an NCM; a filter finds them.
    Editing e;
    // Product 4 is the only one with an empty NCM, so it is searched for by its description.
    e.w->edtFiltro->setText(QStringLiteral("Quarto"));
    e.w->Filtra();
    e.go(4, "_AC");
    e.keys("1{Enter}");
    QCOMPARE(e.table(), QStringLiteral("AC:=1;CE:N1=1.5"));
}

// BA is saved before Esc is pressed in CE. If Esc put back the whole row as listed, BA would go
// blank on screen while fcpuf holds 1.
void TestEditing::escapeRestoresTheCellOnly() {
    Editing e;
    e.go(1, "_BA");
    e.keys("1{Enter}"); // BA saved, the cursor in CE
    e.keys("1,9{Esc}");
    QCOMPARE(e.currentField(), QStringLiteral("_CE"));
    QCOMPARE(e.fx.cellText(e.rowOf(1), "_CE"), QStringLiteral("1,50"));
    QCOMPARE(e.fx.cellText(e.rowOf(1), "_BA"), QStringLiteral("1,00"));
    QVERIFY(!e.g->isEditorOpen());
    QCOMPARE(e.table(), QStringLiteral("BA:N1=1;CE:N1=1.5"));
}

// Products 1 and 2 share N1, so one fcpuf row feeds a cell in both grid rows. The save has to
// appear in row 2 at once, and row 3, under N2, must stay empty.
void TestEditing::sameNcmRowsShowTheSave() {
    // A stale cell of another row with the same NCM must not overwrite what was just saved.
    Editing e;
    e.go(1, "_AC");
    e.keys("1,5{Enter}");
    QCOMPARE(e.fx.cellText(e.rowOf(2), "_AC"), QStringLiteral("1,50"));
    QCOMPARE(e.fx.cellText(e.rowOf(3), "_AC"), QString());
    e.go(2, "_BA");
    // Tab goes from BA to AC of row 2 and Enter passes over it. The 1.5 saved from row 1 must
    // still be stored afterwards.
    e.keys("{Tab}{Enter}");
    QCOMPARE(e.table(), QStringLiteral("AC:N1=1.5;CE:N1=1.5"));
}

void TestEditing::clickOnAnotherRowSavesTheRowLeft() {
    Editing e;
    e.go(1, "_AC");
    e.keys("1,5");
    // The target differs from the starting cell in both row and column, so the save must use the
    // cell left, not the one clicked.
    const QRect cell = e.g->visualRect(e.g->model()->index(e.rowOf(3), e.fx.column("_BA")));
    e.click(e.g->viewport(), cell.center());
    QCOMPARE(e.codeAt(e.g->currentRow()), 3);
    QCOMPARE(e.currentField(), QStringLiteral("_BA"));
    QCOMPARE(e.table(), QStringLiteral("AC:N1=1.5;CE:N1=1.5"));
    // A refused value keeps the cursor where it was.
    e.go(3, "_AC");
    e.keys("7");
    const QRect other = e.g->visualRect(e.g->model()->index(e.rowOf(1), e.fx.column("_AC")));
    e.click(e.g->viewport(), other.center());
    QCOMPARE(e.codeAt(e.g->currentRow()), 3);
    QCOMPARE(e.fx.boxes.texts(), QStringList{QStringLiteral("Valor deve ser até 2,00%")});
}

// A button click and closing the window both take the user out of the grid, so both must run the
// cell's check first and be stopped when it refuses.
void TestEditing::leavingTheGridChecksFirst() {
    Editing e;
    e.go(1, "_AC");
    e.keys("3");
    e.w->edtFiltro->setText(QStringLiteral("N2"));
    e.click(e.w->btnFiltra);
    // Refused: Filtrar did not run, the typed value is still there, the focus stays in the grid.
    QCOMPARE(e.fx.boxes.texts(), QStringList{QStringLiteral("Valor deve ser até 2,00%")});
    // Filtering by N2 would leave one record; still having three shows that the button's action
    // did not run.
    QCOMPARE(e.w->myqryFCP->recordCount(), 3);
    // The open editor is a child of the grid, so the focus may be on either of them.
    QVERIFY(e.g->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == e.g);
    // Backspace removes the refused 3, and 2 is exactly the limit, so this time the click saves
    // first and then filters down to product 3.
    e.keys("{BS}2");
    e.click(e.w->btnFiltra);
    QCOMPARE(e.table(), QStringLiteral("AC:N1=2;CE:N1=1.5"));
    QCOMPARE(e.w->myqryFCP->recordCount(), 1);
    // Closing the window runs the same check.
    e.go(3, "_AC");
    e.keys("5");
    // close() returns false when the window refuses to close, which it does here because 5 is
    // above the limit.
    QVERIFY(!e.w->close());
    QVERIFY(e.w->isVisible());
    e.keys("{BS}1");
    QVERIFY(e.w->close());
    QCOMPARE(e.table(), QStringLiteral("AC:N1=2;AC:N2=1;CE:N1=1.5"));
}

// A typed minus is swallowed, so pasting is how a negative text gets into the editor. The sign is
// then caught when the cell is left.
void TestEditing::pastedNegativeIsRefused() {
    Editing e;
    e.go(1, "_AC");
    e.keys("1");
    QApplication::clipboard()->setText(QStringLiteral("-1,5"));
    // Home and Shift+End select the 1 so that the paste replaces it; otherwise the text would
    // become 1-1,5 or -1,51.
    e.keys("{Home}{S-End}{S-Ins}");
    QCOMPARE(e.g->editor()->text(), QStringLiteral("-1,5"));
    e.keys("{Enter}");
    QCOMPARE(e.fx.boxes.texts(), QStringList{QStringLiteral("Valor não pode ser negativo")});
    QCOMPARE(e.table(), QStringLiteral("CE:N1=1.5"));
    // Ctrl+V is a character: swallowed, nothing pasted.
    e.keys("{Home}{S-End}{BS}");
    QTest::keyClick(e.target(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(e.g->editor()->text(), QString());
    // Nothing pasted reaches a cell that takes no typing.
    e.keys("{Esc}");
    e.go(1, "_AL");
    QApplication::clipboard()->setText(QStringLiteral("1,5"));
    // 1,5 would be a valid percentage, so what keeps it out is the UF and not the value.
    e.keys("{F2}{S-Ins}");
    QCOMPARE(e.g->editor()->text(), QString());
    e.keys("{Enter}");
    QCOMPARE(e.fx.cellText(e.rowOf(1), "_AL"), QString());
}

void TestEditing::movedColumnKeepsItsUf() {
    Editing e;
    QHeaderView* h = e.g->horizontalHeader();
    // Moving a section changes the visual position and leaves the logical column alone. The UF
    // must come from the column's field; going by position would save under another UF.
    h->moveSection(h->visualIndex(e.fx.column("_AC")), 5); // AC now stands among the UFs after AM
    e.go(1, "_AC");
    e.keys("1,5{Enter}");
    QCOMPARE(e.table(), QStringLiteral("AC:N1=1.5;CE:N1=1.5"));
    e.go(1, "_AL"); // AL has not adhered, wherever it stands
    e.keys("1{Enter}");
    QCOMPARE(e.table(), QStringLiteral("AC:N1=1.5;CE:N1=1.5"));
}

void TestEditing::lostConnectionDuringSaveRetries() {
    Editing e;
    e.go(1, "_AC");
    e.keys("1,5");
    // Ends the data module's session on the server by its thread id, so the save that follows
    // finds its connection gone.
    e.fx.db.exec(QStringLiteral("KILL %1;").arg(mysql_thread_id(Dm->MyConnection1->handle())));
    e.keys("{Enter}");
    QCOMPARE(e.fx.boxes.boxes.size(), 1);
    QCOMPARE(e.fx.boxes.boxes[0].caption, QStringLiteral("Quorvane"));
    QCOMPARE(e.currentField(), QStringLiteral("_AC"));
    // SemDigitacao has to stay false and the editor keep its text, or the next Enter would move on
    // and lose the 1,5 without a word.
    QVERIFY(!e.w->SemDigitacao);
    QCOMPARE(e.g->editor()->text(), QStringLiteral("1,5"));
    QCOMPARE(e.table(), QStringLiteral("CE:N1=1.5"));
    // Pressing Enter again is the whole recovery: the same value is saved, the cursor moves on and
    // no second box appears.
    e.keys("{Enter}");
    QCOMPARE(e.fx.boxes.boxes.size(), 1);
    QCOMPARE(e.currentField(), QStringLiteral("_AL"));
    QCOMPARE(e.table(), QStringLiteral("AC:N1=1.5;CE:N1=1.5"));
}

// The second argument of cellColor is the current cell and overrides the first, which tells
// whether the UF has adhered. ufOfField accepts only a leading underscore, so AC_Aderiu_FCP is not
// taken for a UF column.
void TestEditing::drawingDecisions() {
    QCOMPARE(TfrmFCP_NCM_UF::cellColor(true, false), QColor(255, 255, 128));
    QCOMPARE(TfrmFCP_NCM_UF::cellColor(false, false), QColor(255, 255, 255));
    QCOMPARE(TfrmFCP_NCM_UF::cellColor(true, true), QColor(166, 202, 240));
    QCOMPARE(TfrmFCP_NCM_UF::cellColor(false, true), QColor(166, 202, 240));
    QCOMPARE(TfrmFCP_NCM_UF::titleColor(true), QColor(0, 255, 0));
    QCOMPARE(TfrmFCP_NCM_UF::titleTextColor(true), QColor(0, 0, 0));
    QCOMPARE(TfrmFCP_NCM_UF::titleColor(false), QColor(255, 0, 0));
    QCOMPARE(TfrmFCP_NCM_UF::titleTextColor(false), QColor(255, 255, 0));
    QCOMPARE(TfrmFCP_NCM_UF::ufOfField("_AC"), QStringLiteral("AC"));
    QCOMPARE(TfrmFCP_NCM_UF::ufOfField("ncm"), QString());
    QCOMPARE(TfrmFCP_NCM_UF::ufOfField("AC_Aderiu_FCP"), QString());
}

void TestEditing::emptyListingDrawsOneLineWithOrdinaryTitles() {
    Editing e;
    const QHeaderView* h = e.g->horizontalHeader();
    // Takes a new picture on every call, because the titles are compared before and after the
    // listing changes. The offset of three pixels keeps the point off the section's edge.
    auto title = [&](const char* field) {
        const QImage shot = e.g->grab().toImage();
        const int logical = e.fx.column(field);
        return QColor(shot.pixel(h->mapTo(e.g, QPoint(h->sectionViewportPosition(logical) + 3, 3))));
    };
    QCOMPARE(title("_AC"), QColor(0, 255, 0));
    e.w->edtFiltro->setText(QStringLiteral("nada assim"));
    e.w->Filtra();
    QCOMPARE(e.w->myqryFCP->recordCount(), 0);
    // With no records the model still has one row, a blank line for the cursor to stand on. Code 0
    // is used below to reach it.
    QCOMPARE(e.g->model()->rowCount(), 1);
    e.go(0, "_AC");
    // Typing, Insert and Down on the blank line must not create a record or raise a message.
    e.keys("1{Ins}{Down}");
    QCOMPARE(e.w->myqryFCP->recordCount(), 0);
    QCOMPARE(e.fx.boxes.texts(), QStringList());
    // No row says that a UF has left FCP: its title looks like the product columns' titles, also
    // after a listing had coloured it.
    QCOMPARE(title("_AC"), title("ncm"));
    QCOMPARE(title("_AL"), title("ncm"));
    // The comparisons above would also pass if the product titles had turned red, so red is ruled
    // out by itself.
    QVERIFY(title("_AC") != QColor(255, 0, 0));
}

void TestEditing::renderedColours() {
    Editing e;
    // Puts the cursor on row 1 so that the row 2 cells read below have their ordinary colours and
    // not that of the current cell.
    e.go(1, "descricao");
    const QImage shot = e.g->grab().toImage();
    // visualRect answers in viewport coordinates, while the picture covers the whole grid with its
    // headers, hence the mapping.
    auto at = [&](int code, const char* field) {
        const QRect r = e.g->visualRect(e.g->model()->index(e.rowOf(code), e.fx.column(field)));
        return QColor(shot.pixel(e.g->viewport()->mapTo(e.g, r.topLeft() + QPoint(3, 3))));
    };
    QCOMPARE(at(2, "_AC"), QColor(255, 255, 128));
    QCOMPARE(at(2, "_AL"), QColor(255, 255, 255));
    const QHeaderView* h = e.g->horizontalHeader();
    auto title = [&](const char* field) {
        const int logical = e.fx.column(field);
        return QColor(shot.pixel(h->mapTo(e.g, QPoint(h->sectionViewportPosition(logical) + 3, 3))));
    };
    QCOMPARE(title("_AC"), QColor(0, 255, 0));
    QCOMPARE(title("_AL"), QColor(255, 0, 0));
    // The same cell was white above, so the change of colour comes from the cursor alone.
    e.go(2, "_AL");
    const QImage current = e.g->grab().toImage();
    const QRect r = e.g->visualRect(e.g->model()->index(e.rowOf(2), e.fx.column("_AL")));
    QCOMPARE(QColor(current.pixel(e.g->viewport()->mapTo(e.g, r.topLeft() + QPoint(3, 3)))),
             QColor(166, 202, 240));
}

QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
