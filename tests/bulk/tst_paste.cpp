// Blocks of cells pasted and copied with the clipboard keys in the main grid: everything checked
// before anything is written, one transaction, the rows of the same NCM showing the new values at
// once; a single value pasted behaves as typing it and leaving the cell.
#include "tests/bulk/BulkDriver.h"

#include "platform/db/Query.h"
#include "platform/widgets/DbGridBlock.h"
#include "ui/fcp/FcpBulkActions.h"
#include "ui/fcp/FcpNcmView.h"

#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace {
// AL has not adhered. Rows 1 and 2 share NCM N1.
const QString kFixture =
    ufRows({{QStringLiteral("AL"), QStringLiteral("N")}}) +
    QStringLiteral("\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES (1, 'Primeiro', 'N1'),"
                   " (2, 'Segundo', 'N1'), (3, 'Terceiro \"3\"', 'N2'), (4, 'Quarto', 'N3');\n"
                   "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('BA', 'N1', 1.5), ('CE', 'N2', 0.25),"
                   " ('AL', 'N1', 2);");

// Every instance is built from kFixture, so each test starts with the same three stored rows. AL
// keeps its stored 2 for N1 although it has not adhered, which is why AL:N1=2 stands untouched in
// the expected tables.
struct Paste : BulkDriver {
    Paste() : BulkDriver(kFixture) {}
    // The key goes to the grid itself, even if an editor is open. A test that wants the editor to
    // receive it sends the key to target() instead.
    void paste(const QString& text, bool shiftInsert = false) {
        QGuiApplication::clipboard()->setText(text);
        if (shiftInsert)
            QTest::keyClick(g, Qt::Key_Insert, Qt::ShiftModifier);
        else
            QTest::keyClick(g, Qt::Key_V, Qt::ControlModifier);
    }
    // The clipboard is emptied before the copy, so text left by an earlier paste can't pass for
    // the result. An empty return therefore means that the copy put no text there.
    QString copied() {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    }
    // Block selection and requestMove take positions as the header shows them, while model indexes
    // take the column from fx.column(). Mixing the two would hit the wrong column as soon as the
    // visual and logical orders differ.
    int visual(const QString& field) const { return g->horizontalHeader()->visualIndex(fx.column(field)); }
};
} // namespace

// Qt Test runs the slots in the order declared and calls each _data slot before the slot of the
// same name, once per row of the table. The tests build their own fixture, so none relies on what
// another stored.
class TestPaste : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void blockWritten_data();
    void blockWritten();
    void refusedBlockWritesNothing_data();
    void refusedBlockWritesNothing();
    void failingWriteWritesNothing();
    void changedElsewhereWritesNothing_data();
    void changedElsewhereWritesNothing();
    void ncmTheServerTakesAsTheSame();
    void singleValueAsTyped_data();
    void singleValueAsTyped();
    void openEditorTakesThePaste();
    void dragFromTheCurrentCell();
    void copy_data();
    void copy();
    void copiedRowPastesOntoAnother();
    void dragChoosesTheBlock();
    void copyLeavesOutColumnsScrolledPast();
};

