// The grid's view of one row per NCM: its rows against the server's own grouping by NCM, typing
// and pasting there (one write per value, every product of the NCM showing it after switching
// back), copy and export, the place kept across a switch, and the choice kept for the user.
#include "tests/bulk/BulkDriver.h"

#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/widgets/DbGridText.h"
#include "platform/widgets/DbText.h"
#include "ui/fcp/FcpBulkActions.h"
#include "ui/fcp/FcpListingLoader.h"
#include "ui/fcp/FcpNcmView.h"
#ifdef QUORVANE_XLSX
#include "ui/fcp/XlsxReader.h"
#endif

#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {
// The hard NCMs of the listing's tests: "abc", "ABC", "Abc ", "ÁBC" and "àbc" are one NCM for the
// server, as are "12345678 " and "12345678".
const QString kProducts = QStringLiteral(
    "INSERT INTO produto (codigoproduto, descricao, ncm) VALUES"
    " (1, 'Caneta', 'abc'), (2, 'Lápis', 'ABC'), (3, 'Régua', 'Abc '),"
    " (4, 'Borracha', '12345678 '), (5, 'Estojo', '12345678'),"
    " (6, 'Caderno', '9608.10.00'), (7, 'Agenda', 'ÁBC'), (8, 'Pasta', 'àbc'),"
    " (9, 'Sem NCM', NULL), (10, 'NCM vazia', ''), (11, 'NCM de brancos', '   '),"
    " (0, 'Código zero', '12345678'), (NULL, 'Sem código', '12345678'),"
    " (12, 'abacate', '87654321'), (12, 'Abacaxi', '87654321'), (12, NULL, '87654321'),"
    " (13, NULL, '87654321'), (14, '', '87654321'), (14, 'zebra', '87654321'),"
    " (15, 'ação', '11112222'), (15, 'acao b', '11112222'), (15, 'Ação', '11112223'),"
    " (16, 'Um', '99990000'), (16, 'Dois', '99990001'), (17, 'Outro um', '99990000');\n"
    "INSERT INTO fcpuf (uf, ncm, fcp) VALUES"
    " ('AC', 'ABC', 1.5), ('AL', '12345678', 2), ('AM', '9608.10.00', 1), ('CE', '87654321', 1.25),"
    " ('BA', 'abc ', 0.5), ('MT', '11112222', 1.5), ('SC', '11112223', 2), ('PB', '99990001', 0);\n"
    "CREATE TABLE escritas (n INT NOT NULL);\nINSERT INTO escritas VALUES (0);\n"
    "CREATE TRIGGER conta_inclusao AFTER INSERT ON fcpuf FOR EACH ROW UPDATE escritas SET n = n + 1;\n"
    "CREATE TRIGGER conta_alteracao AFTER UPDATE ON fcpuf FOR EACH ROW UPDATE escritas SET n = n + 1;");

QString fixture() {
    return ufRows({{QStringLiteral("SE"), QStringLiteral("N")}}) + u'\n' + kProducts;
}

struct NcmGrid : BulkDriver {
    NcmGrid() : BulkDriver(fixture()) {}
    FcpNcmView* view() const { return w->ncmView(); }
    void switchView() {
        view()->action()->trigger();
        QApplication::processEvents();
    }
    int visual(const QString& field) const { return g->horizontalHeader()->visualIndex(fx.column(field)); }
    // The grid row of the NCM of this product (in either view).
    int gridRowOf(int code) const { return g->gridRow(rowOf(code)); }
    bool goTo(int code, const QString& field) {
        g->setFocus();
        w->SemDigitacao = true;
        const bool moved = g->requestMove(gridRowOf(code), visual(field));
        w->SemDigitacao = true;
        return moved;
    }
    int writes() {
        Connection c;
        c.setSettings(fx.db.settings());
        Query q(&c);
        Field* n = q.addField(QStringLiteral("n"), FieldType::Float);
        q.setSql(QStringLiteral("SELECT n FROM escritas"));
        q.open();
        return int(n->asFloat());
    }
    void resetWrites() { fx.db.exec(QStringLiteral("UPDATE escritas SET n = 0;")); }
    QString shown(int code, const QString& field) const {
        return fx.cellText(g->gridRow(rowOf(code)), field);
    }
};
} // namespace

