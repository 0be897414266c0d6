// The UF adhesion dialog shown modally on a real X display with a window manager: the focus on "OK"
// when it opens, the keys that close it (only through "OK") and those that do not.
#include "platform/db/Query.h"
#include "tests/uf/UfFixture.h"
#include "ui/uf/UAdesaoFCPUF.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

class TestUfModal : public QObject {
    Q_OBJECT
private slots:
    void keysOnOpening_data();
    void keysOnOpening();
    void clickOnOk();
};

void TestUfModal::keysOnOpening_data() {
    // Keys typed one after another into whatever holds the focus, from the moment the dialog opens.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("focusedColumn"); // where the grid's cursor ends, -1: the grid never got it
    QTest::newRow("Enter at once") << QList<int>{Qt::Key_Return} << true << -1;
    QTest::newRow("keypad Enter at once") << QList<int>{Qt::Key_Enter} << true << -1;
    QTest::newRow("Space at once") << QList<int>{Qt::Key_Space} << true << -1;
    QTest::newRow("Esc at once") << QList<int>{Qt::Key_Escape} << false << -1;
    QTest::newRow("Tab, Enter in the UF column") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << false << 0;
    QTest::newRow("Tab, Tab, Enter in the flag column")
        << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << true << 2;
    QTest::newRow("Tab, Tab, Space, Esc in the flag column")
        << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Escape} << false << 2;
}

void TestUfModal::keysOnOpening() {
    QFETCH(QList<int>, keys);
    QFETCH(bool, closes);
    QFETCH(int, focusedColumn);
    UfFixture f;
    auto d = std::make_unique<TfrmAdesaoFCPUF>(nullptr);

    bool active = false;
    QWidget* focusOnOpening = nullptr;
    bool closedByKeys = false;
    int columnAtEnd = -1;
    QWidget* focusAtEnd = nullptr;
    QTimer::singleShot(0, d.get(), [&] {
        active = QTest::qWaitForWindowActive(d.get());
        focusOnOpening = QApplication::focusWidget();
        for (int key : keys) {
            QWidget* target = QApplication::focusWidget();
            if (!target || !d->isVisible())
                break;
            QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            QCoreApplication::processEvents();
        }
        closedByKeys = !d->isVisible();
        if (!closedByKeys) {
            focusAtEnd = QApplication::focusWidget();
            columnAtEnd = d->dbgrdUF->currentLogicalColumn();
            d->close(); // not by OK: the modal result stays none
        }
    });
    const int result = d->showModal();

    QVERIFY(active);
    QCOMPARE(focusOnOpening, static_cast<QWidget*>(d->btnOK));
    QCOMPARE(closedByKeys, closes);
    QCOMPARE(result, closes ? TfrmPadrao1::ModalResultOK : TfrmPadrao1::ModalResultNone);
    if (!closes) {
        // Still open, the focus where the keys left it (the grid keeps it: Tab never leaves it).
        QVERIFY(focusAtEnd);
        if (focusedColumn >= 0) {
            QVERIFY(focusAtEnd == d->dbgrdUF || d->dbgrdUF->isAncestorOf(focusAtEnd));
            QCOMPARE(columnAtEnd, focusedColumn);
        }
    }
    QVERIFY(f.writes().isEmpty());
    QVERIFY(f.boxes.boxes.isEmpty());
}

void TestUfModal::clickOnOk() {
    UfFixture f;
    auto d = std::make_unique<TfrmAdesaoFCPUF>(nullptr);
    bool active = false;
    QTimer::singleShot(0, d.get(), [&] {
        active = QTest::qWaitForWindowActive(d.get());
        // A flip first, then OK: what was posted stays, the dialog closes with OK.
        clickCell(d.get(), 1, flagColumn(d.get()));
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    QCOMPARE(d->showModal(), TfrmPadrao1::ModalResultOK);
    QVERIFY(active);
    QVERIFY(!d->isVisible());
    QCOMPARE(f.writes(), QStringList{"U " + f.idOf("AL") + " S"});
    QCOMPARE(d->myqryUF->state(), Query::State::Browse);
}

QTEST_MAIN(TestUfModal)
#include "tst_uf_modal.moc"
