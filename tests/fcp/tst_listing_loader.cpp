// The listing without a filter as it is read and joined in memory: the same rows as the plain
// correlated statement, and the same description as the server's smallest, on data where memory
// could go wrong (NCMs that differ only in case, trailing blanks or accents, NCMs that are not
// digits, null and empty NCMs, descriptions whose smallest depends on the collation, fcpuf rows
// with the UF in small letters, flags that are nearly "S", a repeated Sigla) and under several
// collations of the NCM and description columns.
#include "tests/fcp/MainGridDriver.h"
#include "tests/fcp/WindowFixture.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/ServerBusy.h"
#include "platform/widgets/WaitCursor.h"
#include "tests/support/ReferenceListing.h"
#if defined(QUORVANE_HAVE_RELAY)
#include "tests/support/TcpRelay.h"
#endif
#include "ui/fcp/FcpListing.h"
#include "ui/fcp/FcpListingLoader.h"

#include <QGuiApplication>
#include <QTest>

namespace {

// Hard cases for memory that the server settles without doubt: memory must give its answer.
const QString kHardCases = QStringLiteral(
    "INSERT INTO produto (codigoproduto, descricao, ncm) VALUES"
    " (1, 'Caneta', 'abc'), (2, 'Lápis', 'ABC'), (3, 'Régua', 'Abc '),"         // case, trailing blank
    " (4, 'Borracha', '12345678 '), (5, 'Estojo', '12345678'),"                 // trailing blank on digits
    " (6, 'Caderno', '9608.10.00'), (7, 'Agenda', 'ÁBC'), (8, 'Pasta', 'àbc')," // dots, accents
    " (9, 'Sem NCM', NULL), (10, 'NCM vazia', ''), (11, 'NCM de brancos', '   '), (0, 'Código zero', "
    "'12345678'),"
    " (NULL, 'Sem código', '12345678'),"
    " (12, 'abacate', '87654321'), (12, 'Abacaxi', '87654321'), (12, NULL, '87654321')," // smallest by
                                                                                         // collation
    " (13, NULL, '87654321'), (14, '', '87654321'), (14, 'zebra', '87654321')," // null and empty descriptions
    " (15, 'ação', '11112222'), (15, 'acao b', '11112222'), (15, 'Ação', '11112223'),"
    " (16, 'Um', '99990000'), (16, 'Dois', '99990001');\n"
    "INSERT INTO fcpuf (uf, ncm, fcp) VALUES"
    " ('AC', 'ABC', 1.5), ('AL', '12345678', 2), ('AM', '9608.10.00', 1), ('ce', '87654321', 1.25),"
    " ('BA', 'abc ', 0.5), ('GO', 'àbc', 1.125), ('MT', '11112222', 1.5), ('SC', '11112223', 2),"
    " ('PA', '99990000', NULL), ('PB', '99990001', 0), ('AC', '', 1), ('AP', '12345678', 1), ('MG', "
    "'12345678', 1.75);");

// Flags that are nearly "S" count as not adhered: only exactly "S" does.
QString hardFlags() {
    return ufRows({{QStringLiteral("AP"), QStringLiteral("s")},
                   {QStringLiteral("DF"), QString()},
                   {QStringLiteral("ES"), QStringLiteral("NULL")},
                   {QStringLiteral("RR"), QStringLiteral("MISSING")},
                   {QStringLiteral("SE"), QStringLiteral("N")}});
}

QStringList statementRows(Connection& c, const QString& sql) {
    Query q(&c);
    addListingFields(q);
    q.setSql(sql);
    q.open();
    return listingRows(q);
}

// Code, NCM and description of every row, sorted.
QStringList descriptions(const Query& q) {
    QStringList rows;
    for (int r = 0; r < q.recordCount(); ++r) {
        QStringList cells;
        for (const char* name : {"codigoproduto", "ncm", "descricao"}) {
            const QVariant v = q.valueAt(r, q.fieldByName(QLatin1String(name))->index());
            cells.append(v.isNull() ? QStringLiteral("NULL") : v.toString());
        }
        rows.append(cells.join(u'|'));
    }
    rows.sort();
    return rows;
}

QStringList statementDescriptions(Connection& c) {
    Query q(&c);
    addListingFields(q);
    q.setSql(fcpListingSql(true));
    q.open();
    return descriptions(q);
}

// The NCM and description columns of both tables under another collation.
QString collate(const QString& collation) {
    if (collation.isEmpty())
        return QString();
    const QString charset = collation.section(u'_', 0, 0);
    return QStringLiteral("ALTER TABLE produto MODIFY ncm VARCHAR(15) CHARACTER SET %1 COLLATE %2 NULL,"
                          " MODIFY descricao VARCHAR(100) CHARACTER SET %1 COLLATE %2 NULL;\n"
                          "ALTER TABLE fcpuf MODIFY ncm VARCHAR(15) CHARACTER SET %1 COLLATE %2 NOT NULL;\n")
        .arg(charset, collation);
}

} // namespace

