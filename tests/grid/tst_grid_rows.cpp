// A DbGrid that shows one row for each group of its query's rows: what item views see of its model
// (QAbstractItemModelTester), the grid rows read from the rows that stand for the groups, the
// current row always a standing one, changes to rows nobody sees telling nothing, and a computed
// column; a value stored into many rows at once, told to the views and the labels once. The query's
// rows are made in memory: no server is involved.
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/widgets/DbGrid.h"
#include "platform/widgets/DbGridRows.h"
#include "platform/widgets/DbGridText.h"
#include "platform/widgets/DbText.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>

class TestGridRows : public QObject {
    Q_OBJECT
private slots:
    void groupsShownThroughTheirRows();
    void valueStoredIntoManyRows();
};

void TestGridRows::groupsShownThroughTheirRows() {
    // Rows 0..5 in groups {0, 3}, {1, 4, 5}, {2}: shown by rows 3, 1 and 2, in that order.
    Query q(nullptr);
    Field* name = q.addField(QStringLiteral("nome"), FieldType::String, 10);
    Field* value = q.addField(QStringLiteral("valor"), FieldType::Float);
    q.load([&](RecordWriter& w) {
        const char* names[] = {"a0", "b1", "c2", "a3", "b4", "b5"};
        for (int r = 0; r < 6; ++r) {
            w.appendRow();
            w.setText(r, name->index(), names[r], 2);
            w.setFloat(r, value->index(), r);
        }
    });
    DataSource source(&q);
    DbGrid grid;
    grid.setDataSource(&source);
    QVector<DbColumn> columns{{QStringLiteral("nome"), QStringLiteral("Nome")},
                              {QStringLiteral("valor"), QStringLiteral("Valor")},
                              {QStringLiteral("conta"), QStringLiteral("Conta")}};
    const int counts[] = {2, 3, 1};
    columns[2].value = [&counts](int gridRow) -> QVariant { return counts[gridRow]; };
    grid.setColumns(columns);
    QAbstractItemModel* model = grid.model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model->rowCount(), 6);

    q.setRecNo(4);
    grid.setShownRows(
        std::make_shared<const DbGridRows>(std::vector<int>{3, 1, 2}, std::vector<int>{0, 1, 2, 0, 1, 1}));
    QCOMPARE(model->rowCount(), 3);
    // Row 4 was current: its group's row 1 stands for it now.
    QCOMPARE(q.recNo(), 1);
    QCOMPARE(grid.currentRow(), 1);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("a3"));
    QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("c2"));
    QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("3"));
    QVERIFY(model->index(1, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);

    // Moving to a grid row makes its standing row current; another row of a group made current
    // is replaced by the standing one.
    QVERIFY(grid.requestMove(0, 1));
    QCOMPARE(q.recNo(), 3);
    q.setRecNo(5);
    QCOMPARE(q.recNo(), 1);
    QCOMPARE(grid.currentRow(), 1);

    // A change to a row nobody sees tells the view nothing; one to a standing row, its grid row.
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    q.setStoredValue(4, value->index(), 40);
    QCOMPARE(changes.count(), 0);
    q.setStoredValue(2, value->index(), 20);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().at(0).value<QModelIndex>().row(), 2);
    QCOMPARE(model->index(2, 1).data().toString(), QStringLiteral("20"));

    // The rows as text, as copy and export take them: grid rows, the computed column with them.
    QCOMPARE(DbGridText::tabSeparated(grid, 0, 2, 0, 2), QStringLiteral("a3\t3\t2\nb1\t1\t3\nc2\t20\t1\n"));
    QVERIFY(DbGridText::semicolonSeparated(grid).endsWith("c2;20;1\r\n"));
    // Many rows at once: only the standing ones are told, in one span.
    changes.clear();
    q.setStoredValues({4, 5, 0}, value->index(), 9);
    QCOMPARE(changes.count(), 0);
    q.setStoredValues({4, 2, 5, 3}, value->index(), 21);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(changes.first().at(1).value<QModelIndex>().row(), 2);
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("21"));
    QCOMPARE(model->index(2, 1).data().toString(), QStringLiteral("21"));
    QCOMPARE(q.floatAt(4, value->index()), 21.0);
    QCOMPARE(q.floatAt(0, value->index()), 9.0);

    // Every row again; closing the query drops the groups with the rows they were made of.
    grid.setShownRows(nullptr);
    QCOMPARE(model->rowCount(), 6);
    QCOMPARE(grid.currentRow(), 1);
    grid.setShownRows(
        std::make_shared<const DbGridRows>(std::vector<int>{3, 1, 2}, std::vector<int>{0, 1, 2, 0, 1, 1}));
    q.close();
    QVERIFY(!grid.showsGroups());
    QCOMPARE(model->rowCount(), 1);
}

// A save copies its value to every row of the same NCM: the rows get it, each view hears of it once
// (one span), the label of the current row follows when that row is among them, and the row being
// edited takes it into its edit buffer, as one row's setStoredValue does.
void TestGridRows::valueStoredIntoManyRows() {
    Query q(nullptr);
    Field* value = q.addField(QStringLiteral("valor"), FieldType::Float);
    q.load([&](RecordWriter& w) {
        for (int r = 0; r < 6; ++r) {
            w.appendRow();
            w.setFloat(r, value->index(), r);
        }
    });
    DataSource source(&q);
    DbGrid grid;
    grid.setDataSource(&source);
    grid.setColumns({{QStringLiteral("valor"), QStringLiteral("Valor")}});
    DbText label;
    label.setDataSource(&source);
    label.setDataField(QStringLiteral("valor"));
    QAbstractItemModel* model = grid.model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    q.setRecNo(1);
    QCOMPARE(label.text(), QStringLiteral("1"));

    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QSignalSpy oneRow(&q, &Query::rowChanged);
    QSignalSpy manyRows(&q, &Query::rowsChanged);
    // Rows past either end are left out.
    q.setStoredValues({4, 1, 9, -1, 2}, value->index(), 7);
    QCOMPARE(manyRows.count(), 1);
    QCOMPARE(manyRows.first().at(0).value<std::vector<int>>(), (std::vector<int>{4, 1, 2}));
    QCOMPARE(oneRow.count(), 0);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().at(0).value<QModelIndex>(), model->index(1, 0));
    QCOMPARE(changes.first().at(1).value<QModelIndex>(), model->index(4, 0));
    for (int r = 0; r < 6; ++r)
        QCOMPARE(model->index(r, 0).data().toString(),
                 r == 1 || r == 2 || r == 4 ? QStringLiteral("7") : QString::number(r));
    QCOMPARE(label.text(), QStringLiteral("7"));

    // Rows other than the current one leave its label as it is; none at all tells nothing.
    q.setStoredValues({3, 5}, value->index(), 8);
    QCOMPARE(label.text(), QStringLiteral("7"));
    changes.clear();
    manyRows.clear();
    q.setStoredValues({}, value->index(), 8);
    q.setStoredValues({6, 99}, value->index(), 8);
    QCOMPARE(manyRows.count(), 0);
    QCOMPARE(changes.count(), 0);

    // The row being edited shows the value from its buffer; cancelling the edit shows what is stored.
    q.edit();
    q.setStoredValues({1, 0}, value->index(), 5);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("5"));
    QCOMPARE(label.text(), QStringLiteral("5"));
    QCOMPARE(q.floatAt(0, value->index()), 5.0);
    q.cancel();
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("7"));
    QCOMPARE(label.text(), QStringLiteral("7"));
}

QTEST_MAIN(TestGridRows)
#include "tst_grid_rows.moc"