class TestNcmView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void rowsAreTheServersGroups();
    void typingWritesOnceAndShowsInEveryProduct();
    void pastedBlockGoesToEachNcm();
    void copyAndExportShowTheNcmRows();
    void switchKeepsThePlace();
    void menuShortcutAndKeptChoice();
};

void TestNcmView::rowsAreTheServersGroups() {
    NcmGrid t;
    QVERIFY(t.w->listingLoader().handedToServer().isEmpty());
    t.switchView();
    QVERIFY(t.view()->isOn());
    QCOMPARE(t.g->columnAt(0).fieldName, QStringLiteral("ncm"));
    QCOMPARE(t.g->columnAt(1).title, QStringLiteral("Produtos"));
    QCOMPARE(t.g->columnAt(2).fieldName, QStringLiteral("descricao"));
    for (int i = 3; i < 30; ++i)
        QCOMPARE(t.g->columnAt(i).fieldName, u'_' + SiglasUF[i]);

    // Every NCM row as the grid shows it goes into a table of the server, whose column takes the
    // collation of produto.ncm; the server then joins it with its own grouping of the listing.
    const int rows = t.g->model()->rowCount();
    QString values;
    for (int r = 0; r < rows; ++r) {
        const int q = t.g->queryRow(r);
        const QString ncm = t.w->myqryFCP->textAt(q, t.w->myqryFCPncm->index());
        const QString description = t.w->myqryFCP->textAt(q, t.w->myqryFCPdescricao->index());
        values += QStringLiteral("%1(%2, '%3', %4, '%5', '%6')")
                      .arg(r ? QStringLiteral(", ") : QString())
                      .arg(r)
                      .arg(QString(ncm).replace(u'\'', QStringLiteral("''")))
                      .arg(t.fx.cellText(r, QStringLiteral("produtos")))
                      .arg(QString(description).replace(u'\'', QStringLiteral("''")))
                      .arg(t.fx.cellText(r, QStringLiteral("_AC")));
        QCOMPARE(t.fx.cellText(r, QStringLiteral("ncm")), ncm);
    }
    t.fx.db.exec(QStringLiteral(
                     "CREATE TABLE vista (linha INT, ncm VARCHAR(15), produtos INT,"
                     " descricao VARCHAR(100), ac VARCHAR(10)) CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;\n"
                     "INSERT INTO vista VALUES ") +
                 values + u';');
    // One row per NCM of the listing; the count of its products (code and NCM pairs); the
    // description of its product of the smallest code; AC's percentage as the product view shows it.
    const QString grouped = QStringLiteral(
        "SELECT p.ncm, COUNT(*) AS produtos, MIN(p.codigoproduto) AS menor FROM"
        " (SELECT codigoproduto, ncm FROM produto WHERE codigoproduto IS NOT NULL AND codigoproduto <> ''"
        " AND ncm <> '' GROUP BY codigoproduto, ncm) p GROUP BY p.ncm");
    Connection c;
    c.setSettings(t.fx.db.settings());
    auto count = [&](const QString& sql) {
        Query q(&c);
        Field* n = q.addField(QStringLiteral("n"), FieldType::Float);
        q.setSql(sql);
        q.open();
        return int(n->asFloat());
    };
    const int groups = count(QStringLiteral("SELECT COUNT(*) AS n FROM (") + grouped + QStringLiteral(") g"));
    QCOMPARE(rows, groups);
    QCOMPARE(groups, 8);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(DISTINCT v.linha) AS n FROM vista v JOIN (") + grouped +
                   QStringLiteral(") g ON g.ncm = v.ncm AND g.produtos = v.produtos"
                                  " AND v.descricao = (SELECT MIN(descricao) FROM produto p"
                                  " WHERE p.codigoproduto = g.menor AND p.ncm = g.ncm)"
                                  " AND v.ac = COALESCE((SELECT REPLACE(FORMAT(f.fcp, 2), '.', ',')"
                                  " FROM fcpuf f WHERE f.uf = 'AC' AND f.ncm = g.ncm), '')")),
             groups);
    // In the order of their text; the footer names the NCM and its products.
    QCOMPARE(t.fx.cellText(0, QStringLiteral("ncm")), QStringLiteral("11112222"));
    QVERIFY(t.goTo(1, QStringLiteral("_AC")));
    QCOMPARE(t.w->dbtxtcodigoproduto->text(), QStringLiteral("abc"));
    QCOMPARE(t.w->findChild<QLabel*>(QStringLiteral("lblProdutosNcm"))->text(), QStringLiteral("5 produtos"));
    QCOMPARE(t.w->lblContagem->text(), QStringLiteral("8 NCMs, 16 produtos"));
}

