// The main window in a real window system: activation, message boxes over it, "Saída".
#include "tests/fcp/WindowFixture.h"

#include "platform/widgets/MessageBoxes.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void activationArmsTheFlagOnce();
    void saidaEndsTheWindow();
};

void TestWindow::activationArmsTheFlagOnce() {
    WindowFixture fx(ufRows() + QStringLiteral("\nINSERT INTO produto VALUES (1, 'Primeiro', 'N1');"));
    auto* w = fx.window();
    QVERIFY(!w->SemDigitacao);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QVERIFY(w->SemDigitacao);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->edtFiltro));

    // A real modal box over the window: closing it activates the window again in Qt, which must
    // not count as an activation.
    w->SemDigitacao = false;
    MessageBoxes::install(nullptr);
    QTimer::singleShot(300, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            QTest::keyClick(box, Qt::Key_Return);
    });
    MessageBoxes::current().showRefusal(QStringLiteral("Valor deve ser até 2,00%"));
    QTRY_VERIFY(w->isActiveWindow());
    QApplication::processEvents();
    QVERIFY(!w->SemDigitacao);
}

void TestWindow::saidaEndsTheWindow() {
    WindowFixture fx(ufRows());
    auto* w = fx.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::mouseClick(w->btnFechar, Qt::LeftButton);
    QVERIFY(!w->isVisible());
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