// The stored table is written as UF:NCM=value, joined by semicolons, with a point for decimals and
// NULL for a row kept without a value. The shown text has two decimals and a comma, and an empty
// cell leaves just its blank: " 1,25" is an empty BA followed by CE.
void TestPaste::blockWritten_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("shiftInsert");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("shown"); // BA and CE of product 1 (the NCM of 2) and of product 3

    // The lines fall on products 2 and 3, so 0,5 and 1 go to N1, and 2 and 0 go to N2. The 0
    // replaces CE's 0.25 as a real value; it does not clear the cell. The final line end must not
    // count as a third, empty line.
    QTest::newRow("two by two from BA, as a spreadsheet copies")
        << 2 << "_BA"
        << "0,5\t1\r\n2\t0\r\n"
        << false << "AL:N1=2;BA:N1=0.5;BA:N2=2;CE:N1=1;CE:N2=0"
        << "0,50 1,00 | 2,00 0,00";
    // The line is an empty cell on BA and 1,25 on CE. Clearing BA leaves its row in fcpuf with
    // NULL instead of deleting it.
    QTest::newRow("Shift+Insert, an empty cell clears the stored value")
        << 2 << "_BA"
        << "\t1,25\n"
        << true << "AL:N1=2;BA:N1=NULL;CE:N1=1.25;CE:N2=0.25"
        << " 1,25 |  0,25";
    // Counting from ncm, five tabs pass ncm, AC, AL, AM and AP, so 0,5 lands on BA and 1 on CE.
    // The empty cell over AL must not clear its stored 2, and those over AC, AM and AP must not
    // create rows.
    QTest::newRow("empty cells on a product column and on AL, which has not adhered, passed over")
        << 2 << "ncm"
        << "\t\t\t\t\t0,5\t1\n\t\t\t\t\t2\t0\n"
        << false << "AL:N1=2;BA:N1=0.5;BA:N2=2;CE:N1=1;CE:N2=0"
        << "0,50 1,00 | 2,00 0,00";
    // Products 1 and 2 share N1, so both lines aim at the same stored percentage. They agree, so
    // it is written once; differing values are refused, as the last row of the refusal table
    // shows.
    QTest::newRow("the same NCM twice with the same value") << 1 << "_CE"
                                                            << "1\n1\n"
                                                            << false << "AL:N1=2;BA:N1=1.5;CE:N1=1;CE:N2=0.25"
                                                            << "1,50 1,00 |  0,25";
}

void TestPaste::blockWritten() {
    QFETCH(int, code);
    QFETCH(QString, field);
    QFETCH(QString, clipboard);
    QFETCH(bool, shiftInsert);
    QFETCH(QString, table);
    QFETCH(QString, shown);
    Paste t;
    QVERIFY(t.go(code, field));
    t.paste(clipboard, shiftInsert);
    // Boxes are compared before the table, so that an unexpected refusal fails with its own text
    // and not just with a table that didn't change.
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    QCOMPARE(t.table(), table);
    auto cells = [&](int c) {
        return t.fx.cellText(t.rowOf(c), QStringLiteral("_BA")) + u' ' +
               t.fx.cellText(t.rowOf(c), QStringLiteral("_CE"));
    };
    // Product 1 is read even when the block began on product 2: its row was not pasted on, yet it
    // must show the new value because it has the same NCM.
    QCOMPARE(cells(1) + QStringLiteral(" | ") + cells(3), shown);
    // The paste leaves the current cell where the block began, whatever the size of the block.
    QCOMPARE(t.codeAt(t.g->currentRow()), code);
    QCOMPARE(t.currentField(), field);
}