void TestNcmView::typingWritesOnceAndShowsInEveryProduct() {
    NcmGrid t;
    t.switchView();
    QVERIFY(t.goTo(2, QStringLiteral("_MA")));
    t.resetWrites();
    t.keys(QStringLiteral("1,5{Enter}"));
    QCOMPARE(t.writes(), 1);
    QCOMPARE(t.currentField(), QStringLiteral("_MG"));
    QCOMPARE(t.fx.stored(QStringLiteral("MA"), QStringLiteral("abc")), QStringLiteral("1.5"));
    // Above the limit: refused in this view as in the other, nothing written.
    QVERIFY(t.goTo(5, QStringLiteral("_BA")));
    t.keys(QStringLiteral("2,5{Enter}"));
    QCOMPARE(t.fx.boxes.texts().value(0), QStringLiteral("Valor deve ser até 2,00%"));
    QCOMPARE(t.currentField(), QStringLiteral("_BA"));
    QCOMPARE(t.writes(), 1);
    t.keys(QStringLiteral("{Esc}"));
    // Every product of the NCM shows it in the product view, at once, and no other product does.
    t.switchView();
    QVERIFY(!t.view()->isOn());
    for (int code : {1, 2, 3, 7, 8})
        QCOMPARE(t.shown(code, QStringLiteral("_MA")), QStringLiteral("1,50"));
    for (int code : {4, 5, 6, 12})
        QCOMPARE(t.shown(code, QStringLiteral("_MA")), QString());
    // And what is saved in the product view shows in the NCM view.
    QVERIFY(t.go(4, QStringLiteral("_TO")));
    t.keys(QStringLiteral("0,75{Tab}"));
    QCOMPARE(t.writes(), 2);
    t.switchView();
    QCOMPARE(t.shown(5, QStringLiteral("_TO")), QStringLiteral("0,75"));
    QCOMPARE(t.shown(1, QStringLiteral("_MA")), QStringLiteral("1,50"));
}

