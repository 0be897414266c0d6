// Bad input in every place it can come from: the filter box, a paste into a cell, and a database
// that is not as the program expects. Nothing may change in the database but what the user saved,
// and every error is the server's or the data layer's own.
#include "tests/reliability/GridDriver.h"

#include "platform/db/NumberText.h"
#include "platform/widgets/MessageBoxes.h"
#include "tests/support/ReferenceListing.h"

#include <QClipboard>
#include <QToolButton>

using namespace reliability;

namespace {
// Each row answers one filter or paste case. Products 1 and 2 share ncm N1, so one saved
// percentage shows on both their rows. Product 0 would turn up for letters if the filter were
// compared as a number, since MySQL reads such text as 0. No fcpuf row exists for AC/N1, the cell
// the paste test writes. The four backslashes are two in the SQL and one in the stored text.
const QString kProducts = QStringLiteral(
    "INSERT INTO produto (codigoproduto, descricao, ncm) VALUES (1, 'Primeiro', 'N1'), (2, 'Segundo', 'N1'),"
    " (3, 'Terceiro', 'N2'), (15, '100% algodão', '33333333'), (16, '100 gramas', '33333334'),"
    " (17, 'a_b produto', '44444444'), (18, 'axb produto', '44444445'), (19, 'O''Brien caneta', '55555555'),"
    " (20, 'C:\\\\temp', '55555556'), (21, 'Ação 😀 ótima', '66666666'), (22, '   com brancos', '77777777'),"
    " (23, '\\\\'' or ''1''=''1', '88888888'), (24, 'aspas \"duplas\"', '88888889'), (0, 'Produto zero', "
    "'11111111');\n"
    "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('CE', 'N1', 1.5), ('AC', '33333333', 0.5), ('BA', '66666666', "
    "2);\n");

// The write log comes last, after the fcpuf inserts: the tests expect writes() to hold just what
// the program wrote, not the three rows loaded here.
QString fixture() {
    return ufRows({{QStringLiteral("AL"), QStringLiteral("N")}}) + u'\n' + kProducts + kFcpufWriteLog;
}

// The reference statement with the window's own fields, on a connection of its own.
QStringList referenceRows(const TestDatabase& db, const Query& window, const QString& filter) {
    // A separate connection keeps the reference independent of the state of the window's own
    // query.
    Connection c;
    c.setSettings(db.settings());
    Query q(&c);
    // The same names, types and sizes as the window's fields, so that both listings are read alike
    // and a difference comes from the rows.
    for (const Field* f : window.fields())
        q.addField(f->fieldName(), f->type(), f->size());
    // The statement has two forms, and only the one for a non-empty filter gets the "codigo"
    // parameter. A filter of blanks is not empty and is bound as it stands.
    q.setSql(referenceListingSql(filter.isEmpty()));
    if (!filter.isEmpty())
        q.setParam(QStringLiteral("codigo"), filter);
    q.open();
    return listingRows(q);
}
} // namespace

// Every test function builds its own GridDriver from fixture(), so no data row depends on what an
// earlier one left behind.
class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    // brokenDatabase compares the caption of the error box with this name.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void filterTexts_data();
    void filterTexts();
    void pastedTexts_data();
    void pastedTexts();
    void brokenDatabase_data();
    void brokenDatabase();
    void tableGoneWhileSaving();
};

