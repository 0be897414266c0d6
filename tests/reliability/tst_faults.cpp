// Faults of the connection made on purpose through a loopback relay: a cut while the listing
// runs, while a cell is saved, between two actions, a server that refuses for a while, and a slow
// one. Each case checks what the user sees, what the grid shows and what the database holds.
#include "tests/reliability/GridDriver.h"

#include "tests/support/ReferenceListing.h"
#include "ui/fcp/FcpListing.h"

#include <QToolButton>

#include <mysql.h>

using namespace reliability;

namespace {
// Enough products that the rows are most of the listing's bytes, so that a cut at nine tenths of
// them lands among the rows.
QString manyProducts() {
    QStringList values;
    for (int i = 1; i <= 400; ++i)
        values.append(QStringLiteral("(%1, 'Produto número %1', 'NCM%2')").arg(i).arg(i % 50));
    return ufRows() + QStringLiteral("\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES ") +
           values.join(u',') +
           QStringLiteral(";\nINSERT INTO fcpuf (uf, ncm, fcp) VALUES ('BA', 'NCM7', 1.25);\n") +
           kFcpufWriteLog;
}

// The session id that the program's connection has right now (0 when it is closed).
unsigned long sessionOf(Connection* c) {
    return c->isOpen() ? mysql_thread_id(c->handle()) : 0;
}

// KILL returns before the server has ended the session; wait until it has.
void killSession(TestDatabase& db, unsigned long id) {
    db.exec(QStringLiteral("KILL CONNECTION %1;").arg(id));
    const QString alive =
        QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(id);
    QTRY_COMPARE_WITH_TIMEOUT(db.scalar(alive), QStringLiteral("0"), 10000);
}
} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void cutDuringListing_data();
    void cutDuringListing();
    void cutDuringSave_data();
    void cutDuringSave();
    void restartBetweenActions_data();
    void restartBetweenActions();
    void slowServerLosesNothing();
};

void TestFaults::cutDuringListing_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("cut just before Filtrar") << "before";
    QTest::newRow("cut in the middle of the rows") << "mid-result";
    QTest::newRow("server refuses until it is back") << "refusing";
}

void TestFaults::cutDuringListing() {
    QFETCH(QString, fault);
    GridDriver d(manyProducts());
    QVERIFY(d.fx.boxes.boxes.isEmpty());
    const int rows = d.w->myqryFCP->recordCount();
    QCOMPARE(rows, 400);

    if (fault == "mid-result") {
        // One Filtrar is the same bytes every time: measure one, then cut at nine tenths of it.
        const qint64 start = d.relay->serverBytes();
        QTest::mouseClick(d.w->btnFiltra, Qt::LeftButton);
        const qint64 once = d.relay->serverBytes() - start;
        QTest::mouseClick(d.w->btnFiltra, Qt::LeftButton);
        QCOMPARE(d.relay->serverBytes() - start, 2 * once);
        d.relay->cutAfterServerBytes(once * 9 / 10);
    } else {
        d.relay->cutAll();
        if (fault == "refusing")
            d.relay->setRefuse(true);
    }
    QTest::mouseClick(d.w->btnFiltra, Qt::LeftButton);
    QCOMPARE(d.fx.boxes.boxes.size(), 1);
    QCOMPARE(d.fx.boxes.boxes[0].kind, RecordingMessageBoxes::Box::Error);
    QCOMPARE(d.fx.boxes.boxes[0].caption, QStringLiteral("Quorvane"));
    QVERIFY2(isLostConnectionText(d.fx.boxes.boxes[0].text), qPrintable(d.fx.boxes.boxes[0].text));
    QVERIFY(d.fx.boxes.boxes[0].text.endsWith(u'.'));
    // The grid is empty: no row of the listing that was cut, one blank line.
    QVERIFY(!d.w->myqryFCP->isActive());
    QCOMPARE(d.g->model()->rowCount(), 1);
    QCOMPARE(d.fx.cellText(0, "codigoproduto"), QString());
    QVERIFY(!Dm->MyConnection1->isOpen());

    if (fault == "refusing") {
        // While the server refuses, each Filtrar shows its error and the program stays up.
        QTest::mouseClick(d.w->btnFiltra, Qt::LeftButton);
        QCOMPARE(d.fx.boxes.boxes.size(), 2);
        QVERIFY2(d.fx.boxes.boxes[1].text.contains(QLatin1String("Lost connection")),
                 qPrintable(d.fx.boxes.boxes[1].text));
        QCOMPARE(d.g->model()->rowCount(), 1);
        QCOMPARE(d.relay->refused(), 1);
        d.relay->setRefuse(false);
    }
    d.fx.boxes.clear();
    QTest::mouseClick(d.w->btnFiltra, Qt::LeftButton);
    QVERIFY2(d.fx.boxes.boxes.isEmpty(), qPrintable(d.fx.boxes.texts().join(u'\n')));
    QCOMPARE(d.w->myqryFCP->recordCount(), rows);
    QCOMPARE(d.fx.cellText(d.rowOf(7), "_BA"), QStringLiteral("1,25"));
    QVERIFY(d.writes().isEmpty());
}

void TestFaults::cutDuringSave_data() {
    QTest::addColumn<bool>("answerLost");
    // The statement never reaches the server.
    QTest::newRow("cut before the statement") << false;
    // The server has run the statement, and its answer never reaches the program.
    QTest::newRow("cut before the answer") << true;
}

