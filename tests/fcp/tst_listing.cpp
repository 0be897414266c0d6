// The listing: what Filtra returns for each branch of the filter, compared with the plain
// correlated statement, and how the window shows it.
#include "tests/fcp/WindowFixture.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/support/ReferenceListing.h"
#include "ui/fcp/FcpListing.h"

#include "platform/widgets/DbText.h"
#include "platform/widgets/ErrorHandler.h"
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {
// The rows come in pairs that a wrong match would confuse, such as 100% algodão and 100 gramas.
// Code 12 appears twice with one NCM and once with another, so a listing must give two rows for
// it. The four backslashes become two in the SQL and one in the stored description, C:\temp.
const QString kProducts = QStringLiteral(
    "INSERT INTO produto (codigoproduto, descricao, ncm) VALUES"
    " (12, 'Caneta azul', '96081000'), (12, 'Caneta azul de novo', '96081000'), (12, 'Caneta outra NCM', "
    "'96082000'),"
    " (0, 'Produto zero', '11111111'), (NULL, 'Sem código', '22222222'), (13, 'NCM vazia', ''), (14, 'NCM "
    "nula', NULL),"
    " (15, '100% algodão', '33333333'), (16, '100 gramas', '33333334'), (17, 'a_b produto', '44444444'),"
    " (18, 'axb produto', '44444445'), (19, 'O''Brien caneta', '55555555'), (20, 'C:\\\\temp', '55555556'),"
    " (21, 'Ação ótima', '66666666'), (22, '   com brancos', '77777777'), (23, 'Lápis! nº 2', '88888888'),"
    " (123, 'Código inteiro', '99999999');\n"
    "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('AC', '96081000', 1.5), ('AL', '96081000', 2), ('AM', "
    "'96081000', 1),"
    " ('CE', '96081000', 1.125), ('MT', '96081000', 1.5), ('SC', '96081000', 2), ('BA', '96081000', 1),"
    " ('AP', '96081000', 1), ('AC', '33333333', 0.5), ('AC', '', 1), ('GO', '96082000', 0);");

// The flags cover each way of not having adhered: N, a lower-case s, empty, NULL and MISSING. AL,
// AM, AP and BA have percentages in kProducts all the same, so a cell that ignored the flag would
// show a number.
QString fixture() {
    return ufRows({{QStringLiteral("AL"), QStringLiteral("N")},
                   {QStringLiteral("AM"), QStringLiteral("s")},
                   {QStringLiteral("AP"), QString()},
                   {QStringLiteral("BA"), QStringLiteral("NULL")},
                   {QStringLiteral("DF"), QStringLiteral("MISSING")}}) +
           u'\n' + kProducts;
}

// The parameter is bound only for a filter that is not empty. Callers pass filter.isEmpty() when
// they choose the statement, and the two decisions must agree.
QStringList listing(Connection& c, const QString& sql, const QString& filter) {
    Query q(&c);
    // Both statements are read through the same field definitions, so a difference between the
    // results comes from the SQL and not from the conversion.
    addListingFields(q);
    q.setSql(sql);
    if (!filter.isEmpty())
        q.setParam(QStringLiteral("codigo"), filter);
    q.open();
    return listingRows(q);
}

// Cuts each row down to its first two parts, code and NCM: a row starting 12|96081000| gives
// 12|96081000.
QStringList keys(const QStringList& rows) {
    QStringList k;
    for (const QString& r : rows)
        k.append(r.section(u'|', 0, 1));
    return k;
}
} // namespace

class TestListing : public QObject {
    Q_OBJECT
private slots:
    // The tests on error boxes compare their captions with this text.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void sameRowsAsPlainStatement_data();
    void sameRowsAsPlainStatement();
    void valuesFollowFlags();
    void duplicatedSiglaFails();
    void windowShowsListing();
    void filtraFailureLeavesGridEmptyAndRetries();
    void formCreateFailureKeepsCaptionEmpty();
    void startUpGoesOnAfterAFailedConnection();
    void filtraDropsPendingEdits();
    void filterNeverChangesTables();
};

