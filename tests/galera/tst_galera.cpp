// The program on a three-node Galera cluster (scripts/lib/galera.sh): saves that another node's
// write of the same row makes the server roll back, a bulk write that meets one, a node cut off
// from the cluster under the program's connection, and a node killed behind a relay that stands
// for the proxy. Skipped when no cluster runs (FCP_GALERA_RUN=0).
#include "tests/fcp/MainGridDriver.h"
#include "tests/support/TcpRelay.h"
#include "tests/uf/UfFixture.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/ServerErrorText.h"
#include "platform/db/Transaction.h"
#include "platform/widgets/ErrorHandler.h"
#include "ui/fcp/FcpBulkWrite.h"
#include "ui/uf/UAdesaoFCPUF.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <thread>

namespace {

QList<int> nodePorts() {
    QList<int> ports;
    for (const QByteArray& p : qgetenv("FCP_GALERA_PORTS").split(' '))
        if (!p.isEmpty())
            ports.append(p.toInt());
    return ports;
}

ConnectionSettings nodeSettings(int node, const QString& database = QString()) {
    ConnectionSettings s;
    s.server = QString::fromLocal8Bit(qgetenv("FCP_GALERA_HOST"));
    s.port = nodePorts().value(node);
    s.user = QString::fromLocal8Bit(qgetenv("FCP_GALERA_USER"));
    s.password = QString::fromLocal8Bit(qgetenv("FCP_GALERA_PASSWORD"));
    s.database = database;
    return s;
}

// One text read on a node. A causal read waits until the node has applied everything the cluster
// committed before it (wsrep_sync_wait), so that what one node wrote is what another reads; a node
// outside the cluster answers it with 1205 once that wait runs out.
QString readOn(int node, const QString& database, const QString& sql, const QVariantList& params = {},
               bool causal = true) {
    Connection c;
    c.setSettings(nodeSettings(node, database));
    c.open();
    if (causal)
        c.execute(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
    Query q(&c);
    Field* value = q.addField(QStringLiteral("v"), FieldType::String, 200);
    QString positional = sql;
    for (int i = 0; i < int(params.size()); ++i)
        positional.replace(positional.indexOf(u'?'), 1, QStringLiteral(":p%1").arg(i));
    q.setSql(positional);
    for (int i = 0; i < int(params.size()); ++i)
        q.setParam(QStringLiteral("p%1").arg(i), params[i]);
    q.open();
    return q.isEmpty() || q.isNullAt(0, value->index()) ? QString() : q.textAt(0, value->index());
}

QString statusOn(int node, const QString& name) {
    return readOn(node, QString(),
                  QStringLiteral("SELECT VARIABLE_VALUE AS v FROM information_schema.GLOBAL_STATUS WHERE "
                                 "VARIABLE_NAME = ?"),
                  {name}, false);
}

// The row (uf, ncm) as every node holds it, "a|b|c".
QString onEveryNode(const QString& database, const QString& uf, const QString& ncm) {
    QStringList values;
    for (int n = 0; n < 3; ++n)
        values.append(readOn(
            n, database, QStringLiteral("SELECT CAST(fcp AS CHAR) AS v FROM fcpuf WHERE uf = ? AND ncm = ?"),
            {uf, ncm}));
    return values.join(u'|');
}

// A save held on the first node: once it has written the row, the trigger sleeps while no marker
// row exists (as a slow network holds a write set), until another node's write of the same row
// aborts it. The repeat finds the marker, which that write commits with it, and goes through.
const QString kHeldSave = QStringLiteral(
    "CREATE TABLE conflict_marker (n INT NOT NULL PRIMARY KEY);\n"
    "CREATE TRIGGER fcpuf_hold_update AFTER UPDATE ON fcpuf FOR EACH ROW SET @held = IF(NEW.fcp = 1.25 "
    "AND NOT EXISTS (SELECT 1 FROM conflict_marker), SLEEP(20), 0);\n");

// Products 1 and 2 share NCM N1, product 3 has N2; every UF adhered.
QString fixture() {
    return ufRows() +
           QStringLiteral(
               "\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES (1, 'Primeiro', 'N1'),"
               " (2, 'Segundo', 'N1'), (3, 'Terceiro', 'N2');\n"
               "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('CE', 'N1', 1.5), ('CE', 'N2', 0.5);\n") +
           kHeldSave;
}

// Another clerk on another node, in a thread of its own while the program blocks the GUI thread
// in its save: as soon as a statement of the database sleeps in the trigger on the first node
// (holding the row it wrote), it runs `statements` there with the marker, in one transaction.
using Statements = QList<QPair<QString, QVariantList>>;
class OtherNodeWrite {
public:
    OtherNodeWrite(int node, const QString& database, Statements statements)
        : m_thread([=, this] { run(node, database, statements); }) {}
    ~OtherNodeWrite() { error(); }
    QString error() {
        if (m_thread.joinable())
            m_thread.join();
        return m_error;
    }

private:
    void run(int node, const QString& database, const Statements& statements) {
        try {
            bool held = false;
            for (int i = 0; i < 600 && !held; ++i) {
                held = readOn(0, QString(),
                              QStringLiteral(
                                  "SELECT CAST(COUNT(*) AS CHAR) AS v FROM information_schema.PROCESSLIST "
                                  "WHERE DB = ? AND STATE = 'User sleep'"),
                              {database}) != QLatin1String("0");
                if (!held)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!held)
                throw DbError(QStringLiteral("the save never reached the trigger"));
            Connection c;
            c.setSettings(nodeSettings(node, database));
            Transaction t(c);
            for (const auto& [sql, params] : statements)
                c.execute(sql, params);
            c.execute(QStringLiteral("INSERT INTO conflict_marker (n) VALUES (1)"));
            t.commit();
        } catch (const DbError& e) {
            m_error = e.text();
        }
    }
    QString m_error;
    std::thread m_thread;
};

// Waits until the node is back in the primary component with all three nodes.
bool clusterWhole(int node) {
    return QTest::qWaitFor(
        [node] {
            try {
                return statusOn(node, QStringLiteral("WSREP_READY")) == QLatin1String("ON") &&
                       statusOn(node, QStringLiteral("WSREP_CLUSTER_SIZE")) == QLatin1String("3");
            } catch (const DbError&) {
                return false;
            }
        },
        120000);
}

void setIsolated(int node, bool isolated) {
    Connection c;
    c.setSettings(nodeSettings(node));
    c.execute(
        QStringLiteral("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=%1'").arg(isolated ? 1 : 0));
}

QString nodeDir(int node) {
    return QString::fromLocal8Bit(qgetenv("FCP_GALERA_DIR")) + QStringLiteral("/node%1").arg(node + 1);
}

} // namespace

class TestGalera : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void twoNodesSaveOneCell();
    void adhesionFlipMeetsAnotherNodesWrite();
    void bulkWriteMeetsAnotherNodesSave_data();
    void bulkWriteMeetsAnotherNodesSave();
    void isolatedNodeIsLeft();
    void killedNodeBehindTheProxy();
};