void TestBadInput::filterTexts_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("rows"); // how many rows the listing's rules give
    QTest::newRow("10 000 letters") << QString(10000, u'x') << 0;
    QTest::newRow("10 000 digits") << QString(10000, u'1') << 0;
    // Blanks are not trimmed away: they find product 22, whose description starts with three of
    // them. Trimmed to nothing, the filter would list all 14 products.
    QTest::newRow("only blanks") << QStringLiteral("   ") << 1;
    QTest::newRow("accents and emoji") << QStringLiteral("Ação 😀") << 1;
    // Product 21 has the emoji, but not at its start, so nothing is found.
    QTest::newRow("emoji alone") << QStringLiteral("😀") << 0;
    QTest::newRow("single quote") << QStringLiteral("O'Brien") << 1;
    QTest::newRow("double quotes") << QStringLiteral("aspas \"") << 1;
    QTest::newRow("backslash") << QStringLiteral("C:\\") << 1;
    QTest::newRow("backslash and quote") << QStringLiteral("\\'") << 1;
    // The percent sign works as a wildcard: "100%" finds both "100% algodão" and "100 gramas".
    QTest::newRow("percent") << QStringLiteral("100%") << 2;
    // The underscore stands for any one character, so "axb produto" is found along with "a_b
    // produto".
    QTest::newRow("underscore") << QStringLiteral("a_b") << 2;
    // The wildcard alone matches all 14 products of the fixture.
    QTest::newRow("lone percent") << QStringLiteral("%") << 14;
    // Product 23 contains this very text after its leading backslash. Zero rows shows both that
    // the quotes do not end the SQL string and that a match must begin at the start.
    QTest::newRow("or 1=1") << QStringLiteral("' or '1'='1") << 0;
    QTest::newRow("drop table") << QStringLiteral("'; drop table produto; --") << 0;
    // MySQL reads text beginning with "1 " as the number 1, so a numeric comparison with the code
    // would wrongly find product 1.
    QTest::newRow("comment and union") << QStringLiteral("1 union select * from fcpuf -- ") << 0;
    // A text cut at the NUL would become "Pri" and find "Primeiro"; so would one with the NUL
    // dropped.
    QTest::newRow("a NUL inside") << QStringLiteral("Pri") + QChar(0) + QStringLiteral("meiro") << 0;
}

void TestBadInput::filterTexts() {
    QFETCH(QString, filter);
    QFETCH(int, rows);
    GridDriver d(fixture(), false);
    const QString before = d.fx.db.dumpTables();
    const QStringList writesBefore = d.writes();
    d.w->edtFiltro->setText(filter);
    // The box must hold the whole text, the 10 000 characters and the NUL included, or the case
    // would test a different filter.
    QCOMPARE(d.w->edtFiltro->text(), filter);
    QTest::mouseClick(d.w->btnFiltra, Qt::LeftButton);
    QVERIFY2(d.fx.boxes.boxes.isEmpty(), qPrintable(d.fx.boxes.texts().join(u'\n')));
    QCOMPARE(d.w->myqryFCP->recordCount(), rows);
    // The count alone could be right with the wrong rows, so the contents are compared with the
    // reference statement too.
    QCOMPARE(listingRows(*d.w->myqryFCP), referenceRows(d.fx.db, *d.w->myqryFCP, filter));
    QCOMPARE(d.fx.db.dumpTables(), before);
    QCOMPARE(d.writes(), writesBefore);
    // A filter run as SQL could remove a table; the number of tables in the schema must stay the
    // same.
    QCOMPARE(d.fx.db.scalar(
                 QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = ?"),
                 {d.fx.db.name()}),
             QStringLiteral("5"));
}