// Every filter is listed with the products it must find, written out by hand, so the result is not
// judged only against the reference statement.
void TestListing::sameRowsAsPlainStatement_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected"); // code|ncm of every row
    // Sorted here because the test sorts its own keys too, which leaves the order out of this
    // comparison.
    auto k = [](std::initializer_list<const char*> list) {
        QStringList out;
        for (const char* s : list)
            out.append(QString::fromUtf8(s));
        out.sort();
        return out;
    };
    // Code 0, the NULL code, the empty NCM of 13 and the NULL NCM of 14 are left out only when
    // there is no filter. The lone percent below finds all four.
    QTest::newRow("empty filter") << ""
                                  << k({"12|96081000", "12|96082000", "15|33333333", "16|33333334",
                                        "17|44444444", "18|44444445", "19|55555555", "20|55555556",
                                        "21|66666666", "22|77777777", "23|88888888", "123|99999999"});
    // A single blank finds product 22, whose description starts with blanks, and product 13, whose
    // NCM is empty.
    QTest::newRow("blanks") << " " << k({"13|", "22|77777777"});
    // The code is compared as a number, so 0012 is 12. Product 123 is not found, as the code has
    // to match whole.
    QTest::newRow("leading zeros find the code") << "0012" << k({"12|96081000", "12|96082000"});
    QTest::newRow("an NCM") << "96081000" << k({"12|96081000"});
    // O'Brien caneta is not in the result, because the description has to start with the filter.
    QTest::newRow("start of description") << "Can" << k({"12|96081000", "12|96082000"});
    QTest::newRow("description is not inner text") << "azul" << QStringList();
    QTest::newRow("percent is a wildcard") << "100%" << k({"15|33333333", "16|33333334"});
    QTest::newRow("underscore is a wildcard") << "a_b" << k({"17|44444444", "18|44444445"});
    QTest::newRow("lone percent") << "%"
                                  << k({"0|11111111", "NULL|22222222", "12|96081000", "12|96082000", "13|",
                                        "14|NULL", "15|33333333", "16|33333334", "17|44444444", "18|44444445",
                                        "19|55555555", "20|55555556", "21|66666666", "22|77777777",
                                        "23|88888888", "123|99999999"});
    QTest::newRow("quote matches itself") << "O'Brien" << k({"19|55555555"});
    QTest::newRow("backslash matches itself") << "C:\\" << k({"20|55555556"});
    QTest::newRow("escape character matches itself") << "Lápis!" << k({"23|88888888"});
    QTest::newRow("accents, any case") << "açÃo" << k({"21|66666666"});
    // Product 0 is found because its description starts with the word. The azul row shows that a
    // word alone does not find code 0.
    QTest::newRow("a word is not code 0") << "Produto" << k({"0|11111111"});
    // MySQL would read 12abc as the number 12 in a numeric comparison, so this row fails if the
    // filter is compared with the code unchecked.
    QTest::newRow("text after digits is no code") << "12abc" << QStringList();
    QTest::newRow("decimal comma is no code") << "1,5" << QStringList();
    QTest::newRow("SQL fragment") << "' or '1'='1" << QStringList();
}

// Runs both statements on the same database without a window. The full rows, values included, must
// agree first; only then are the keys checked against the written list.
void TestListing::sameRowsAsPlainStatement() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    TestDatabase db;
    db.exec(fixture());
    Connection c;
    c.setSettings(db.settings());
    const QStringList ours = listing(c, fcpListingSql(filter.isEmpty()), filter);
    const QStringList plain = listing(c, referenceListingSql(filter.isEmpty()), filter);
    QCOMPARE(ours, plain);
    // Without this second check, a mistake shared by both statements would go unnoticed.
    QStringList got = keys(ours);
    got.sort();
    QCOMPARE(got, expected);
}