class TestListingLoader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void sameRowsAsPlainStatement_data();
    void sameRowsAsPlainStatement();
    void repeatedSiglaFails();
    void windowListsThroughTheLoader();
    void saveShowsInEveryRowOfTheSameNcm();
#if defined(QUORVANE_HAVE_RELAY)
    void windowPaintsUnderTheWaitCursorWhileTheListingLoads();
#endif
};

void TestListingLoader::sameRowsAsPlainStatement_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("inMemory"); // false: the case is one the server must settle

    const QString hard = hardFlags() + u'\n' + kHardCases;
    for (const char* collation : {"", "utf8mb4_bin", "utf8mb4_general_nopad_ci", "utf8mb4_unicode_ci",
                                  "latin1_swedish_ci", "latin1_bin"}) {
        const QString name =
            *collation ? QString::fromLatin1(collation) : QStringLiteral("utf8mb4_general_ci");
        QTest::newRow(qPrintable(QStringLiteral("hard cases, ") + name))
            << collate(QLatin1String(collation)) + hard << true;
    }
    QTest::newRow("other digits that one collation takes as the same")
        << collate(QStringLiteral("utf8mb4_unicode_ci")) + ufRows() +
               QStringLiteral(
                   "\nINSERT INTO produto VALUES (1, 'Largos', '１２３４５６７８'), (2, 'Estreitos', "
                   "'12345678');\n"
                   "INSERT INTO fcpuf VALUES ('AC', '12345678', 1.5), ('AL', '１２３４５６７８', 2);")
        << true;
    QTest::newRow("other digits under one code, that one collation takes as the same")
        << collate(QStringLiteral("utf8mb4_unicode_ci")) + ufRows() +
               QStringLiteral(
                   "\nINSERT INTO produto VALUES (1, 'Largos', '１２３４５６７８'), (1, 'Estreitos', "
                   "'12345678');")
        << false;
    // Percentages of NCMs that no product has are left unread, but not those of digits that a
    // product's NCM of other characters is for the collation, nor texts that only the server can
    // weigh.
    QTest::newRow("percentages of NCMs no product has")
        << collate(QStringLiteral("utf8mb4_unicode_ci")) + ufRows() +
               QStringLiteral(
                   "\nINSERT INTO produto VALUES (1, 'Largos', '１２３４５６７８'), (2, 'Caderno', "
                   "'9608.10.00'), (3, 'Caneta', '96081000');\n"
                   "INSERT INTO fcpuf VALUES ('AC', '12345678', 1.5), ('AL', '12345679', 2),"
                   " ('AM', '9608.10.00 ', 1), ('BA', '96081000', 0.5), ('BA', '96081001', 1),"
                   " ('CE', 'xyz', 1), ('GO', '', 1);")
        << true;
    QTest::newRow("no products") << hardFlags() << true;
    QTest::newRow("no fcpuf rows")
        << hardFlags() + QStringLiteral("\nINSERT INTO produto VALUES (1, 'Caneta', '96081000');") << true;
    QTest::newRow("one code, NCMs differing only in case")
        << ufRows() +
               QStringLiteral("\nINSERT INTO produto VALUES (1, 'Caneta', 'abc'), (1, 'Lápis', 'ABC');")
        << false;
    QTest::newRow("one code, NCMs differing only in trailing blanks")
        << ufRows() +
               QStringLiteral(
                   "\nINSERT INTO produto VALUES (1, 'Caneta', '96081000'), (1, 'Lápis', '96081000 ');")
        << false;
    QTest::newRow("one code, NCMs differing only in accents")
        << ufRows() +
               QStringLiteral("\nINSERT INTO produto VALUES (1, 'Caneta', 'ábc'), (1, 'Lápis', 'abc');")
        << false;
    QTest::newRow("smallest descriptions that tie")
        << ufRows() +
               QStringLiteral(
                   "\nINSERT INTO produto VALUES (1, 'caneta', '96081000'), (1, 'CANETA', '96081000');")
        << false;
    QTest::newRow("two descriptions in a long text column")
        << QStringLiteral("ALTER TABLE produto MODIFY descricao TEXT NULL;\n") + ufRows() +
               QStringLiteral(
                   "\nINSERT INTO produto VALUES (1, 'Caneta', '96081000'), (1, 'Lápis', '96081000');")
        << false;
    QTest::newRow("one description in a long text column")
        << QStringLiteral("ALTER TABLE produto MODIFY descricao TEXT NULL;\n") + ufRows() +
               QStringLiteral(
                   "\nINSERT INTO produto VALUES (1, 'Caneta', '96081000'), (1, 'Caneta', '96081000');")
        << true;
    QTest::newRow("a product code of a decimal type")
        << QStringLiteral("ALTER TABLE produto MODIFY codigoproduto DECIMAL(20,2) NULL;\n") + ufRows() +
               QStringLiteral(
                   "\nINSERT INTO produto VALUES (1.5, 'Caneta', '96081000'), (1.50, 'Lápis', '96081000');")
        << false;
}