void TestGalera::initTestCase() {
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    if (nodePorts().size() != 3)
        QSKIP("no Galera cluster runs (scripts/test starts one unless FCP_GALERA_RUN=0)");
    // The test databases, the data module and the window go to the first node.
    const ConnectionSettings first = nodeSettings(0);
    qputenv("FCP_TEST_HOST", first.server.toLocal8Bit());
    qputenv("FCP_TEST_PORT", QByteArray::number(first.port));
    qputenv("FCP_TEST_USER", first.user.toLocal8Bit());
    qputenv("FCP_TEST_PASSWORD", first.password.toLocal8Bit());
    // A run that ended half-way may have left a node cut off.
    for (int n = 0; n < 3; ++n)
        setIsolated(n, false);
    for (int n = 0; n < 3; ++n)
        QVERIFY2(clusterWhole(n), "the cluster is not whole");
}

void TestGalera::twoNodesSaveOneCell() {
    MainGridDriver d(fixture());
    d.start();
    const QString db = d.fx.db.name();
    const qlonglong abortedBefore = statusOn(0, QStringLiteral("WSREP_LOCAL_BF_ABORTS")).toLongLong();
    QVERIFY(d.go(1, QStringLiteral("_CE")));
    {
        // The other clerk saves 0,6 on the second node while the program's save of 1,25 holds the row.
        OtherNodeWrite other(1, db, {{fcpSaveSql(), {QStringLiteral("CE"), QStringLiteral("N1"), 0.6}}});
        d.keys(QStringLiteral("1,25{Enter}"));
        QCOMPARE(other.error(), QString());
    }
    // The first attempt was rolled back by the server for the other node's write; the repeat went
    // through without a word to the clerk, after the other save: its value stands, on every node.
    QCOMPARE(d.fx.boxes.texts(), QStringList());
    QCOMPARE(statusOn(0, QStringLiteral("WSREP_LOCAL_BF_ABORTS")).toLongLong(), abortedBefore + 1);
    QCOMPARE(d.currentField(), QStringLiteral("_DF"));
    QCOMPARE(onEveryNode(db, QStringLiteral("CE"), QStringLiteral("N1")), QStringLiteral("1.25|1.25|1.25"));
}