void TestListing::valuesFollowFlags() {
    WindowFixture fx(fixture());
    auto* w = fx.window();
    w->edtFiltro->setText(QStringLiteral("96081000"));
    w->Filtra();
    QCOMPARE(w->myqryFCP->recordCount(), 1);
    // AL, AM, AP and BA are blank because of their flags, although fcpuf has values for them. GO
    // is blank because its only row belongs to NCM 96082000. The formats differ too: AC shows 1.5
    // as 1,50 while MT shows it as 1,5.
    const QMap<QString, QString> shown{
        {"_AC", "1,50"},        {"_AL", ""}, {"_AM", ""},    {"_AP", ""},  {"_BA", ""},
        {"_CE", "1,125"},       {"_DF", ""}, {"_MT", "1,5"}, {"_SC", "2"}, {"_GO", ""},
        {"codigoproduto", "12"}};
    for (auto it = shown.begin(); it != shown.end(); ++it)
        QCOMPARE(fx.cellText(0, it.key()), it.value());
    Query* q = w->myqryFCP;
    // The flag itself arrives unchanged as a lower-case s, so the blank AM cell comes from an
    // exact comparison with the capital letter.
    QCOMPARE(q->fieldByName("AM_Aderiu_FCP")->asString(), QStringLiteral("s"));
    QVERIFY(q->fieldByName("BA_Aderiu_FCP")->isNull());
    QVERIFY(q->fieldByName("DF_Aderiu_FCP")->isNull());
    QCOMPARE(q->fieldByName("AP_Aderiu_FCP")->asString(), QString());
    // A zero is a value, not an empty cell.
    w->edtFiltro->setText(QStringLiteral("96082000"));
    w->Filtra();
    QCOMPARE(fx.cellText(0, "_GO"), QStringLiteral("0,00"));
    // Numbers right, texts left.
    const auto align = [&](const char* f) {
        return Qt::Alignment(
            w->dbgrdCFP->model()->index(0, fx.column(f)).data(Qt::TextAlignmentRole).toInt());
    };
    QVERIFY(align("_AC") & Qt::AlignRight);
    QVERIFY(align("codigoproduto") & Qt::AlignRight);
    QVERIFY(align("descricao") & Qt::AlignLeft);
}

// With two rows for AC in UF, a subquery that expects one flag gets two. Both forms of the
// statement must report this and not pick one of the rows.
void TestListing::duplicatedSiglaFails() {
    TestDatabase db;
    db.exec(fixture() +
            QStringLiteral(
                "\nINSERT INTO UF (Sigla, NOMEST, UF_Aderiu_FCP) VALUES ('AC', 'Acre de novo', 'S');"));
    Connection c;
    c.setSettings(db.settings());
    for (const QString& filter : {QString(), QStringLiteral("Can")}) {
        try {
            listing(c, fcpListingSql(filter.isEmpty()), filter);
            // Reached only if the statement succeeded, since a failure jumps straight to the
            // handler.
            QFAIL("the listing should fail");
        } catch (const DbError& e) {
            // 1242 is MySQL's error for a subquery that returns more than one row. Another code
            // would mean that the listing failed for some other reason.
            QCOMPARE(e.code(), 1242);
        }
    }
}