void TestBadInput::pastedTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored"); // fcpuf.fcp of AC/N1 afterwards; empty: no row
    QTest::addColumn<QString>("box");    // the one box shown; empty: none
    QTest::addColumn<QString>("shown");  // what the cell shows once saved
    const QString check = QStringLiteral("Valor deve ser até 2,00%");
    // The expected text comes from the program's own message function, so these rows check which
    // message appears, not its wording.
    auto invalid = [](const QString& t) { return NumberText::invalidFloatMessage(t, QStringLiteral("_AC")); };
    const QString longDigits(10000, u'1');
    const QString longZeros = QString(10000, u'0') + QStringLiteral(",5");
    // The message quotes the text: its box shows only the beginning, cut with "…".
    QTest::newRow("10 000 digits") << longDigits << "" << MessageBoxes::fitted(invalid(longDigits)) << "";
    // Length alone is no reason to refuse: the value is 0.5, within the limit.
    QTest::newRow("10 000 zeros before ,5") << longZeros << "0.5"
                                            << ""
                                            << "0,50";
    QTest::newRow("blanks around 1,5") << " 1,5 "
                                       << "1.5"
                                       << ""
                                       << "1,50";
    QTest::newRow("exponent over the limit") << "1e3"
                                             << "" << invalid("1e3") << "";
    // 0.001 would be within the limit, so it is the notation that is refused, not the size.
    QTest::newRow("exponent under the limit") << "1e-3"
                                              << "" << invalid("1e-3") << "";
    // NaN compares false with any limit, so a range check alone could let it through.
    QTest::newRow("NaN") << "NaN"
                         << "" << invalid("NaN") << "";
    QTest::newRow("inf") << "inf"
                         << "" << invalid("inf") << "";
    QTest::newRow("-inf") << "-inf"
                          << "" << invalid("-inf") << "";
    QTest::newRow("overflowing exponent") << "1e400"
                                          << "" << invalid("1e400") << "";
    // As a double this would underflow to 0, an acceptable value, yet the text is still refused.
    QTest::newRow("underflowing exponent") << "1e-400"
                                           << "" << invalid("1e-400") << "";
    QTest::newRow("point as decimal separator") << "1.5"
                                                << "1.5"
                                                << ""
                                                << "1,50";
    QTest::newRow("two points") << "1.2.3"
                                << "" << invalid("1.2.3") << "";
    // One separator, point or comma, is read as the decimal one; a point and a comma together are
    // refused.
    QTest::newRow("thousands separator") << "1.000,5"
                                         << "" << invalid("1.000,5") << "";
    QTest::newRow("hexadecimal") << "0x1"
                                 << "" << invalid("0x1") << "";
    QTest::newRow("negative") << "-1,5"
                              << "" << QStringLiteral("Valor não pode ser negativo") << "";
    // Minus zero is not below zero, so it passes the negative check, and it is stored without its
    // sign.
    QTest::newRow("minus zero") << "-0"
                                << "0"
                                << ""
                                << "0,00";
    // The full value is stored while the cell rounds to two decimals, hence "0,00" for a value
    // that is not zero.
    QTest::newRow("tiny") << "0,0000001"
                          << "0.0000001"
                          << ""
                          << "0,00";
    // Rounded to two decimals this would be 2,00 and pass; the limit is checked on the unrounded
    // value.
    QTest::newRow("just over the limit") << "2,00000001"
                                         << "" << check << "";
    QTest::newRow("the limit with a plus") << "+2"
                                           << "2"
                                           << ""
                                           << "2,00";
    QTest::newRow("SQL fragment") << "1; drop table fcpuf"
                                  << "" << invalid("1; drop table fcpuf") << "";
}

void TestBadInput::pastedTexts() {
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QFETCH(QString, box);
    QFETCH(QString, shown);
    GridDriver d(fixture(), false);
    const QString before = d.fx.db.dumpTables();
    QVERIFY(d.go(1, "_AC"));
    // Typing opens the cell's editor. Home and Shift+End then select the typed 1, so that
    // Shift+Insert replaces it instead of pasting beside it.
    d.keys("1");
    QApplication::clipboard()->setText(text);
    d.keys("{Home}{S-End}{S-Ins}");
    QCOMPARE(d.g->editor()->text(), text);
    d.keys("{Enter}");
    // With no box the joined list is an empty string, which is how the data rows say "none".
    QCOMPARE(d.fx.boxes.texts().join(u'|'), box);
    QCOMPARE(d.fx.stored("AC", "N1"), stored);
    if (box.isEmpty()) {
        QCOMPARE(d.currentField(), QStringLiteral("_AL"));
        // "I" because AC/N1 had no row before: the save is one insert, such as "I AC N1 1.5" for
        // the pasted " 1,5 ".
        QCOMPARE(d.writes(), QStringList{"I AC N1 " + stored});
        QCOMPARE(d.fx.cellText(d.rowOf(1), "_AC"), shown);
        // Product 2 has the same ncm as product 1, so its row must show the new value without a
        // new listing.
        QCOMPARE(d.fx.cellText(d.rowOf(2), "_AC"), shown);
    } else {
        // Refused: the cursor and the pasted text stay, and nothing reached the database.
        QCOMPARE(d.currentField(), QStringLiteral("_AC"));
        QCOMPARE(d.g->editor()->text(), text);
        QVERIFY(d.writes().isEmpty());
        QCOMPARE(d.fx.db.dumpTables(), before);
    }
}