// A refusal has a first line with the reason and a second with the place of the offending cell.
// The rows put valid cells next to the bad one, so a paste that wrote as it went would be caught
// by the dump.
void TestPaste::refusedBlockWritesNothing_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("message");

    // %1 takes the UF of the refused cell, or "nenhuma" when the cell falls on no UF column.
    const QString row1 = QStringLiteral("Produto 1 (Primeiro), NCM N1, UF %1. Nada foi gravado.");
    const QString row3 = QStringLiteral("Produto 3 (Terceiro \"3\"), NCM N2, UF %1. Nada foi gravado.");
    // The block starts on product 2, so its second line is product 3 and the x falls on CE. The
    // three valid cells read before it must not be stored.
    QTest::newRow("not a number, second line")
        << 2 << "_BA"
        << "1\t1\n1\tx\n"
        << "'x' is not a valid floating point value for field '_CE'\n" + row3.arg(QStringLiteral("CE"));
    QTest::newRow("a thousands separator")
        << 1 << "_BA"
        << "1.000,5\t1\n"
        << "'1.000,5' is not a valid floating point value for field '_BA'\n" + row1.arg(QStringLiteral("BA"));
    QTest::newRow("above 2,00") << 1 << "_BA"
                                << "1\t2,5\n"
                                << "Valor deve ser até 2,00%\n" + row1.arg(QStringLiteral("CE"));
    QTest::newRow("below 0") << 1 << "_BA"
                             << "-0,1\t1\n"
                             << "Valor não pode ser negativo\n" + row1.arg(QStringLiteral("BA"));
    QTest::newRow("a UF that has not adhered")
        << 1 << "_AC"
        << "1\t1\n"
        << "AL não aderiu ao FCP: suas células não recebem valores.\n" + row1.arg(QStringLiteral("AL"));
    // In the first line only BA has a value, and its empty cell over AL is passed over. In the
    // second line the 1 after the first tab falls on AL, so the refusal names product 2 and not
    // product 1.
    QTest::newRow("a value on AL among passed-over empty cells")
        << 1 << "_AC"
        << "\t\t\t\t1\n\t1\t\t\t1\n"
        << "AL não aderiu ao FCP: suas células não recebem valores.\n" +
               QStringLiteral("Produto 2 (Segundo), NCM N1, UF AL. Nada foi gravado.");
    QTest::newRow("a product column")
        << 1 << "ncm"
        << "1\t1\n"
        << "A coluna NCM não recebe valores colados.\n" + row1.arg(QStringLiteral("nenhuma"));
    // There are only two columns from SP to the end of the grid, so the third cell has no column
    // and the place given is "nenhuma".
    QTest::newRow("past TO") << 1 << "_SP"
                             << "1\t1\t1\n"
                             << "O bloco colado passa da última coluna da grade.\n" +
                                    row1.arg(QStringLiteral("nenhuma"));
    // From product 3 only two rows remain, so the third line of the block has no product. The
    // message therefore gives the line of the block instead of a product, NCM and UF.
    QTest::newRow("past the last row")
        << 3 << "_BA"
        << "1\n1\n1\n"
        << "O bloco colado tem 3 linhas e passa da última linha da lista, a partir da "
           "linha 3 do bloco.\nNada foi gravado.";
    // The first line is accepted as the value of N1; the clash is found at the second, so product
    // 2 is the one named.
    QTest::newRow("the same NCM with two values")
        << 1 << "_BA"
        << "1\n2\n"
        << "O NCM N1 recebe dois valores diferentes em BA no bloco.\n" +
               QStringLiteral("Produto 2 (Segundo), NCM N1, UF BA. Nada foi gravado.");
}

void TestPaste::refusedBlockWritesNothing() {
    QFETCH(int, code);
    QFETCH(QString, field);
    QFETCH(QString, clipboard);
    QFETCH(QString, message);
    Paste t;
    // The dump is taken before the paste and compared whole afterwards, so a stray row or a
    // cleared value fails the test as well as a changed percentage.
    const QString dump = t.dump();
    QVERIFY(t.go(code, field));
    t.paste(clipboard);
    QCOMPARE(t.fx.boxes.texts(), QStringList{message});
    QCOMPARE(t.fx.boxes.boxes.first().kind, RecordingMessageBoxes::Box::Refusal);
    QCOMPARE(t.dump(), dump);
    // The grid too must still show the old values: both cells hold stored percentages, and several
    // of the blocks aim at one of them.
    QCOMPARE(t.fx.cellText(t.rowOf(1), QStringLiteral("_BA")), QStringLiteral("1,50"));
    QCOMPARE(t.fx.cellText(t.rowOf(3), QStringLiteral("_CE")), QStringLiteral("0,25"));
}

