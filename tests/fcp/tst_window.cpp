// The main window in a real window system: activation, message boxes over it, "Saída".
#include "tests/fcp/WindowFixture.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/ServerErrorText.h"
#include "platform/widgets/ErrorHandler.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/WaitCursor.h"
#include "ui/uf/UAdesaoFCPUF.h"

#include <QHeaderView>
#include <QPushButton>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Drives the main window with real focus, clicks and modal boxes, and checks the outcome on the
// widgets and in the database. The tests run on the one GUI thread, so whatever must happen while
// a box, a dialog or a save blocks is prepared beforehand, as a QTimer::singleShot or in the wait
// cursor's onShown hook, and runs from inside the blocking call. Every test that needs the window
// builds its own WindowFixture from SQL rows; the long error test needs only the box.
class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void activationArmsTheFlagOnce();
    void saidaEndsTheWindow();
    void adesaoUFReReadsTheGrid();
    void clickDuringAWaitIsDropped();
    void longErrorFitsOnTheScreen_data();
    void longErrorFitsOnTheScreen();
};

namespace {
// The user's hand on the real display, while the program waits.
void xdotool(const QStringList& args) {
    // execute() blocks until xdotool has exited and gives a negative result if it cannot start. A
    // failed QCOMPARE leaves only this helper, so the calling test goes on, already marked as
    // failed.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), args), 0);
}
} // namespace