void TestBadInput::brokenDatabase_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("repair");
    QTest::addColumn<QString>("box"); // %1: the database's name
    // A second AC row makes a subquery that expects one row per UF return two. The repair finds
    // the added row by its NOMEST and leaves the first one alone.
    QTest::newRow("duplicated UF row")
        << "INSERT INTO UF (Sigla, NOMEST, UF_Aderiu_FCP) VALUES ('AC', 'Acre de novo', 'S');"
        << "DELETE FROM UF WHERE NOMEST = 'Acre de novo';"
        << "Subquery returns more than 1 row.";
    // Renaming keeps the rows, so the listing after the repair can be compared with the count
    // taken before the fault.
    QTest::newRow("missing table fcpuf") << "RENAME TABLE fcpuf TO fcpuf_away;"
                                         << "RENAME TABLE fcpuf_away TO fcpuf;"
                                         << "Table '%1.fcpuf' doesn't exist.";
    QTest::newRow("missing table UF") << "RENAME TABLE UF TO uf_away;"
                                      << "RENAME TABLE uf_away TO UF;"
                                      << "Table '%1.UF' doesn't exist.";
    QTest::newRow("missing column") << "ALTER TABLE produto CHANGE descricao descr VARCHAR(100) NULL;"
                                    << "ALTER TABLE produto CHANGE descr descricao VARCHAR(100) NULL;"
                                    << "Unknown column 'descricao' in 'SELECT'";
    // The server still runs this SELECT without complaint; the error comes from comparing the
    // field's declared type with the column's actual one.
    QTest::newRow("percentage as text") << "ALTER TABLE fcpuf MODIFY fcp VARCHAR(20) NULL;"
                                        << "ALTER TABLE fcpuf MODIFY fcp DOUBLE NULL;"
                                        << "Type mismatch for field '_AC', expecting: Float actual: String.";
    QTest::newRow("code as text")
        << "ALTER TABLE produto MODIFY codigoproduto VARCHAR(20) NULL;"
        << "ALTER TABLE produto MODIFY codigoproduto DOUBLE NULL;"
        << "Type mismatch for field 'codigoproduto', expecting: Float actual: String.";
}

void TestBadInput::brokenDatabase() {
    QFETCH(QString, fault);
    QFETCH(QString, repair);
    QFETCH(QString, box);
    GridDriver d(fixture(), false);
    const int rows = d.w->myqryFCP->recordCount();
    // With an empty listing the final comparison of counts would prove nothing.
    QVERIFY(rows > 0);
    d.fx.db.exec(fault);
    QTest::mouseClick(d.w->btnFiltra, Qt::LeftButton);
    // replace() is used because some expected texts have no %1, for which arg() would print a
    // warning.
    QCOMPARE(d.fx.boxes.texts(), QStringList{QString(box).replace(QLatin1String("%1"), d.fx.db.name())});
    QCOMPARE(d.fx.boxes.boxes[0].caption, QStringLiteral("Quorvane"));
    QVERIFY(!d.w->myqryFCP->isActive());
    // The one row left is the blank line of an empty grid.
    QCOMPARE(d.g->model()->rowCount(), 1);
    // The program stays up: once the table is mended, "Filtrar" lists as before.
    d.fx.db.exec(repair);
    QTest::mouseClick(d.w->btnFiltra, Qt::LeftButton);
    // Still the one box from the fault: the listing after the repair adds none.
    QCOMPARE(d.fx.boxes.boxes.size(), 1);
    QCOMPARE(d.w->myqryFCP->recordCount(), rows);
    QVERIFY(d.writes().isEmpty());
}

void TestBadInput::tableGoneWhileSaving() {
    GridDriver d(fixture(), false);
    QVERIFY(d.go(1, "_AC"));
    d.keys("1,25");
    // The table goes after the typing and before Enter, so it is the save that meets the fault,
    // not the listing or the move to the cell.
    d.fx.db.exec(QStringLiteral("RENAME TABLE fcpuf TO fcpuf_away;"));
    d.keys("{Enter}");
    QCOMPARE(d.fx.boxes.texts(),
             QStringList{QStringLiteral("Table '%1.fcpuf' doesn't exist.").arg(d.fx.db.name())});
    QCOMPARE(d.currentField(), QStringLiteral("_AC"));
    QCOMPARE(d.g->editor()->text(), QStringLiteral("1,25"));
    d.fx.db.exec(QStringLiteral("RENAME TABLE fcpuf_away TO fcpuf;"));
    // The text is still in the editor, so Enter alone tries the save again.
    d.keys("{Enter}");
    QCOMPARE(d.fx.boxes.boxes.size(), 1);
    QCOMPARE(d.currentField(), QStringLiteral("_AL"));
    // One insert in all: the failed attempt left no write, and the retry ran once.
    QCOMPARE(d.writes(), QStringList{"I AC N1 1.25"});
}

QTEST_MAIN(TestBadInput)
#include "tst_bad_input.moc"