void TestListingLoader::sameRowsAsPlainStatement() {
    QFETCH(QString, fixture);
    QFETCH(bool, inMemory);
    TestDatabase db;
    db.exec(fixture);
    Connection c;
    c.setSettings(db.settings());
    const QStringList plain = statementRows(c, referenceListingSql(true));

    // On the one connection, as the window reads, and on two at once, as the benchmark compares.
    for (bool twoConnections : {false, true}) {
        Query q(&c);
        addListingFields(q);
        FcpListingLoader loader(&c, twoConnections);
        loader.open(q);
        QCOMPARE(listingRows(q), plain);
        QCOMPARE(descriptions(q), statementDescriptions(c));
        QVERIFY2(loader.handedToServer().isEmpty() == inMemory, qPrintable(loader.handedToServer()));
        // The connection is left ready for the next statement.
        QCOMPARE(statementRows(c, referenceListingSql(true)), plain);
    }
}

void TestListingLoader::repeatedSiglaFails() {
    TestDatabase db;
    db.exec(hardFlags() +
            QStringLiteral(
                "\nINSERT INTO UF (Sigla, NOMEST, UF_Aderiu_FCP) VALUES ('ac', 'Acre de novo', 'N');"));
    Connection c;
    c.setSettings(db.settings());
    Query q(&c);
    addListingFields(q);
    FcpListingLoader loader(&c);
    // Without products the server evaluates no subquery, and neither does the listing.
    loader.open(q);
    QVERIFY(q.isActive());
    QCOMPARE(q.recordCount(), 0);
    QCOMPARE(statementRows(c, referenceListingSql(true)), QStringList());

    db.exec(kHardCases);
    try {
        loader.open(q);
        QFAIL("the listing should fail");
    } catch (const DbError& e) {
        QCOMPARE(e.code(), 1242);
    }
    QVERIFY(!q.isActive());
    try {
        statementRows(c, referenceListingSql(true));
        QFAIL("the plain statement should fail");
    } catch (const DbError& e) {
        QCOMPARE(e.code(), 1242);
    }
}

