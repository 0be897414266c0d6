// The main grid's model as item views see it: QAbstractItemModelTester checks every signal and
// answer of DbGridModel while the window lists, finds nothing, lists again and saves.
#include "tests/fcp/MainGridDriver.h"

#include "platform/db/Query.h"
#include "platform/widgets/DbGridModel.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {
// Products 1 and 2 share NCM N1, so that a save changes two rows.
const QString kFixture =
    ufRows() +
    QStringLiteral("\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES (1, 'Primeiro', 'N1'),"
                   " (2, 'Segundo', 'N1'), (3, 'Terceiro', 'N2');\n");
} // namespace

class TestGridModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void listingEmptyRereadAndSave();
};

void TestGridModel::listingEmptyRereadAndSave() {
    MainGridDriver d(kFixture);
    d.start();
    QAbstractItemModel* model = d.g->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);

    // A listing.
    QTest::mouseClick(d.w->btnFiltra, Qt::LeftButton);
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 30);

    // An empty result: one blank line.
    d.w->edtFiltro->setText(QStringLiteral("nenhum produto assim"));
    QTest::mouseClick(d.w->btnFiltra, Qt::LeftButton);
    QCOMPARE(d.w->myqryFCP->recordCount(), 0);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), QString());

    // Read again.
    d.w->edtFiltro->clear();
    QTest::mouseClick(d.w->btnFiltra, Qt::LeftButton);
    QCOMPARE(model->rowCount(), 3);
    QVERIFY(resets.size() >= 3);

    // A save: no reset, the cells of both rows of the NCM change.
    resets.clear();
    changes.clear();
    d.g->setFocus();
    QVERIFY(d.go(1, QStringLiteral("_AC")));
    d.keys(QStringLiteral("1,5{Enter}"));
    QCOMPARE(d.fx.stored(QStringLiteral("AC"), QStringLiteral("N1")), QStringLiteral("1.5"));
    QCOMPARE(resets.size(), 0);
    QVERIFY(!changes.isEmpty());
    const int column = d.fx.column(QStringLiteral("_AC"));
    for (int code : {1, 2})
        QCOMPARE(model->index(d.rowOf(code), column).data().toString(), QStringLiteral("1,50"));

    // A row added and dropped again, as the query does for a grid that may add rows.
    d.w->myqryFCP->append();
    QCOMPARE(model->rowCount(), 4);
    d.w->myqryFCP->cancel();
    QCOMPARE(model->rowCount(), 3);
}

QTEST_MAIN(TestGridModel)
#include "tst_grid_model.moc"
