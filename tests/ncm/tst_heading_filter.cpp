// The heading filter ("2203*"): the rows the filter's own condition gives, and beside them every
// product whose NCM, without its dots and blanks, begins with the heading's digits, each case
// against the server's own answer for the same text.
#include "tests/fcp/WindowFixture.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/support/ReferenceListing.h"
#include "ui/fcp/FcpListing.h"
#include "ui/fcp/FcpRules.h"

#include <QLineEdit>
#include <QTest>

namespace {
// The same NCMs stand here plain, dotted and with blanks, beside near misses: digits after letters
// (17), digits at the start of a description alone (20), an empty and a null NCM (13, 14), a
// product with no code. fcpuf holds different percentages for the spellings of one NCM, so a
// listing that merged them would show the wrong value.
const QString kProducts = QStringLiteral(
    "INSERT INTO produto (codigoproduto, descricao, ncm) VALUES"
    " (1, 'Cerveja lata', '22030000'), (2, 'Cerveja garrafa', '2203.00.00'), (3, 'Chope', '22.03.00.00'),"
    " (4, 'Vinho', '22041000'), (5, 'Vinho branco', '2204.21.00'), (6, 'Agua', '22011000'),"
    " (7, 'Caneta', '9608.10.00'), (8, 'Caneta gel', '96081000'), (9, 'Lapis', '96091000'),"
    " (10, 'Leite', '0401.10.10'), (11, 'Cerveja branca', ' 2203 00 00'), (12, 'Com ponto', '.22030000'),"
    " (13, 'Sem NCM', ''), (14, 'NCM nula', NULL), (NULL, 'Sem codigo', '22030000'),"
    " (15, '2203* de brinde', '11111111'), (16, 'Estrela * solta', '33333333'), (17, 'Letras', 'AB220300'),"
    " (18, 'Quase', '2 2 0 3 9'), (19, 'Curto', '2'), (20, '22 caixas', '44444444'),"
    " (21, 'Outra NCM texto', '2203*'), (22, 'Pontos', '2.2.0.3.1');\n"
    "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('AC', '22030000', 1.5), ('AC', '2203.00.00', 1),"
    " ('BA', '96081000', 2), ('BA', '9608.10.00', 0.5), ('AC', '11111111', 0.25), ('BA', '22.03.00.00', 2),"
    " ('SP', '2 2 0 3 9', 1.75), ('SP', '22039', 1);");

// Both statements under comparison go through this one function, so a difference in the result
// comes from the SQL and not from how the rows are read or written out.
QStringList rows(Connection& c, const QString& sql, const QMap<QString, QString>& params) {
    Query q(&c);
    addListingFields(q);
    q.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    return listingRows(q);
}

// The code is the first field of a listing row, "NULL" for the product without one. Sorting is by
// text, as in the helper k of the data, so "10" comes before "2" on both sides.
QStringList codes(const QStringList& listing) {
    QStringList out;
    for (const QString& r : listing)
        out.append(r.section(u'|', 0, 0));
    out.sort();
    return out;
}
} // namespace

class TestHeadingFilter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void sameRowsAsTheServer_data();
    void sameRowsAsTheServer();
    void windowListsTheHeading();
};

