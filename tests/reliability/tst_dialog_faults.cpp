// The adhesion dialog when its connection is cut while a flag is posted: the row stays in edit state
// with the new flag, the next click or a move posts again, Esc gives back the old flag, and the table
// holds what the dialog last reported as written.
#include "data/UDM.h"
#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "tests/support/TcpRelay.h"
#include "tests/uf/UfFixture.h"
#include "ui/uf/UAdesaoFCPUF.h"

#include <QTest>

#include <memory>

class TestDialogFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void cutWhilePosting_data();
    void cutWhilePosting();
};

void TestDialogFaults::cutWhilePosting_data() {
    QTest::addColumn<bool>("answerLost");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("flagAfter"); // what the row shows and the table holds at the end
    QTest::addColumn<QStringList>("retry"); // the writes that the continuation adds
    QTest::newRow("cut before the post, next click") << false << "click"
                                                     << "N" << QStringList{"U AL N"};
    QTest::newRow("cut before the post, move") << false << "move"
                                               << "S" << QStringList{"U AL S"};
    QTest::newRow("cut before the post, Esc") << false << "esc"
                                              << "N" << QStringList{};
    // The server wrote the flag but its answer was lost: the dialog still shows the row as not saved,
    // and whatever the user does next is written over it.
    QTest::newRow("answer lost, next click") << true << "click"
                                             << "N" << QStringList{"U AL N"};
    QTest::newRow("answer lost, move") << true << "move"
                                       << "S" << QStringList{"U AL S"};
}

void TestDialogFaults::cutWhilePosting() {
    QFETCH(bool, answerLost);
    QFETCH(QString, then);
    QFETCH(QString, flagAfter);
    QFETCH(QStringList, retry);

    TcpRelay relay; // outlives the fixture's data module, which talks through it
    UfFixture f;
    Dm->MyConnection1->close();
    Dm->MyConnection1->setSettings(relay.withRelay(Dm->MyConnection1->settings()));
    auto d = std::make_unique<TfrmAdesaoFCPUF>(nullptr);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(f.boxes.boxes.isEmpty());
    DbGrid* g = d->dbgrdUF;
    const int flag = flagColumn(d.get());
    const QString ac = f.idOf("AC"), al = f.idOf("AL");
    auto shown = [&](int row) {
        return d->myqryUF->valueAt(row, d->myqryUFUF_Aderiu_FCP->index()).toString();
    };
    // The writes, with the row's Sigla for its id.
    auto writes = [&] {
        QStringList out;
        for (QString w : f.writes())
            out.append(w.replace(u' ' + ac + u' ', QStringLiteral(" AC "))
                           .replace(u' ' + al + u' ', QStringLiteral(" AL ")));
        return out;
    };

    // A first flip prepares the update statement, so that the cut meets its execution.
    clickCell(d.get(), 0, flag);
    QCOMPARE(writes(), QStringList{"U AC N"});

    if (answerLost)
        relay.cutAfterServerBytes(0);
    else
        relay.cutAll();
    clickCell(d.get(), 1, flag); // AL: "N" flips to "S"
    QCOMPARE(f.boxes.boxes.size(), 1);
    QCOMPARE(f.boxes.boxes[0].kind, RecordingMessageBoxes::Box::Error);
    const QString text = f.boxes.boxes[0].text;
    QVERIFY2(text.contains(QLatin1String("Lost connection")) || text.contains(QLatin1String("gone away")),
             qPrintable(text));
    QCOMPARE(d->myqryUF->state(), Query::State::Edit);
    QCOMPARE(g->currentRow(), 1);
    QCOMPARE(shown(1), QStringLiteral("S"));
    const QStringList afterCut = answerLost ? QStringList{"U AC N", "U AL S"} : QStringList{"U AC N"};
    QCOMPARE(writes(), afterCut);

    if (then == "click")
        clickCell(d.get(), 1, flag);
    else if (then == "move")
        QTest::keyClick(g, Qt::Key_Down);
    else
        QTest::keyClick(g, Qt::Key_Escape);
    QCOMPARE(f.boxes.boxes.size(), 1);
    QCOMPARE(d->myqryUF->state(), Query::State::Browse);
    QCOMPARE(g->currentRow(), then == "move" ? 2 : 1);
    QCOMPARE(shown(1), flagAfter);
    QCOMPARE(writes(), afterCut + retry);
    QCOMPARE(f.flagInDatabase("AL"), flagAfter);
    QCOMPARE(f.flagInDatabase("AC"), QStringLiteral("N"));
    d.reset();
}

QTEST_MAIN(TestDialogFaults)
#include "tst_dialog_faults.moc"
