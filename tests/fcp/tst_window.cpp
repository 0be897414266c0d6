// The main window in a real window system: activation, message boxes over it, "Saída".
#include "tests/fcp/WindowFixture.h"

#include "platform/db/Query.h"
#include "platform/widgets/MessageBoxes.h"
#include "ui/uf/UAdesaoFCPUF.h"

#include <QHeaderView>
#include <QPushButton>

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
    void adesaoUFReReadsTheGrid();
};

void TestWindow::adesaoUFReReadsTheGrid() {
    WindowFixture fx(ufRows() + QStringLiteral("\nINSERT INTO produto VALUES (1, 'Primeiro', 'N1'), (2, 'Segundo', 'N2');"
                                              "\nINSERT INTO fcpuf VALUES ('AC', 'N1', 1.5);"));
    auto* w = fx.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(fx.cellText(0, "_AC"), QStringLiteral("1,50"));
    // Typed after the last "Filtrar": the re-read takes the text as it is now.
    w->edtFiltro->setText(QStringLiteral("N1"));
    bool sawDialog = false;
    QTimer::singleShot(200, [&] {
        auto* dialog = qobject_cast<TfrmAdesaoFCPUF*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        sawDialog = dialog->parent() == w;
        DbGrid* g = dialog->dbgrdUF;
        const int flag = g->logicalColumnOfField(QStringLiteral("UF_Aderiu_FCP"));
        const QRect cell = g->visualRect(g->model()->index(0, flag)); // AC, first by code
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        dialog->btnOK->click();
    });
    QTest::mouseClick(w->btnAlterarUF, Qt::LeftButton);
    QVERIFY(sawDialog);
    QVERIFY(w->findChildren<TfrmAdesaoFCPUF*>().isEmpty()); // released
    QCOMPARE(fx.db.scalar(QStringLiteral("SELECT UF_Aderiu_FCP FROM UF WHERE Sigla = 'AC'")), QStringLiteral("N"));
    QCOMPARE(w->myqryFCP->recordCount(), 1);
    QCOMPARE(w->myqryFCP->fieldByName(QStringLiteral("AC_Aderiu_FCP"))->asString(), QStringLiteral("N"));
    QCOMPARE(fx.cellText(0, "_AC"), QString());
    QVERIFY(!w->cellAcceptsTyping() || w->dbgrdCFP->columnAt(w->dbgrdCFP->currentLogicalColumn()).fieldName != "_AC");
}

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