void TestListingLoader::windowListsThroughTheLoader() {
    WindowFixture fx(hardFlags() + u'\n' + kHardCases);
    auto* w = fx.window();
    QVERIFY2(fx.boxes.boxes.isEmpty(), qPrintable(fx.boxes.texts().join(u'\n')));
    QVERIFY(w->listingLoader().handedToServer().isEmpty());
    Connection c;
    c.setSettings(fx.db.settings());
    Query plain(&c);
    for (const Field* f : w->myqryFCP->fields())
        plain.addField(f->fieldName(), f->type(), f->size());
    plain.setSql(referenceListingSql(true));
    plain.open();
    QCOMPARE(listingRows(*w->myqryFCP), listingRows(plain));
    // The shown row of code 12: the smallest description, the percentage of CE read from 'ce'.
    for (int r = 0; r < w->myqryFCP->recordCount(); ++r) {
        w->myqryFCP->setRecNo(r);
        if (w->myqryFCPcodigoproduto->asFloat() != 12)
            continue;
        QCOMPARE(w->myqryFCPdescricao->asString(), QStringLiteral("abacate"));
        QCOMPARE(fx.cellText(r, QStringLiteral("_CE")), QStringLiteral("1,25"));
        QCOMPARE(fx.cellText(r, QStringLiteral("_AC")), QString());
        return;
    }
    QFAIL("code 12 is not listed");
}

void TestListingLoader::saveShowsInEveryRowOfTheSameNcm() {
    // Codes 1, 2, 3, 7 and 8 have NCMs that the server takes as one ("abc", "ABC", "Abc ", "ÁBC",
    // "àbc"): a percentage saved in one shows in all of them, and in no other row.
    MainGridDriver e(hardFlags() + u'\n' + kHardCases);
    e.start();
    QVERIFY(e.w->listingLoader().handedToServer().isEmpty());
    QVERIFY(e.go(2, QStringLiteral("_MA")));
    e.keys(QStringLiteral("1,5{Enter}"));
    for (int code : {1, 2, 3, 7, 8})
        QCOMPARE(e.fx.cellText(e.rowOf(code), QStringLiteral("_MA")), QStringLiteral("1,50"));
    for (int code : {4, 5, 6, 12})
        QCOMPARE(e.fx.cellText(e.rowOf(code), QStringLiteral("_MA")), QString());
    QCOMPARE(e.fx.stored(QStringLiteral("MA"), QStringLiteral("ABC")), QStringLiteral("1.5"));
}

#if defined(QUORVANE_HAVE_RELAY)
void TestListingLoader::windowPaintsUnderTheWaitCursorWhileTheListingLoads() {
    MainGridDriver e(hardFlags() + u'\n' + kHardCases);
    e.start();
    TcpRelay relay;
    Dm->MyConnection1->close();
    Dm->MyConnection1->setSettings(relay.withRelay(Dm->MyConnection1->settings()));
    WaitCursor::install();
    // Any wait counts, so that the test does not race the glance.
    const auto glance = ServerBusy::glance();
    ServerBusy::setGlance(std::chrono::milliseconds(0));

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    e.g->viewport()->installEventFilter(&counter);
    QList<int> paintsWhenShown;
    WaitCursor::instance()->onShown = [&] { paintsWhenShown.append(counter.paints); };
    relay.setDelay(50);
    e.w->Filtra();
    relay.setDelay(0);
    WaitCursor::instance()->onShown = nullptr;
    ServerBusy::setGlance(glance);

    QVERIFY2(e.fx.boxes.boxes.isEmpty(), qPrintable(e.fx.boxes.texts().join(u'\n')));
    // The cursor came up once, the emptied grid was painted under it before the rows were in, and
    // the cursor went with the listing.
    QCOMPARE(paintsWhenShown.size(), 1);
    QVERIFY(counter.paints > paintsWhenShown[0]);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(e.w->listingLoader().handedToServer().isEmpty());
    QCOMPARE(e.w->myqryFCP->recordCount(),
             statementRows(*Dm->MyConnection1, referenceListingSql(true)).size());
}
#endif

QTEST_MAIN(TestListingLoader)
#include "tst_listing_loader.moc"