void TestGalera::adhesionFlipMeetsAnotherNodesWrite() {
    // The flip of AC (from "S" to "N") is held once it has written the row, while another program
    // on the second node renames the state in that row.
    UfFixture f(true,
                QStringLiteral("CREATE TABLE conflict_marker (n INT NOT NULL PRIMARY KEY);\n"
                               "CREATE TRIGGER uf_hold_update AFTER UPDATE ON UF FOR EACH ROW SET @held = "
                               "IF(NEW.UF_Aderiu_FCP = 'N' AND NOT EXISTS (SELECT 1 FROM conflict_marker), "
                               "SLEEP(20), 0);\n"));
    const QString db = f.db.name();
    std::unique_ptr<TfrmAdesaoFCPUF> dialog(new TfrmAdesaoFCPUF(nullptr));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const qlonglong abortedBefore = statusOn(0, QStringLiteral("WSREP_LOCAL_BF_ABORTS")).toLongLong();
    {
        OtherNodeWrite other(1, db,
                             {{QStringLiteral("UPDATE UF SET NOMEST = 'Acre' WHERE Sigla = 'AC'"), {}}});
        clickCell(dialog.get(), UfFixture::Siglas.indexOf(QStringLiteral("AC")), flagColumn(dialog.get()));
        QCOMPARE(other.error(), QString());
    }
    // Rolled back once for the other write, repeated, and both changes stand on every node.
    QCOMPARE(f.boxes.texts(), QStringList());
    QCOMPARE(statusOn(0, QStringLiteral("WSREP_LOCAL_BF_ABORTS")).toLongLong(), abortedBefore + 1);
    QCOMPARE(dialog->myqryUF->state(), Query::State::Browse);
    for (int n = 0; n < 3; ++n)
        QCOMPARE(readOn(n, db,
                        QStringLiteral(
                            "SELECT CONCAT(NOMEST, ' ', UF_Aderiu_FCP) AS v FROM UF WHERE Sigla = 'AC'")),
                 QStringLiteral("Acre N"));
}

void TestGalera::bulkWriteMeetsAnotherNodesSave_data() {
    QTest::addColumn<QList<double>>("otherValues");
    QTest::addColumn<bool>("written");
    // Another program wrote the row and left it as the preview showed it: the write is repeated
    // whole and lands.
    QTest::newRow("the other write leaves what the preview showed") << QList<double>{0.9, 0.5} << true;
    // The other clerk changed a row the preview showed: the repeat's check stops it, nothing written.
    QTest::newRow("the other save changes what the preview showed") << QList<double>{0.7} << false;
}

void TestGalera::bulkWriteMeetsAnotherNodesSave() {
    QFETCH(QList<double>, otherValues);
    QFETCH(bool, written);
    TestDatabase db(QStringLiteral("galera_bulk"));
    db.exec(fixture());
    Connection c;
    c.setSettings(db.settings());
    c.open();
    const qlonglong abortedBefore = statusOn(0, QStringLiteral("WSREP_LOCAL_BF_ABORTS")).toLongLong();
    // An import of CE as its preview showed it: N1 from 1,5 to 1,25, N2 from 0,5 to 1,25, N3 new.
    const QList<FcpWrite> writes = {{QStringLiteral("CE"), QStringLiteral("N1"), 1.25},
                                    {QStringLiteral("CE"), QStringLiteral("N2"), 1.25},
                                    {QStringLiteral("CE"), QStringLiteral("N3"), 1.25}};
    const QList<FcpShown> shown = {{QStringLiteral("CE"), QStringLiteral("N1"), 1.5},
                                   {QStringLiteral("CE"), QStringLiteral("N2"), 0.5},
                                   {QStringLiteral("CE"), QStringLiteral("N3"), std::nullopt}};
    QString error;
    {
        Statements statements;
        for (double v : otherValues)
            statements.append({fcpSaveSql(), {QStringLiteral("CE"), QStringLiteral("N2"), v}});
        OtherNodeWrite other(1, db.name(), statements);
        try {
            writeFcp(c, writes, &shown);
        } catch (const DbError& e) {
            error = e.text();
        }
        QCOMPARE(other.error(), QString());
    }
    QCOMPARE(statusOn(0, QStringLiteral("WSREP_LOCAL_BF_ABORTS")).toLongLong(), abortedBefore + 1);
    if (written) {
        QCOMPARE(error, QString());
        for (const char* ncm : {"N1", "N2", "N3"})
            QCOMPARE(onEveryNode(db.name(), QStringLiteral("CE"), QLatin1String(ncm)),
                     QStringLiteral("1.25|1.25|1.25"));
    } else {
        QVERIFY2(error.contains(QStringLiteral("NCM N2 em CE: a prévia mostrava 0,5, agora é 0,7")),
                 qPrintable(error));
        QCOMPARE(onEveryNode(db.name(), QStringLiteral("CE"), QStringLiteral("N1")),
                 QStringLiteral("1.5|1.5|1.5"));
        QCOMPARE(onEveryNode(db.name(), QStringLiteral("CE"), QStringLiteral("N2")),
                 QStringLiteral("0.7|0.7|0.7"));
        QCOMPARE(onEveryNode(db.name(), QStringLiteral("CE"), QStringLiteral("N3")), QStringLiteral("||"));
    }
}