void TestFaults::cutDuringSave() {
    QFETCH(bool, answerLost);
    GridDriver d;
    // A first save, so that the save's statement is prepared and the cut meets its execution.
    QVERIFY(d.go(3, "_AC"));
    d.keys("1{Enter}");
    QCOMPARE(d.writes(), QStringList{"I AC N2 1"});

    QVERIFY(d.go(1, "_BA"));
    d.keys("1,5");
    if (answerLost)
        d.relay->cutAfterServerBytes(0);
    else
        d.relay->cutAll();
    d.keys("{Enter}");
    QCOMPARE(d.fx.boxes.boxes.size(), 1);
    QCOMPARE(d.fx.boxes.boxes[0].caption, QStringLiteral("Quorvane"));
    QVERIFY2(isLostConnectionText(d.fx.boxes.boxes[0].text), qPrintable(d.fx.boxes.boxes[0].text));
    // The cursor stays, and so does what was typed.
    QCOMPARE(d.codeAt(d.g->currentRow()), 1);
    QCOMPARE(d.currentField(), QStringLiteral("_BA"));
    QVERIFY(d.g->isEditorOpen());
    QCOMPARE(d.g->editor()->text(), QStringLiteral("1,5"));
    QVERIFY(!d.w->SemDigitacao);
    const QStringList afterCut =
        answerLost ? QStringList{"I AC N2 1", "I BA N1 1.5"} : QStringList{"I AC N2 1"};
    QCOMPARE(d.writes(), afterCut);

    // The retry once the server answers again: exactly one row with the value, one more write.
    d.keys("{Enter}");
    QCOMPARE(d.fx.boxes.boxes.size(), 1);
    QCOMPARE(d.currentField(), QStringLiteral("_CE"));
    QCOMPARE(d.table(), QStringLiteral("AC:N2=1;BA:N1=1.5;CE:N1=1.5"));
    QCOMPARE(d.writes(), afterCut + QStringList{answerLost ? "U BA N1 1.5" : "I BA N1 1.5"});
    QCOMPARE(d.fx.cellText(d.rowOf(1), "_BA"), QStringLiteral("1,50"));
    QCOMPARE(d.fx.cellText(d.rowOf(2), "_BA"), QStringLiteral("1,50"));
}

void TestFaults::restartBetweenActions_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("relay cuts every connection") << "cut";
    QTest::newRow("server kills the session") << "kill";
}

void TestFaults::restartBetweenActions() {
    QFETCH(QString, how);
    GridDriver d;
    QVERIFY(d.go(1, "_AC"));
    d.keys("1{Enter}");
    QCOMPARE(d.writes(), QStringList{"I AC N1 1"});
    const unsigned long before = sessionOf(Dm->MyConnection1);
    QVERIFY(before != 0);
    const int accepted = d.relay->accepted();

    if (how == "cut")
        d.relay->cutAll();
    else
        killSession(d.fx.db, before);

    // The next statement meets the lost connection: shown once, not run again behind the user's back.
    QVERIFY(d.go(1, "_BA"));
    d.keys("2{Enter}");
    QCOMPARE(d.fx.boxes.boxes.size(), 1);
    QVERIFY2(isLostConnectionText(d.fx.boxes.boxes[0].text), qPrintable(d.fx.boxes.boxes[0].text));
    QCOMPARE(d.writes(), QStringList{"I AC N1 1"});
    QVERIFY(!Dm->MyConnection1->isOpen());
    QCOMPARE(d.relay->accepted(), accepted);

    // The one after it opens a new session by itself and runs once.
    d.keys("{Enter}");
    QCOMPARE(d.fx.boxes.boxes.size(), 1);
    QCOMPARE(d.relay->accepted(), accepted + 1);
    QVERIFY(sessionOf(Dm->MyConnection1) != before);
    QCOMPARE(d.writes(), (QStringList{"I AC N1 1", "I BA N1 2"}));
    QCOMPARE(d.table(), QStringLiteral("AC:N1=1;BA:N1=2;CE:N1=1.5"));
    QTest::mouseClick(d.w->btnFiltra, Qt::LeftButton);
    QCOMPARE(d.fx.boxes.boxes.size(), 1);
    QCOMPARE(d.w->myqryFCP->recordCount(), 3);
    QCOMPARE(d.fx.cellText(d.rowOf(2), "_BA"), QStringLiteral("2,00"));
}

void TestFaults::slowServerLosesNothing() {
    GridDriver d(manyProducts());
    d.relay->setDelay(50);
    QTest::mouseClick(d.w->btnFiltra, Qt::LeftButton);
    QCOMPARE(d.w->myqryFCP->recordCount(), 400);
    QVERIFY(d.go(1, "_AC"));
    d.keys("1,5{Enter}");
    d.keys("0{Enter}");
    d.keys("{BS}{Enter}"); // AM was empty and stays empty: no write
    QVERIFY2(d.fx.boxes.boxes.isEmpty(), qPrintable(d.fx.boxes.texts().join(u'\n')));
    QCOMPARE(d.writes(), (QStringList{"I AC NCM1 1.5", "I AL NCM1 0"}));
    QCOMPARE(d.table(), QStringLiteral("AC:NCM1=1.5;AL:NCM1=0;BA:NCM7=1.25"));
    QCOMPARE(d.currentField(), QStringLiteral("_AP"));
    // Read again through the slow relay: every row, with the values just saved, on the one session.
    QTest::mouseClick(d.w->btnFiltra, Qt::LeftButton);
    QCOMPARE(d.w->myqryFCP->recordCount(), 400);
    QCOMPARE(d.fx.cellText(d.rowOf(51), "_AC"), QStringLiteral("1,50"));
    QCOMPARE(d.fx.cellText(d.rowOf(51), "_AL"), QStringLiteral("0,00"));
    QCOMPARE(d.relay->accepted(), 1);
    QCOMPARE(d.writes().size(), 2);
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