void TestNcmView::pastedBlockGoesToEachNcm() {
    NcmGrid t;
    t.switchView();
    // From the NCM "12345678" down over "87654321": two NCMs, two UFs, one write each.
    QVERIFY(t.goTo(5, QStringLiteral("_AC")));
    QCOMPARE(t.gridRowOf(12), t.g->currentRow() + 1);
    t.resetWrites();
    QGuiApplication::clipboard()->setText(QStringLiteral("1\t0,5\n2\t\n"));
    QTest::keyClick(t.g, Qt::Key_V, Qt::ControlModifier);
    QVERIFY2(t.fx.boxes.boxes.isEmpty(), qPrintable(t.fx.boxes.texts().join(u'\n')));
    QCOMPARE(t.writes(), 3);
    QCOMPARE(t.fx.stored(QStringLiteral("AC"), QStringLiteral("12345678")), QStringLiteral("1"));
    QCOMPARE(t.fx.stored(QStringLiteral("AL"), QStringLiteral("12345678")), QStringLiteral("0.5"));
    QCOMPARE(t.fx.stored(QStringLiteral("AC"), QStringLiteral("87654321")), QStringLiteral("2"));
    t.switchView();
    for (int code : {4, 5})
        QCOMPARE(t.shown(code, QStringLiteral("_AL")), QStringLiteral("0,50"));
    for (int code : {12, 13, 14})
        QCOMPARE(t.shown(code, QStringLiteral("_AC")), QStringLiteral("2,00"));
    // On the NCM that the server takes "abc", "ABC", "Abc ", "ÁBC" and "àbc" for: all five show it.
    t.switchView();
    QVERIFY(t.goTo(1, QStringLiteral("_PA")));
    QGuiApplication::clipboard()->setText(QStringLiteral("1,25\t0,75"));
    QTest::keyClick(t.g, Qt::Key_V, Qt::ControlModifier);
    t.switchView();
    for (int code : {1, 2, 3, 7, 8})
        QCOMPARE(t.shown(code, QStringLiteral("_PB")), QStringLiteral("0,75"));
    // In the product view, "ÁBC" and "àbc" are that one NCM too: two values for it in one block are
    // refused, nothing written.
    QVERIFY(!t.view()->isOn());
    QCOMPARE(t.rowOf(8), t.rowOf(7) + 1);
    QVERIFY(t.go(7, QStringLiteral("_RS")));
    t.resetWrites();
    QGuiApplication::clipboard()->setText(QStringLiteral("1\n2\n"));
    QTest::keyClick(t.g, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(t.fx.boxes.texts().value(0).contains(QStringLiteral("recebe dois valores diferentes")));
    QCOMPARE(t.writes(), 0);
    t.fx.boxes.boxes.clear();
    // A block longer than the NCMs listed is refused whole.
    t.switchView();
    QVERIFY(t.goTo(6, QStringLiteral("_AC")));
    QCOMPARE(t.g->currentRow(), t.g->model()->rowCount() - 4);
    t.resetWrites();
    QGuiApplication::clipboard()->setText(QStringLiteral("1\n1\n1\n1\n1\n"));
    QTest::keyClick(t.g, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(t.fx.boxes.texts().value(0).contains(QStringLiteral("passa da última linha")));
    QCOMPARE(t.writes(), 0);
}

void TestNcmView::copyAndExportShowTheNcmRows() {
    NcmGrid t;
    t.switchView();
    // "Aplicar" from this view: one write per NCM listed, every product and NCM row showing it.
    t.resetWrites();
    t.prompts.textAnswer = QStringLiteral("0,5");
    t.fx.boxes.confirmAnswer = true;
    QVERIFY(t.trigger(QStringLiteral("_GO"), "actAplicar"));
    QCOMPARE(t.fx.boxes.texts().value(0),
             QStringLiteral("Gravar 0,50 em GO para 8 NCMs de 16 produtos listados?"));
    QCOMPARE(t.writes(), 8);
    for (int r = 0; r < t.g->model()->rowCount(); ++r)
        QCOMPARE(t.fx.cellText(r, QStringLiteral("_GO")), QStringLiteral("0,50"));
    QVERIFY(t.goTo(1, QStringLiteral("ncm")));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(t.g, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
    const QByteArray csv = DbGridText::semicolonSeparated(*t.g);
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + 8);
    QVERIFY(lines[0].startsWith(QStringLiteral("NCM;Produtos;Descrição;AC;AL;")));
    QVERIFY(lines.contains(QStringLiteral("abc;5;Caneta;1,5;;;;0,5;;;;0,5") + QString(18, u';')));
#ifdef QUORVANE_XLSX
    // The workbook too: one row per NCM, the count a number.
    t.prompts.fileAnswer = QDir(t.dir.path()).filePath(QStringLiteral("ncms.xlsx"));
    QVERIFY(t.trigger(QStringLiteral("_AC"), "actExportar"));
    const XlsxReader::Sheet sheet = XlsxReader::firstSheet(t.readFile(t.prompts.fileAnswer));
    QCOMPARE(sheet.rows.size(), 1 + 8);
    QCOMPARE(sheet.rows.first().fields.mid(0, 3),
             QStringList({QStringLiteral("NCM"), QStringLiteral("Produtos"), QStringLiteral("Descrição")}));
    QStringList starts;
    for (const auto& row : sheet.rows)
        starts.append(row.fields.mid(0, 4).join(u'|'));
    QVERIFY2(starts.contains(QStringLiteral("abc|5|Caneta|1.50")), qPrintable(starts.join(u'\n')));
#endif
}

void TestNcmView::switchKeepsThePlace() {
    NcmGrid t;
    QVERIFY(t.go(5, QStringLiteral("_BA")));
    t.switchView();
    // The NCM of code 5, in the same column.
    QCOMPARE(t.g->currentRow(), t.gridRowOf(5));
    QCOMPARE(t.currentField(), QStringLiteral("_BA"));
    QCOMPARE(t.w->myqryFCPncm->asString().trimmed(), QStringLiteral("12345678"));
    // Back on the same NCM: the product the user was on.
    t.switchView();
    QCOMPARE(t.codeAt(t.w->myqryFCP->recNo()), 5);
    QCOMPARE(t.g->currentRow(), t.rowOf(5));
    QCOMPARE(t.currentField(), QStringLiteral("_BA"));
    // Moved to another NCM meanwhile: its product of the smallest code. The code column and the
    // count stand for each other.
    QVERIFY(t.go(5, QStringLiteral("codigoproduto")));
    t.switchView();
    QCOMPARE(t.currentField(), QStringLiteral("produtos"));
    QVERIFY(t.goTo(16, QStringLiteral("_SP")));
    t.switchView();
    QCOMPARE(t.codeAt(t.w->myqryFCP->recNo()), 16);
    QCOMPARE(t.w->myqryFCPncm->asString(), QStringLiteral("99990000"));
    QCOMPARE(t.currentField(), QStringLiteral("_SP"));
    // A value typed and refused keeps the view: the cell is not left.
    t.switchView();
    QVERIFY(t.goTo(16, QStringLiteral("_BA")));
    t.keys(QStringLiteral("3"));
    t.switchView();
    QVERIFY(t.view()->isOn());
    QCOMPARE(t.fx.boxes.texts().value(0), QStringLiteral("Valor deve ser até 2,00%"));
    // Filtrar in this view groups the new listing.
    t.keys(QStringLiteral("{Esc}"));
    t.w->edtFiltro->setText(QStringLiteral("9999*"));
    t.w->Filtra();
    QCOMPARE(t.g->model()->rowCount(), 2);
    QCOMPARE(t.fx.cellText(0, QStringLiteral("produtos")), QStringLiteral("2"));
    // A filter that finds nothing: the one blank line, in this view and back in the other.
    t.w->edtFiltro->setText(QStringLiteral("nada disso"));
    t.w->Filtra();
    QCOMPARE(t.g->model()->rowCount(), 1);
    QCOMPARE(t.fx.cellText(0, QStringLiteral("produtos")), QString());
    QCOMPARE(t.w->lblContagem->text(), QStringLiteral("Nenhum produto encontrado"));
    t.switchView();
    QVERIFY(!t.view()->isOn());
    QCOMPARE(t.g->model()->rowCount(), 1);
    t.switchView();
    QVERIFY(t.view()->isOn());
    QVERIFY2(t.fx.boxes.texts().size() == 1, qPrintable(t.fx.boxes.texts().join(u'\n')));
}

void TestNcmView::menuShortcutAndKeptChoice() {
    NcmGrid t;
    std::unique_ptr<QMenu> menu = t.menu(QStringLiteral("_AC"));
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String("actUmNcmPorLinha"))
            entry = a;
    QVERIFY(entry);
    QCOMPARE(entry->text(), QStringLiteral("Um NCM por linha"));
    QVERIFY(!entry->shortcut().isEmpty());
    // The shortcut, from the grid.
    QVERIFY(QTest::qWaitForWindowActive(t.w));
    QTest::keySequence(t.g, entry->shortcut());
    QVERIFY(t.view()->isOn());
    QCOMPARE(entry->text(), QStringLiteral("Um produto por linha"));
    t.g->horizontalHeader()->resizeSection(t.fx.column(QStringLiteral("_AC")), 70);
    QVERIFY(t.w->close());
    {
        // The next start for this user opens in the NCM view, the widths as they were left.
        TfrmFCP_NCM_UF next;
        QVERIFY(next.ncmView()->isOn());
        QCOMPARE(next.dbgrdCFP->columnAt(1).fieldName, QStringLiteral("produtos"));
        QCOMPARE(next.dbgrdCFP->model()->rowCount(), 8);
        QCOMPARE(next.dbgrdCFP->columnWidth(next.dbgrdCFP->logicalColumnOfField(QStringLiteral("_AC"))), 70);
        next.ncmView()->action()->trigger();
        QVERIFY(!next.ncmView()->isOn());
        QCOMPARE(next.dbgrdCFP->columnWidth(0), 60);
        QVERIFY(next.close());
    }
    TfrmFCP_NCM_UF third;
    QVERIFY(!third.ncmView()->isOn());
    QCOMPARE(third.dbgrdCFP->columnAt(0).fieldName, QStringLiteral("codigoproduto"));
}

QTEST_MAIN(TestNcmView)
#include "tst_ncm_view.moc"