void TestGalera::isolatedNodeIsLeft() {
    // The program reaches the third node through the relay, which stands for the proxy.
    TcpRelay proxy(nodeSettings(2).server, nodeSettings(2).port);
    MainGridDriver d(fixture());
    Dm->MyConnection1->close();
    Dm->MyConnection1->setSettings(proxy.withRelay(Dm->MyConnection1->settings()));
    d.start();
    const QString db = d.fx.db.name();
    QVERIFY(d.go(1, QStringLiteral("_BA")));
    d.keys(QStringLiteral("1{Enter}"));
    QCOMPARE(d.fx.boxes.texts(), QStringList());

    setIsolated(2, true);
    const auto rejoin = qScopeGuard([] {
        setIsolated(2, false);
        if (!clusterWhole(2))
            qWarning("the third node did not rejoin");
    });
    QVERIFY(QTest::qWaitFor([] { return statusOn(2, QStringLiteral("WSREP_READY")) == QLatin1String("OFF"); },
                            60000));

    // The node keeps the session but serves nothing: the save fails, the connection is left, and
    // the clerk reads why in Portuguese, then the server's own text.
    d.keys(QStringLiteral("0,5{Enter}"));
    QCOMPARE(
        d.fx.boxes.texts(),
        QStringList{withFullStop(ServerErrorText::explanation(1047) +
                                 QStringLiteral("\n\nWSREP has not yet prepared node for application use"))});
    QVERIFY(!Dm->MyConnection1->isOpen());
    QCOMPARE(d.currentField(), QStringLiteral("_CE"));
    QCOMPARE(d.g->editor()->text(), QStringLiteral("0,5"));

    // The proxy's health check marks the node down; the next action lands on a healthy node.
    proxy.setTargetPort(nodeSettings(0).port);
    d.keys(QStringLiteral("{Enter}"));
    QCOMPARE(d.fx.boxes.texts().size(), 1);
    QCOMPARE(d.currentField(), QStringLiteral("_DF"));
    QCOMPARE(
        readOn(0, db,
               QStringLiteral("SELECT CAST(fcp AS CHAR) AS v FROM fcpuf WHERE uf = 'CE' AND ncm = 'N1'")),
        QStringLiteral("0.5"));
    QCOMPARE(
        readOn(1, db,
               QStringLiteral("SELECT CAST(fcp AS CHAR) AS v FROM fcpuf WHERE uf = 'BA' AND ncm = 'N1'")),
        QStringLiteral("1"));
}

void TestGalera::killedNodeBehindTheProxy() {
    TcpRelay proxy(nodeSettings(2).server, nodeSettings(2).port);
    MainGridDriver d(fixture());
    Dm->MyConnection1->close();
    Dm->MyConnection1->setSettings(proxy.withRelay(Dm->MyConnection1->settings()));
    d.start();
    const QString db = d.fx.db.name();
    QVERIFY(d.go(1, QStringLiteral("_BA")));
    d.keys(QStringLiteral("1{Enter}"));
    QCOMPARE(d.fx.boxes.texts(), QStringList());

    // The third node dies at once, as a machine that loses its power.
    QFile pidFile(nodeDir(2) + QStringLiteral("/mariadb.pid"));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    const auto restart = qScopeGuard([] {
        QFile::remove(nodeDir(2) + QStringLiteral("/mariadb.pid"));
        if (QProcess::execute(nodeDir(2) + QStringLiteral("/start")) != 0 || !clusterWhole(2))
            qWarning("the third node did not come back");
    });
    proxy.setTargetPort(nodeSettings(0).port);

    // One box for the lost connection, in Portuguese first; the typed value stays; the next
    // action works on a node that lives.
    d.keys(QStringLiteral("0,5{Enter}"));
    QCOMPARE(d.fx.boxes.texts().size(), 1);
    const QString text = d.fx.boxes.texts().first();
    QVERIFY2(text.startsWith(ServerErrorText::explanation(2013) + QStringLiteral("\n\n")), qPrintable(text));
    QCOMPARE(d.currentField(), QStringLiteral("_CE"));
    QCOMPARE(d.g->editor()->text(), QStringLiteral("0,5"));
    d.keys(QStringLiteral("{Enter}"));
    QCOMPARE(d.fx.boxes.texts().size(), 1);
    QCOMPARE(d.currentField(), QStringLiteral("_DF"));
    QCOMPARE(
        readOn(1, db,
               QStringLiteral("SELECT CAST(fcp AS CHAR) AS v FROM fcpuf WHERE uf = 'CE' AND ncm = 'N1'")),
        QStringLiteral("0.5"));
}

QTEST_MAIN(TestGalera)
#include "tst_galera.moc"