void TestListing::windowShowsListing() {
    WindowFixture fx(fixture() +
                     QStringLiteral("\nINSERT INTO Configuracao VALUES (1, 'Comercial Exemplo Ltda.');"));
    auto* w = fx.window();
    QVERIFY(fx.boxes.boxes.isEmpty());
    // The same 12 rows as the empty filter in the table above: the window lists on creation,
    // before anything is typed.
    QCOMPARE(w->myqryFCP->recordCount(), 12);
    // The user name is empty, which is why two blanks stand between the colon and the dash.
    QCOMPARE(w->windowTitle(),
             QStringLiteral("Atualizado 28-06-2018 / 11:00 - Nome do Usuário :  - Comercial Exemplo Ltda."));
    QCOMPARE(w->NomeUsuario, QString());
    QCOMPARE(w->lblCaption->text(), QStringLiteral("FCP por NCM/UF"));
    QCOMPARE(w->size(), QSize(1025, 431));
    // Column order, titles and widths.
    DbGrid* g = w->dbgrdCFP;
    QCOMPARE(g->columnCountLogical(), 30);
    // SiglasUF is indexed by grid column, so its UFs start at 3, after the three product columns,
    // and end at 29.
    for (int i = 3; i < 30; ++i) {
        QCOMPARE(g->columnAt(i).fieldName, u'_' + SiglasUF[i]);
        QCOMPARE(g->model()->headerData(i, Qt::Horizontal).toString(), SiglasUF[i]);
    }
    // MT stands before MS, against the alphabet. Sorting the array would put columns under the
    // wrong titles.
    QCOMPARE(SiglasUF[14], QStringLiteral("MT"));
    QCOMPARE(SiglasUF[15], QStringLiteral("MS"));
    QCOMPARE(g->columnWidth(0), 60);
    QCOMPARE(g->columnWidth(1), 232);
    QCOMPARE(g->columnWidth(2), 84);
    QCOMPARE(g->columnWidth(3), 48);
    const int zero = g->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // The width is the larger of ten digits plus 4 and the title plus 4. With digits 7 pixels wide
    // the first gives 74. It is computed from the fonts in use, so the test does not depend on the
    // machine.
    QCOMPARE(g->columnWidth(14),
             qMax(10 * zero + 4, g->horizontalHeader()->fontMetrics().horizontalAdvance("MT") + 4));
    QCOMPARE(g->columnWidth(26), g->columnWidth(14));
    // The footer follows the current row.
    w->myqryFCP->setRecNo(1);
    const QString code = w->myqryFCPcodigoproduto->displayText();
    QCOMPARE(w->dbtxtcodigoproduto->text(), code);
    QCOMPARE(w->dbtxtdescricao->text(), w->myqryFCPdescricao->asString());
    // Tab order: filter, Filtrar, Saída, Adesão UF, grid.
    auto next = [](QWidget* from) {
        QWidget* n = from->nextInFocusChain();
        while (n != from && !(n->focusPolicy() & Qt::TabFocus))
            n = n->nextInFocusChain();
        return n;
    };
    QCOMPARE(next(w->edtFiltro), static_cast<QWidget*>(w->btnFiltra));
    QCOMPARE(next(w->btnFiltra), static_cast<QWidget*>(w->btnFechar));
    QCOMPARE(next(w->btnFechar), static_cast<QWidget*>(w->btnAlterarUF));
    QCOMPARE(next(w->btnAlterarUF), static_cast<QWidget*>(w->dbgrdCFP));
}

void TestListing::filtraFailureLeavesGridEmptyAndRetries() {
    WindowFixture fx(fixture());
    auto* w = fx.window();
    // The second AC row is added after the window has listed once, so the failing click has old
    // rows to clear from the grid.
    fx.db.exec(
        QStringLiteral("INSERT INTO UF (Sigla, NOMEST, UF_Aderiu_FCP) VALUES ('AC', 'Acre de novo', 'S');"));
    QTest::mouseClick(w->btnFiltra, Qt::LeftButton);
    QCOMPARE(fx.boxes.boxes.size(), 1);
    QCOMPARE(fx.boxes.boxes[0].caption, QStringLiteral("Quorvane"));
    QVERIFY(fx.boxes.boxes[0].text.endsWith(u'.'));
    QVERIFY(!w->myqryFCP->isActive());
    // The failed listing leaves the single blank line, not the twelve rows shown before.
    QCOMPARE(w->dbgrdCFP->model()->rowCount(), 1);
    QCOMPARE(fx.cellText(0, "codigoproduto"), QString());
    QCOMPARE(w->dbtxtdescricao->text(), QString());
    // With the cause removed, the same button works again and the count of boxes stays at one.
    fx.db.exec(QStringLiteral("DELETE FROM UF WHERE NOMEST = 'Acre de novo';"));
    QTest::mouseClick(w->btnFiltra, Qt::LeftButton);
    QCOMPARE(fx.boxes.boxes.size(), 1);
    QCOMPARE(w->myqryFCP->recordCount(), 12);
}

void TestListing::formCreateFailureKeepsCaptionEmpty() {
    // UF is dropped before the window exists, so its first listing fails. The company name is in
    // the database, yet the title must stay empty because the failure comes before it is set.
    WindowFixture fx(fixture() +
                     QStringLiteral("\nINSERT INTO Configuracao VALUES (1, 'Empresa');\nDROP TABLE UF;"));
    auto* w = fx.window();
    QCOMPARE(fx.boxes.boxes.size(), 1);
    QVERIFY(fx.boxes.boxes[0].text.contains(QStringLiteral("UF")));
    QCOMPARE(w->windowTitle(), QString());
    QCOMPARE(w->NomeUsuario, QString());
    QVERIFY(!w->myqryFCP->isActive());
    QCOMPARE(w->dbgrdCFP->model()->rowCount(), 1);
}