void TestPaste::failingWriteWritesNothing() {
    Paste t;
    // All the values pasted here are valid, so the paste passes its own checks and fails only at
    // the server, when the row for N3 is inserted. Whatever was accepted for N1 and N2 has to be
    // undone with it.
    t.fx.db.exec(
        QStringLiteral("CREATE TRIGGER falha BEFORE INSERT ON fcpuf FOR EACH ROW IF NEW.ncm = 'N3' THEN "
                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'recusado'; END IF;"));
    // Taken after the trigger is created, so the comparison covers the paste alone.
    const QString dump = t.dump();
    QVERIFY(t.go(1, QStringLiteral("_BA")));
    t.paste(QStringLiteral("1\t1\n1\t1\n1\t1\n1\t1\n"));
    QCOMPARE(t.fx.boxes.texts(), QStringList{QStringLiteral("recusado.\nNenhum percentual foi gravado.")});
    QCOMPARE(t.dump(), dump);
    // The grid shows what is stored, not what failed to be.
    QCOMPARE(t.fx.cellText(t.rowOf(2), QStringLiteral("_BA")), QStringLiteral("1,50"));
}

void TestPaste::changedElsewhereWritesNothing_data() {
    // Another clerk's connection saves after this window's listing was read, before the paste.
    QTest::addColumn<bool>("ncmView");
    QTest::addColumn<int>("gridRow"); // where the block is pasted, from BA
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<QString>("box"); // empty: the paste is written
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("shown"); // BA and CE of products 1, 2 and 3, in the product view

    // The message writes values without padding, 0,25 or 1,5, and "vazio" where the grid showed no
    // value, while the cells themselves always have two decimals. The line between head and tail
    // also changes from singular to plural with the count.
    const QString head = QStringLiteral("Desde a leitura da lista, ");
    const QString tail =
        QStringLiteral("\nNenhum percentual foi gravado.\nA grade mostra agora os valores atuais.");
    // Grid rows count from 0, so row 1 is product 2 and the block covers N1 and N2. Only CE of N2
    // changed elsewhere, yet the other three cells are held back too. After the refusal the grid
    // shows the 0,75 that was read anew.
    QTest::newRow("a pasted cell changed") << false << 1 << "0,5\t1\n2\t0\n"
                                           << "UPDATE fcpuf SET fcp = 0.75 WHERE uf = 'CE' AND ncm = 'N2'"
                                           << head +
                                                  "1 percentual que seria gravado mudou no banco:\nNCM N2 em "
                                                  "CE: a grade mostrava 0,25, agora é 0,75" +
                                                  tail
                                           << "AL:N1=2;BA:N1=1.5;CE:N2=0.75"
                                           << "1,50 /1,50 / 0,75";
    // A cell shown empty counts as changed once another connection has inserted its row, so both
    // the update and the insert are named.
    QTest::newRow("two changed, one of them a row saved where the grid showed none")
        << false << 1 << "0,5\t1\n2\t0\n"
        << "UPDATE fcpuf SET fcp = 0.5 WHERE uf = 'BA' AND ncm = 'N1'; "
           "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('BA', 'N2', 1)"
        << head +
               "2 percentuais que seriam gravados mudaram no banco:\n"
               "NCM N1 em BA: a grade mostrava 1,5, agora é 0,5\n"
               "NCM N2 em BA: a grade mostrava vazio, agora é 1" +
               tail
        << "AL:N1=2;BA:N1=0.5;BA:N2=1;CE:N2=0.25"
        << "0,50 /0,50 /1,00 0,25";
    // In this view the two lines fall on N1 and N2, not on products 1 and 2. The final check is
    // made in the product view, where products 1 and 2 must both show the 0,50 of N1.
    QTest::newRow("one row per NCM: the NCM's row is what was shown")
        << true << 0 << "1\n1\n"
        << "UPDATE fcpuf SET fcp = 0.5 WHERE uf = 'BA' AND ncm = 'N1'"
        << head +
               "1 percentual que seria gravado mudou no banco:\nNCM N1 em BA: a grade mostrava 1,5, agora é "
               "0,5" +
               tail
        << "AL:N1=2;BA:N1=0.5;CE:N2=0.25"
        << "0,50 /0,50 / 0,25";
    // The paste covers BA of N1 and N2 only. The changes made elsewhere are to CE and to N3, so
    // they neither stop the paste nor get overwritten by it.
    QTest::newRow("cells not pasted changed: the paste is written")
        << false << 1 << "0,5\n2\n"
        << "UPDATE fcpuf SET fcp = 0.75 WHERE uf = 'CE' AND ncm = 'N2'; "
           "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('BA', 'N3', 1), ('CE', 'N1', 1)"
        << ""
        << "AL:N1=2;BA:N1=0.5;BA:N2=2;BA:N3=1;CE:N1=1;CE:N2=0.75"
        << "0,50 /0,50 /2,00 0,25"; // CE as this listing read it: only what the paste wrote is shown anew
}

void TestPaste::changedElsewhereWritesNothing() {
    QFETCH(bool, ncmView);
    QFETCH(int, gridRow);
    QFETCH(QString, clipboard);
    QFETCH(QString, elsewhere);
    QFETCH(QString, box);
    QFETCH(QString, table);
    QFETCH(QString, shown);
    Paste t;
    if (ncmView)
        t.w->ncmView()->setOn(true);
    t.g->setFocus();
    // The place is given by grid row and not by product, because the same row number means a
    // different line once there is one row per NCM.
    QVERIFY(t.g->requestMove(gridRow, t.visual(QStringLiteral("_BA"))));
    t.w->SemDigitacao = true;
    // The product is remembered before the paste, so that the place can be checked by product
    // afterwards even if the listing was read again.
    const int code = t.codeAt(t.g->queryRow(gridRow));
    // These statements go straight to the database, so the window still holds the old listing when
    // the paste comes. A statement in the table must not contain a semicolon and blank inside it,
    // since that is where the text is split.
    for (const QString& sql : elsewhere.split(QStringLiteral("; ")))
        t.fx.db.exec(sql + u';');
    t.paste(clipboard);
    // With no box shown the join gives an empty text, which is how the table marks a paste that is
    // written.
    QCOMPARE(t.fx.boxes.texts().join(u'|'), box);
    QCOMPARE(t.table(), table);
    // The place is kept: same view, product and column.
    QCOMPARE(t.w->ncmView()->isOn(), ncmView);
    QCOMPARE(t.codeAt(t.g->queryRow(t.g->currentRow())), code);
    QCOMPARE(t.currentField(), QStringLiteral("_BA"));
    // The product view has to be back before the cells are read, since the expected text lists
    // products 1, 2 and 3 separately.
    if (ncmView)
        t.w->ncmView()->setOn(false);
    QStringList cells;
    for (int c = 1; c <= 3; ++c)
        cells.append(t.fx.cellText(t.rowOf(c), QStringLiteral("_BA")) + u' ' +
                     t.fx.cellText(t.rowOf(c), QStringLiteral("_CE")));
    QCOMPARE(cells.join(u'/'), shown);
}

void TestPaste::ncmTheServerTakesAsTheSame() {
    // fcpuf keeps "àbc", the product carries "ÁBC": the server takes them for one NCM, and so does
    // the check of what the grid showed.
    BulkDriver t(
        ufRows({}) +
        QStringLiteral("\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES (1, 'Agenda', 'ÁBC');\n"
                       "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('BA', 'àbc', 1);"));
    QCOMPARE(t.fx.cellText(t.rowOf(1), QStringLiteral("_BA")), QStringLiteral("1,00"));
    QVERIFY(t.go(1, QStringLiteral("_BA")));
    QGuiApplication::clipboard()->setText(QStringLiteral("0,5\t1\n"));
    QTest::keyClick(t.g, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    // BA already had a row, so its value changed under the stored spelling. CE had none, so its
    // row was inserted with the product's spelling. A check by exact text would have added a
    // second BA row or reported a false change.
    QCOMPARE(t.table(), QStringLiteral("BA:àbc=0.5;CE:ÁBC=1"));
    // Changed elsewhere: named, nothing written.
    t.fx.db.exec(QStringLiteral("UPDATE fcpuf SET fcp = 0.25 WHERE uf = 'BA';"));
    // The clipboard still holds the first block. The box must say that the grid showed 0,5 and not
    // 1: after a successful paste, the values it wrote become the ones the next check compares
    // with.
    QVERIFY(t.go(1, QStringLiteral("_BA")));
    QTest::keyClick(t.g, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(t.fx.boxes.texts(),
             QStringList{
                 QStringLiteral("Desde a leitura da lista, 1 percentual que seria gravado mudou no banco:\n"
                                "NCM ÁBC em BA: a grade mostrava 0,5, agora é 0,25\n"
                                "Nenhum percentual foi gravado.\nA grade mostra agora os valores atuais.")});
    QCOMPARE(t.table(), QStringLiteral("BA:àbc=0.25;CE:ÁBC=1"));
    QCOMPARE(t.fx.cellText(t.rowOf(1), QStringLiteral("_BA")), QStringLiteral("0,25"));
}

// A single value follows the rules of typing: its refusals carry only the reason, without the line
// of product, NCM and UF that a block adds. On a column that takes no values nothing happens and
// no box is shown, where a block would be refused.
void TestPaste::singleValueAsTyped_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QString>("shown");
    const QString kept = QStringLiteral("AL:N1=2;BA:N1=1.5;CE:N2=0.25");
    // The line end after the value must not turn it into a block of one cell or two lines.
    QTest::newRow("saved, and the row of the same NCM shows it") << "_CE"
                                                                 << "1,75\r\n"
                                                                 << "AL:N1=2;BA:N1=1.5;CE:N1=1.75;CE:N2=0.25"
                                                                 << ""
                                                                 << "1,75";
    QTest::newRow("above 2,00 refused") << "_CE"
                                        << "2,01" << kept << "Valor deve ser até 2,00%"
                                        << "";
    QTest::newRow("not a number") << "_CE"
                                  << "abc" << kept
                                  << "'abc' is not a valid floating point value for field '_CE'"
                                  << "";
    QTest::newRow("a UF that has not adhered takes nothing") << "_AL"
                                                             << "1" << kept << ""
                                                             << "";
    QTest::newRow("a product column takes nothing") << "descricao"
                                                    << "1" << kept << ""
                                                    << "";
}

void TestPaste::singleValueAsTyped() {
    QFETCH(QString, field);
    QFETCH(QString, clipboard);
    QFETCH(QString, table);
    QFETCH(QString, boxes);
    QFETCH(QString, shown);
    Paste t;
    QVERIFY(t.go(1, field));
    t.paste(clipboard);
    QCOMPARE(t.table(), table);
    QCOMPARE(t.fx.boxes.texts().join(u'|'), boxes);
    // Only the _CE rows give a meaningful shown text. For the other fields it is left empty and
    // not compared: descricao, for one, would show the product's description.
    if (field == QLatin1String("_CE"))
        QCOMPARE(t.fx.cellText(t.rowOf(2), field), shown);
    QCOMPARE(t.currentField(), field);
}

void TestPaste::openEditorTakesThePaste() {
    // A click on the current cell opens its editor: with nothing typed in it, a block pastes as a
    // block, by either key.
    for (bool shiftInsert : {false, true}) {
        // Each key gets a fresh window and database, or the second pass would find the values
        // already stored by the first.
        Paste t;
        QVERIFY(t.go(3, QStringLiteral("_BA")));
        const QPoint cell =
            t.g->visualRect(t.g->model()->index(t.rowOf(3), t.fx.column(QStringLiteral("_BA")))).center();
        // The cell must already be current when clicked, since it is the click on the current cell
        // that opens the editor; go() above sees to that.
        QTest::mouseClick(t.g->viewport(), Qt::LeftButton, {}, cell);
        QVERIFY(t.g->isEditorOpen());
        QGuiApplication::clipboard()->setText(QStringLiteral("1\t2\n"));
        if (shiftInsert)
            QTest::keyClick(t.target(), Qt::Key_Insert, Qt::ShiftModifier);
        else
            QTest::keyClick(t.target(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(t.table(), QStringLiteral("AL:N1=2;BA:N1=1.5;BA:N2=1;CE:N2=2"));
        QCOMPARE(t.fx.boxes.texts(), QStringList());
    }
    // Once something is typed in the editor, the paste is the editor's own, and writes nothing.
    Paste t;
    QVERIFY(t.go(3, QStringLiteral("_BA")));
    t.keys(QStringLiteral("0"));
    QGuiApplication::clipboard()->setText(QStringLiteral("1\t2\n"));
    QTest::keyClick(t.target(), Qt::Key_Insert, Qt::ShiftModifier);
    // The typed 0 is followed by the 1 from the clipboard. Only the start is checked, leaving open
    // what the editor makes of the tab and the 2. Nothing is stored because the cell has not been
    // left.
    QVERIFY(t.g->editor()->text().startsWith(QStringLiteral("01")));
    QCOMPARE(t.table(), QStringLiteral("AL:N1=2;BA:N1=1.5;CE:N2=0.25"));
}

void TestPaste::dragFromTheCurrentCell() {
    // The press on the current cell opens its editor; dragging on chooses cells, and the context
    // menu's key keeps them.
    Paste t;
    QVERIFY(t.go(1, QStringLiteral("_BA")));
    QWidget* vp = t.g->viewport();
    auto centre = [&](int code, const QString& field) {
        return t.g->visualRect(t.g->model()->index(t.rowOf(code), t.fx.column(field))).center();
    };
    QTest::mousePress(vp, Qt::LeftButton, {}, centre(1, QStringLiteral("_BA")));
    QVERIFY(t.g->isEditorOpen());
    QTest::mouseMove(vp, centre(2, QStringLiteral("_CE")));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, centre(2, QStringLiteral("_CE")));
    // The drag must close the editor that the press opened; otherwise the keys that follow would
    // go to the editor and not to the block.
    QVERIFY(!t.g->isEditorOpen());
    QVERIFY(t.bulk()->block()->isActive());
    QTest::keyClick(t.g, Qt::Key_Menu);
    QVERIFY(t.bulk()->block()->isActive());
    // Each line has BA and CE, and CE is empty for N1, so it ends in a tab before the line end.
    QCOMPARE(t.copied(), QStringLiteral("1,5\t\n1,5\t\n"));
}

void TestPaste::copy_data() {
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("text");
    // A single cell is copied without a line end, while every line of a block has one. The text is
    // 1,5 and not the 1,50 on display.
    QTest::newRow("one cell, decimal comma, no line end") << 1 << 1 << "_BA"
                                                          << "_BA"
                                                          << "1,5";
    QTest::newRow("one empty cell") << 1 << 1 << "_CE"
                                    << "_CE"
                                    << "";
    // From AL to BA there are four columns, hence three tabs per line. AL has a 2 stored for N1,
    // but it is copied as empty because the UF has not adhered.
    QTest::newRow("a block over a UF that has not adhered") << 1 << 3 << "_AL"
                                                            << "_BA"
                                                            << "\t\t\t1,5\n\t\t\t1,5\n\t\t\t\n";
    // The description with quotes is wrapped in quotes and its own are doubled, as spreadsheets
    // expect; Segundo needs none and stays bare.
    QTest::newRow("product columns, a quoted description")
        << 2 << 3 << "codigoproduto"
        << "ncm"
        << "2\tSegundo\tN1\n3\t\"Terceiro \"\"3\"\"\"\tN2\n";
}

void TestPaste::copy() {
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QString, text);
    Paste t;
    QVERIFY(t.go(top, left));
    // For a single cell no block is chosen, so the copy has to fall back on the current cell.
    if (top != bottom || left != right)
        t.bulk()->block()->select(t.rowOf(top), t.visual(left), t.rowOf(bottom), t.visual(right));
    QCOMPARE(t.copied(), text);
    // Copying changes nothing, and the block stays for another copy.
    QCOMPARE(t.table(), QStringLiteral("AL:N1=2;BA:N1=1.5;CE:N2=0.25"));
    QCOMPARE(t.bulk()->block()->isActive(), top != bottom || left != right);
}

void TestPaste::copiedRowPastesOntoAnother() {
    // The grid's own copy of a row from AC to CE holds AL, which has not adhered, as an empty cell:
    // it pastes onto another row, written where the UFs have adhered and nowhere else.
    Paste t;
    QVERIFY(t.go(1, QStringLiteral("_AC")));
    t.bulk()->block()->select(t.rowOf(1), t.visual(QStringLiteral("_AC")), t.rowOf(1),
                              t.visual(QStringLiteral("_CE")));
    QCOMPARE(t.copied(), QStringLiteral("\t\t\t\t1,5\t\n"));
    QVERIFY(t.go(4, QStringLiteral("_AC")));
    t.paste(QGuiApplication::clipboard()->text());
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    // Only BA of N3 is new. The empty cells of the copied row store nothing on product 4, not even
    // rows with NULL, and AL is passed over without a refusal.
    QCOMPARE(t.table(), QStringLiteral("AL:N1=2;BA:N1=1.5;BA:N3=1.5;CE:N2=0.25"));
    QCOMPARE(t.fx.cellText(t.rowOf(4), QStringLiteral("_BA")), QStringLiteral("1,50"));
    QCOMPARE(t.fx.cellText(t.rowOf(4), QStringLiteral("_AL")), QString());
}

void TestPaste::dragChoosesTheBlock() {
    Paste t;
    // The current cell is put on product 4, so the press below falls on another cell: no editor is
    // involved, and the press has to move the current cell itself.
    QVERIFY(t.go(4, QStringLiteral("_BA")));
    QWidget* vp = t.g->viewport();
    auto centre = [&](int code, const QString& field) {
        return t.g->visualRect(t.g->model()->index(t.rowOf(code), t.fx.column(field))).center();
    };
    QTest::mousePress(vp, Qt::LeftButton, {}, centre(1, QStringLiteral("_BA")));
    QTest::mouseMove(vp, centre(2, QStringLiteral("_CE")));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, centre(2, QStringLiteral("_CE")));
    QVERIFY(t.bulk()->block()->isActive());
    // The current cell stays where the drag began, not where it was released.
    QCOMPARE(t.codeAt(t.g->currentRow()), 1);
    QCOMPARE(t.copied(), QStringLiteral("1,5\t\n1,5\t\n"));
    // Any other key drops the block: the next copy is the current cell's.
    QTest::keyClick(t.g, Qt::Key_Right);
    QVERIFY(!t.bulk()->block()->isActive());
    // The Right key moved from BA to CE of product 1, which is empty, so the copy is empty too and
    // no longer the two lines of the block.
    QCOMPARE(t.copied(), QString());
}

void TestPaste::copyLeavesOutColumnsScrolledPast() {
    Paste t;
    // Scrolled five columns right: AC to BA are out of view, past the kept product columns.
    t.g->horizontalScrollBar()->setValue(5);
    // Checks the premise of the test: the scrolled-past columns are hidden sections of the header,
    // not merely drawn outside the viewport.
    QVERIFY(t.g->horizontalHeader()->isSectionHidden(t.fx.column(QStringLiteral("_BA"))));
    QVERIFY(t.go(1, QStringLiteral("ncm")));
    t.bulk()->block()->select(t.rowOf(1), t.visual(QStringLiteral("ncm")), t.rowOf(3),
                              t.visual(QStringLiteral("_CE")));
    // The block spans ncm to CE, but AC to BA are hidden, so only two cells per line are copied.
    // Product 3 gives its NCM and CE's 0,25, with no tabs for the five columns left out.
    QCOMPARE(t.copied(), QStringLiteral("N1\t\nN1\t\nN2\t0,25\n"));
    // The export still takes every column.
    t.prompts.fileAnswer = QDir(t.dir.path()).filePath(QStringLiteral("lista.csv"));
    QVERIFY(t.trigger(QStringLiteral("ncm"), "actExportar"));
    QVERIFY(t.readFile(t.prompts.fileAnswer).contains(";NCM;AC;AL;AM;AP;BA;CE;"));
}

// QTEST_MAIN supplies main() with the application object that widgets need. The .moc include after
// it is required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestPaste)
#include "tst_paste.moc"
