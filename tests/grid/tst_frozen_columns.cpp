// The kept columns of a table view on a plain model: what scrolls past them, how far the scroll
// goes, what a column needs to come into view, and what a moved column changes.
#include "platform/widgets/FrozenColumns.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {
// Three kept columns of 60, 232 and 84 pixels, then eight of 50.
struct Table {
    QStandardItemModel model{1, 11};
    QTableView view;
    QHeaderView* h;
    FrozenColumns kept;
    Table() : h(view.horizontalHeader()), kept(h) {
        view.setModel(&model);
        const int widths[] = {60, 232, 84, 50, 50, 50, 50, 50, 50, 50, 50};
        for (int c = 0; c < 11; ++c)
            h->resizeSection(c, widths[c]);
        kept.setCount(3);
    }
    QList<int> hidden() const {
        QList<int> out;
        for (int c = 0; c < 11; ++c)
            if (h->isSectionHidden(c))
                out.append(c);
        return out;
    }
};
} // namespace

class TestFrozenColumns : public QObject {
    Q_OBJECT
private slots:
    void range_data();
    void range();
    void scrollHidesWholeColumns();
    void scrollToShow_data();
    void scrollToShow();
    void movedColumns();
    void resetShowsAll();
};

void TestFrozenColumns::range_data() {
    QTest::addColumn<int>("viewport");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("page");
    // 376 pixels are kept; the eight others need 400.
    QTest::newRow("everything fits") << 776 << 0 << 8;
    QTest::newRow("one pixel short") << 775 << 1 << 7;
    QTest::newRow("room for three") << 376 + 150 << 5 << 3;
    QTest::newRow("room for less than one") << 376 + 20 << 7 << 1;
    QTest::newRow("not even the kept ones fit") << 200 << 7 << 1;
}

void TestFrozenColumns::range() {
    QFETCH(int, viewport);
    QFETCH(int, maximum);
    QFETCH(int, page);
    Table t;
    const FrozenColumns::Range r = t.kept.range(viewport);
    QCOMPARE(r.maximum, maximum);
    QCOMPARE(r.page, page);
    // The range counts widths, not what is hidden now.
    t.kept.apply(4);
    QCOMPARE(t.kept.range(viewport).maximum, maximum);
}

void TestFrozenColumns::scrollHidesWholeColumns() {
    Table t;
    t.kept.apply(2);
    QCOMPARE(t.kept.scrolled(), 2);
    QCOMPARE(t.hidden(), (QList<int>{3, 4}));
    // The kept ones stay at the left, the first column shown beside them.
    QCOMPARE(t.h->sectionPosition(0), 0);
    QCOMPARE(t.h->sectionPosition(2), 292);
    QCOMPARE(t.h->sectionPosition(5), 376);
    // Widths survive being out of view.
    QCOMPARE(t.kept.width(3), 50);
    QCOMPARE(t.kept.width(1), 232);
    t.kept.apply(0);
    QCOMPARE(t.hidden(), QList<int>());
    QCOMPARE(t.h->sectionSize(3), 50);
    // Never past the last column, never before the first.
    t.kept.apply(99);
    QCOMPARE(t.kept.scrolled(), 8);
    t.kept.apply(-3);
    QCOMPARE(t.kept.scrolled(), 0);
}

void TestFrozenColumns::scrollToShow_data() {
    QTest::addColumn<int>("scrolled");
    QTest::addColumn<int>("visual");
    QTest::addColumn<int>("expected");
    QTest::newRow("a kept column needs nothing") << 4 << 1 << 4;
    QTest::newRow("a column in view needs nothing") << 2 << 6 << 2;
    QTest::newRow("a column scrolled past comes first") << 4 << 5 << 2;
    QTest::newRow("a column beyond the right edge comes last") << 0 << 8 << 3;
    QTest::newRow("the last column") << 0 << 10 << 5;
}

void TestFrozenColumns::scrollToShow() {
    QFETCH(int, scrolled);
    QFETCH(int, visual);
    QFETCH(int, expected);
    Table t;
    t.kept.apply(scrolled);
    QCOMPARE(t.kept.scrollToShow(visual, 376 + 150), expected);
}

void TestFrozenColumns::movedColumns() {
    Table t;
    t.kept.apply(2);
    // A scrollable column dragged among the kept ones is kept; the product column it pushed out
    // scrolls with the others.
    t.h->moveSection(t.h->visualIndex(7), 1);
    t.kept.reapply();
    QCOMPARE(t.h->logicalIndex(1), 7);
    QVERIFY(!t.h->isSectionHidden(7));
    QCOMPARE(t.hidden(), (QList<int>{2, 3})); // visual 3 and 4 now
    QCOMPARE(t.kept.width(2), 84);
}

void TestFrozenColumns::resetShowsAll() {
    Table t;
    t.kept.apply(5);
    t.kept.reset();
    QCOMPARE(t.hidden(), QList<int>());
    QCOMPARE(t.kept.scrolled(), 0);
    QCOMPARE(t.kept.count(), 3);
}

QTEST_MAIN(TestFrozenColumns)
#include "tst_frozen_columns.moc"