void TestListing::startUpGoesOnAfterAFailedConnection() {
    // The data module's error is shown, the window is still made, and its listing tries the
    // connection again by itself (and shows its own error).
    TestDatabase db;
    RecordingMessageBoxes boxes;
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Admin.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const ConnectionSettings s = db.settings();
    // Everything but the password is taken from the test database, so the server is reached and
    // refuses the login. Database and user go into one arg() call, so a percent sign in one is not
    // taken for a placeholder.
    f.write(QStringLiteral("[local]\nservidor = %1\nporta = %2\nbanco = %3\nusuario = %4\nsenha = errada\n")
                .arg(s.server)
                .arg(s.port)
                .arg(s.database, s.user)
                .toUtf8());
    // Closed before the data module is made, so that the whole text is on disk when the file is
    // read.
    f.close();
    Dm = new TDm(nullptr, ini);
    QVERIFY(!guarded([] { Dm->DataModuleCreate(); }));
    {
        // The inner block destroys the window before the data module below is deleted.
        TfrmFCP_NCM_UF w;
        // One box comes from the data module and one from the window's own listing, which tries to
        // connect again.
        QCOMPARE(boxes.boxes.size(), 2);
        for (const auto& box : boxes.boxes) {
            QCOMPARE(box.caption, QStringLiteral("Quorvane"));
            QVERIFY2(box.text.contains(QStringLiteral("Access denied")), qPrintable(box.text));
            // The password from the file must not appear in a message shown to the user.
            QVERIFY(!box.text.contains(QStringLiteral("errada")));
        }
        QVERIFY(!w.myqryFCP->isActive());
        QCOMPARE(w.windowTitle(), QString());
        QCOMPARE(w.dbgrdCFP->model()->rowCount(), 1);
    }
    delete Dm;
    // Dm is global, so it is reset and the next test does not find a pointer to a deleted object.
    Dm = nullptr;
}

void TestListing::filtraDropsPendingEdits() {
    WindowFixture fx(fixture());
    auto* w = fx.window();
    w->edtFiltro->setText(QStringLiteral("96081000"));
    w->Filtra();
    w->myqryFCP->edit();
    w->myqryFCP->fieldByName("_AC")->setValue(1.9);
    // The edit reaches the grid at once, which proves there was something pending for Filtra to
    // drop.
    QCOMPARE(fx.cellText(0, "_AC"), QStringLiteral("1,90"));
    w->Filtra();
    QCOMPARE(fx.cellText(0, "_AC"), QStringLiteral("1,50"));
    // The table is read as well, because a Filtra that posted the edit would have stored 1.9.
    QCOMPARE(fx.stored("AC", "96081000").toDouble(), 1.5);
}

void TestListing::filterNeverChangesTables() {
    WindowFixture fx(fixture());
    auto* w = fx.window();
    const QString before = fx.db.dumpTables();
    // Quotes, a backslash, wildcards, blanks, characters outside the basic plane and a text of
    // 10000 characters: each has to travel as a plain value.
    const QStringList filters{QStringLiteral("'; drop table produto; --"),
                              QStringLiteral("' or '1'='1"),
                              QStringLiteral("\\'"),
                              QString(10000, u'x'),
                              QStringLiteral("   "),
                              QStringLiteral("😀 ação"),
                              QStringLiteral("%_\\%")};
    for (const QString& f : filters) {
        w->edtFiltro->setText(f);
        QTest::mouseClick(w->btnFiltra, Qt::LeftButton);
    }
    // No error may appear either, since a filter that broke the statement would also leave the
    // tables unchanged. The texts are printed if the check fails.
    QVERIFY2(fx.boxes.boxes.isEmpty(), qPrintable(fx.boxes.texts().join(u'\n')));
    QCOMPARE(fx.db.dumpTables(), before);
}

QTEST_MAIN(TestListing)
#include "tst_listing.moc"
