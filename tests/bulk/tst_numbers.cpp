// One reader of numbers for every way a percentage comes in: typed into a cell (or pasted into its
// open editor), pasted as a block, a line of an imported table, and the answer to "Aplicar um
// percentual…". Each text of one table goes through all four, which must agree: the same value
// stored, or the same refusal. And counts written as Brazilian Portuguese writes them, in the
// footer and in the bulk confirmation.
#include "tests/bulk/BulkDriver.h"

#include "ui/fcp/FcpImportPreview.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {
// One product, NCM 39269090, nothing stored yet.
const QString kFixture = ufRows({}) + QStringLiteral("\nINSERT INTO produto (codigoproduto, descricao, ncm) "
                                                     "VALUES (1, 'Caneta', '39269090');");

struct Numbers : BulkDriver {
    Numbers() : BulkDriver(kFixture) {}
    // "=value" as fcpuf holds BA's percentage afterwards, else the first line of the one box shown
    // (or of the import's refusal); "" when nothing was stored and nothing said.
    QString outcome(const QStringList& reasons) {
        const QString stored = fx.stored(QStringLiteral("BA"), QStringLiteral("39269090"));
        if (!stored.isEmpty())
            return u'=' + stored;
        return reasons.isEmpty() ? QString() : reasons.first().section(u'\n', 0, 0);
    }
};

QString typed(const QString& text) {
    Numbers t;
    if (!t.go(1, QStringLiteral("_BA")))
        return QStringLiteral("no cell");
    // A key opens the editor; its own paste of a single value over what was typed brings what a
    // cell takes beyond the keys it lets through.
    t.keys(QStringLiteral("1"));
    QGuiApplication::clipboard()->setText(text);
    t.keys(QStringLiteral("{Home}{S-End}{S-Ins}{Enter}"));
    return t.outcome(t.fx.boxes.texts());
}

QString pastedBlock(const QString& text) {
    Numbers t;
    if (!t.go(1, QStringLiteral("_BA")))
        return QStringLiteral("no cell");
    QGuiApplication::clipboard()->setText(text + u'\t' + text + u'\n');
    QTest::keyClick(t.g, Qt::Key_V, Qt::ControlModifier);
    return t.outcome(t.fx.boxes.texts());
}

QString imported(const QString& text) {
    Numbers t;
    t.prompts.fileAnswer = t.writeFile(QStringLiteral("tabela.csv"), ("39269090;" + text + u'\n').toUtf8());
    QStringList refused;
    t.whenShown<FcpImportPreview>([&refused](FcpImportPreview* p) {
        if (!p)
            return;
        const QAbstractItemModel* m = p->tblRecusadas->model();
        for (int r = 0; r < m->rowCount(); ++r)
            refused.append(m->index(r, m->columnCount() - 1).data().toString());
        (p->btnGravar->isEnabled() ? p->btnGravar : p->btnCancelar)->click();
    });
    if (!t.trigger(QStringLiteral("_BA"), "actImportar"))
        return QStringLiteral("greyed");
    return t.outcome(refused + t.fx.boxes.texts());
}

QString answered(const QString& text) {
    Numbers t;
    t.prompts.textAnswer = text;
    t.fx.boxes.confirmAnswer = true;
    if (!t.trigger(QStringLiteral("_BA"), "actAplicar"))
        return QStringLiteral("greyed");
    QStringList boxes = t.fx.boxes.texts();
    // The confirmation asked before writing is no refusal.
    boxes.removeIf([](const QString& b) { return b.startsWith(QStringLiteral("Gravar ")); });
    return t.outcome(boxes);
}
} // namespace

class TestNumbers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void oneReaderForEveryPath_data();
    void oneReaderForEveryPath();
    void footerCountGrouped_data();
    void footerCountGrouped();
    void confirmationCountsGrouped();
};

void TestNumbers::oneReaderForEveryPath_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outcome");
    auto invalid = [](const char* t) {
        return QStringLiteral("'%1' is not a valid floating point value for field '_BA'")
            .arg(QLatin1String(t));
    };
    QTest::newRow("decimal comma") << "1,5"
                                   << "=1.5";
    QTest::newRow("a point alone") << "1.5"
                                   << "=1.5";
    QTest::newRow("blanks around") << " 0,25 "
                                   << "=0.25";
    QTest::newRow("per cent sign") << "1,5%"
                                   << "=1.5";
    QTest::newRow("per cent sign after a blank") << "1,5 %"
                                                 << "=1.5";
    QTest::newRow("the limit") << "2,00"
                               << "=2";
    QTest::newRow("a plus sign") << "+1"
                                 << "=1";
    QTest::newRow("zero") << "0"
                          << "=0";
    QTest::newRow("exponent") << "1e0" << invalid("1e0");
    QTest::newRow("negative exponent") << "1e-3" << invalid("1e-3");
    QTest::newRow("thousands separator") << "1.000,5" << invalid("1.000,5");
    QTest::newRow("per cent sign alone") << "%" << invalid("%");
    QTest::newRow("letters") << "abc" << invalid("abc");
    QTest::newRow("above 2,00") << "2,01"
                                << "Valor deve ser até 2,00%";
    QTest::newRow("negative") << "-0,5"
                              << "Valor não pode ser negativo";
}

void TestNumbers::oneReaderForEveryPath() {
    QFETCH(QString, text);
    QFETCH(QString, outcome);
    QCOMPARE(typed(text), outcome);
    QCOMPARE(pastedBlock(text), outcome);
    QCOMPARE(imported(text), outcome);
    QCOMPARE(answered(text), outcome);
}

void TestNumbers::footerCountGrouped_data() {
    QTest::addColumn<int>("products");
    QTest::addColumn<QString>("footer");
    QTest::newRow("one") << 1 << "1 produto";
    QTest::newRow("a thousand") << 1000 << "1.000 produtos";
    QTest::newRow("a deployment") << 100364 << "100.364 produtos";
}

void TestNumbers::footerCountGrouped() {
    QFETCH(int, products);
    QFETCH(QString, footer);
    BulkDriver t(ufRows({}) +
                 QStringLiteral("\nINSERT INTO produto (codigoproduto, descricao, ncm) "
                                "SELECT seq, 'Produto', CONCAT('N', seq MOD 5000) FROM seq_1_to_%1;")
                     .arg(products));
    QTRY_COMPARE(t.w->lblContagem->text(), footer);
}

void TestNumbers::confirmationCountsGrouped() {
    // Counts in the confirmation as Brazilian Portuguese writes them, thousands grouped by a point.
    BulkDriver t(ufRows({}) + QStringLiteral("\nINSERT INTO produto (codigoproduto, descricao, ncm) "
                                             "SELECT seq, 'Produto', CONCAT('N', seq) FROM seq_1_to_1234;"));
    t.prompts.textAnswer = QStringLiteral("1,5");
    t.fx.boxes.confirmAnswer = false;
    QVERIFY(t.trigger(QStringLiteral("_BA"), "actAplicar"));
    QCOMPARE(t.fx.boxes.texts(),
             QStringList{QStringLiteral("Gravar 1,50 em BA para 1.234 NCMs de 1.234 produtos listados?")});
    QCOMPARE(t.table(), QString());
}

QTEST_MAIN(TestNumbers)
#include "tst_numbers.moc"