void TestHeadingFilter::sameRowsAsTheServer_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("digits");       // the heading read from the filter; empty: no heading
    QTest::addColumn<QStringList>("expected"); // the codes listed
    auto k = [](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* s : list)
            out.append(QString::fromUtf8(s));
        out.sort();
        return out;
    };
    // 15 by its description, 21 by its NCM written with the star: the filter's own condition.
    QTest::newRow("four digits, plain")
        << "2203*"
        << "2203" << k({"1", "2", "3", "11", "12", "NULL", "15", "18", "21", "22"});
    // Product 15 drops out here: its description begins with "2203*" and not with "22.03*".
    // Product 21 stays, since its NCM begins with the digits 2203.
    QTest::newRow("four digits, dotted")
        << "22.03*"
        << "2203" << k({"1", "2", "3", "11", "12", "NULL", "18", "21", "22"});
    QTest::newRow("blanks around the digits")
        << " 22.03 *"
        << "2203" << k({"1", "2", "3", "11", "12", "NULL", "18", "21", "22"});
    QTest::newRow("two digits") << "96*"
                                << "96" << k({"7", "8", "9"});
    QTest::newRow("six digits, dotted NCMs") << "9608.10*"
                                             << "960810" << k({"7", "8"});
    // The digits of product 5 are 22042100, so product 4 alone begins with all eight.
    QTest::newRow("eight digits finds dotted and plain") << "2204.10.00*"
                                                         << "22041000" << k({"4"});
    QTest::newRow("blanks among the digits") << "22 04*"
                                             << "2204" << k({"4", "5"});
    // The heading is text and not a number: read as 4 it would lose its zero and miss 0401.10.10.
    QTest::newRow("a leading zero counts") << "04*"
                                           << "04" << k({"10"});
    QTest::newRow("one digit is no heading") << "2*"
                                             << "" << QStringList();
    QTest::newRow("star alone") << "*"
                                << "" << QStringList();
    // Outside a heading the star is an ordinary character, found here in the description "Estrela
    // * solta".
    QTest::newRow("star inside a description filter") << "Estrela *"
                                                      << "" << k({"16"});
    QTest::newRow("text before the digits") << "x2203*"
                                            << "" << QStringList();
    QTest::newRow("text after the star") << "2203* de"
                                         << "" << k({"15"});
    // The star must be the last character, so this is no heading. Product 15 has the same blank in
    // its description; 21 is listed although its NCM has none.
    QTest::newRow("a blank after the star") << "2203* "
                                            << "" << k({"15", "21"});
    QTest::newRow("two stars") << "22**"
                               << "" << QStringList();
    QTest::newRow("heading that nothing has") << "5555*"
                                              << "5555" << QStringList();
    // Without a star the dotted spellings of the same NCM, such as product 2, are not found.
    QTest::newRow("no star: the exact NCM only") << "22030000"
                                                 << "" << k({"1", "NULL"});
}

void TestHeadingFilter::sameRowsAsTheServer() {
    QFETCH(QString, filter);
    QFETCH(QString, digits);
    QFETCH(QStringList, expected);
    // Checked first, because the digits decide below which statement runs and which parameters it
    // gets.
    QCOMPARE(FcpRules::ncmHeading(filter), digits);

    TestDatabase db;
    db.exec(ufRows() + u'\n' + kProducts);
    Connection c;
    c.setSettings(db.settings());
    // The heading statement is made for a certain number of digits: "9608.10*" gives 960810 and so
    // 6.
    const QString ours = digits.isEmpty() ? fcpListingSql(false) : fcpHeadingListingSql(int(digits.size()));
    // The whole filter is bound even for a heading, as its own condition still counts; that is how
    // "2203*" finds product 15 by its description.
    QMap<QString, QString> params{{QStringLiteral("codigo"), filter}};
    if (!digits.isEmpty())
        params.insert(QStringLiteral("cabecalho"), digits);
    const QStringList got = rows(c, ours, params);

    // The server's own answer: the plain statement, with the heading's condition beside the
    // filter's when there is a heading.
    QString plain = referenceListingSql(false);
    if (!digits.isEmpty())
        plain.replace(QStringLiteral(" GROUP BY "),
                      QStringLiteral(" OR REPLACE(REPLACE(produto.ncm, '.', ''), ' ', '')"
                                     " LIKE CONCAT(:cabecalho, '%') GROUP BY "));
    // Whole rows are compared, in their order. The list of codes then guards against both
    // statements being wrong in the same way.
    QCOMPARE(got, rows(c, plain, params));
    QCOMPARE(codes(got), expected);
}

void TestHeadingFilter::windowListsTheHeading() {
    WindowFixture fx(ufRows() + u'\n' + kProducts);
    auto* w = fx.window();
    QVERIFY(!w->edtFiltro->toolTip().isEmpty());
    QVERIFY(w->edtFiltro->toolTip().contains(u'*'));
    // The heading is 9608, which takes products 7 and 8 and leaves out 9, whose NCM begins with
    // 9609.
    w->edtFiltro->setText(QStringLiteral("96.08*"));
    w->Filtra();
    QCOMPARE(w->myqryFCP->recordCount(), 2);
    // Dotted and plain NCMs each show their own stored percentage.
    QStringList shown;
    // Sorted before comparing, so the test does not fix the order of the two rows. The grid shows
    // the stored 0.5 and 2 with two decimals and a comma.
    for (int r = 0; r < 2; ++r)
        shown.append(fx.cellText(r, QStringLiteral("ncm")) + u'=' + fx.cellText(r, QStringLiteral("_BA")));
    shown.sort();
    QCOMPARE(shown, QStringList({QStringLiteral("9608.10.00=0,50"), QStringLiteral("96081000=2,00")}));
    QVERIFY(fx.boxes.boxes.isEmpty());
}

QTEST_MAIN(TestHeadingFilter)
#include "tst_heading_filter.moc"