void TestWindow::clickDuringAWaitIsDropped() {
    WindowFixture fx(ufRows() + QStringLiteral("\nINSERT INTO produto VALUES (1, 'Primeiro', 'N1');"
                                               "\nINSERT INTO fcpuf VALUES ('CE', 'N1', 1.5);"));
    auto* w = fx.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    DbGrid* g = w->dbgrdCFP;
    g->setFocus();
    // requestMove takes the column's visual place, so the field's logical column is translated
    // through the header first.
    QVERIFY(g->requestMove(
        0, g->horizontalHeader()->visualIndex(g->logicalColumnOfField(QStringLiteral("_CE")))));
    w->SemDigitacao = true;

    // Another program holds the row; the save waits a second for it, then gives up.
    Dm->MyConnection1->execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
    Connection other;
    other.setSettings(fx.db.settings());
    other.open();
    // With autocommit on, the row lock would end with the SELECT itself and the save would
    // succeed. Off, it lasts until this connection closes.
    other.execute(QStringLiteral("SET autocommit = 0"));
    other.execute(QStringLiteral("SELECT fcp FROM fcpuf WHERE uf = 'CE' AND ncm = 'N1' FOR UPDATE"));

    // While the wait cursor shows, the user clicks "Saída" and types a 5.
    const QPoint saida = w->btnFechar->mapToGlobal(w->btnFechar->rect().center());
    int shown = 0;
    // The hook belongs to a shared object but captures locals by reference, so it has to be
    // cleared before this function returns.
    WaitCursor::instance()->onShown = [&] {
        ++shown;
        xdotool({QStringLiteral("mousemove"), QString::number(saida.x()), QString::number(saida.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        xdotool({QStringLiteral("type"), QStringLiteral("5")});
    };
    QTest::keyClick(g, Qt::Key_1);
    // The key 1 has moved the typing into the cell's editor, so Return goes to whichever widget
    // has the focus now, not to the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    WaitCursor::instance()->onShown = nullptr;
    QCOMPARE(shown, 1);
    // The key typed during a wait that failed does not answer the error's box: it is taken away,
    // and the box says so. The click does not close the window.
    QCOMPARE(fx.boxes.texts(),
             QStringList{ServerErrorText::explanation(1205) +
                         QStringLiteral("\n\nLock wait timeout exceeded; try restarting transaction.\n\n"
                                        "1 tecla digitada durante a espera não foi usada.")});
    // Gives a late click or key time to arrive, so that the three checks below would see its
    // effect.
    QTest::qWait(200);
    QCOMPARE(g->editor()->text(), QStringLiteral("1"));
    QVERIFY(w->isVisible());
    QCOMPARE(fx.boxes.boxes.size(), 1);

    // Once the wait is over, clicks count again.
    other.close();
    // Escape goes to the editor before the window is closed; the last check finds the 1.5 of the
    // start, not the typed 1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    xdotool({QStringLiteral("mousemove"), QString::number(saida.x()), QString::number(saida.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    QTRY_VERIFY(!w->isVisible());
    QCOMPARE(fx.stored("CE", "N1"), QStringLiteral("1.5"));
}

void TestWindow::longErrorFitsOnTheScreen_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("one long word") << QString(100000, u'x');
    // Each run of ten x becomes nine and a space: 10000 words, still 100000 characters, but with
    // places to break the line.
    QTest::newRow("long words")
        << QString(100000, u'x').replace(QStringLiteral("xxxxxxxxxx"), QStringLiteral("xxxxxxxxx "));
    QTest::newRow("many lines") << QStringLiteral("linha\n").repeated(5000);
}

void TestWindow::longErrorFitsOnTheScreen() {
    QFETCH(QString, text);
    MessageBoxes::install(nullptr);
    QRect box, screen;
    // Started before the error is raised, because handleException does not return until Return has
    // closed the box. If no box appears, the rectangle stays null and isValid() fails.
    QTimer::singleShot(300, [&] {
        if (QWidget* shown = QApplication::activeModalWidget()) {
            box = shown->frameGeometry();
            screen = shown->screen()->availableGeometry();
            QTest::keyClick(shown, Qt::Key_Return);
        }
    });
    handleException(std::make_exception_ptr(DbError(text, 1064)));
    QVERIFY(box.isValid());
    // The frame is compared with the available area, so the title bar counts and the desktop's
    // panels are left out.
    QVERIFY2(box.width() <= screen.width() && box.height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(box.width())
                            .arg(box.height())
                            .arg(screen.width())
                            .arg(screen.height())));
}

void TestWindow::adesaoUFReReadsTheGrid() {
    WindowFixture fx(
        ufRows() + QStringLiteral("\nINSERT INTO produto VALUES (1, 'Primeiro', 'N1'), (2, 'Segundo', 'N2');"
                                  "\nINSERT INTO fcpuf VALUES ('AC', 'N1', 1.5);"));
    auto* w = fx.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(fx.cellText(0, "_AC"), QStringLiteral("1,50"));
    // Typed after the last "Filtrar": the re-read takes the text as it is now.
    w->edtFiltro->setText(QStringLiteral("N1"));
    bool sawDialog = false;
    // The click on btnAlterarUF returns only after the dialog has closed, so the dialog is worked
    // from this timer.
    QTimer::singleShot(200, [&] {
        auto* dialog = qobject_cast<TfrmAdesaoFCPUF*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        sawDialog = dialog->parent() == w;
        DbGrid* g = dialog->dbgrdUF;
        const int flag = g->logicalColumnOfField(QStringLiteral("UF_Aderiu_FCP"));
        const QRect cell = g->visualRect(g->model()->index(0, flag)); // AC, first by code
        // visualRect gives viewport coordinates, so the click is sent to the viewport and not to
        // the grid.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        dialog->btnOK->click();
    });
    QTest::mouseClick(w->btnAlterarUF, Qt::LeftButton);
    QVERIFY(sawDialog);
    QVERIFY(w->findChildren<TfrmAdesaoFCPUF*>().isEmpty()); // released
    QCOMPARE(fx.db.scalar(QStringLiteral("SELECT UF_Aderiu_FCP FROM UF WHERE Sigla = 'AC'")),
             QStringLiteral("N"));
    // Two products were seeded and one is left, which shows that N1 was used without a click on
    // btnFiltra.
    QCOMPARE(w->myqryFCP->recordCount(), 1);
    QCOMPARE(w->myqryFCP->fieldByName(QStringLiteral("AC_Aderiu_FCP"))->asString(), QStringLiteral("N"));
    // The rate 1.5 for AC and N1 was seeded and showed as 1,50 before; with the flag at N the cell
    // is empty.
    QCOMPARE(fx.cellText(0, "_AC"), QString());
    QVERIFY(!w->cellAcceptsTyping() ||
            w->dbgrdCFP->columnAt(w->dbgrdCFP->currentLogicalColumn()).fieldName != "_AC");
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
    // Lets any activation event still queued run first, since a late one could arm the flag after
    // the check.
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
