// The single-instance guard across real Windows processes: copies of guard_host under several folders
// (one spelt with accents and blanks, as a clerk's profile folder is) and names, each a window program
// on the Windows platform.
#include "app/SingleInstance.h"
#include "tests/guard/GuardHost.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

constexpr int kWait = 60000; // generous: a start under Wine on a loaded CI machine

} // namespace

// Each test copies the host program into folders under m_root, starts the copies and judges them
// by how they end and by the words they report, which said() looks up. startFirst waits until a
// host has shown its window or ended; start returns without that wait, for a host expected to give
// way. The tests share m_name, so a host left running by one would be the first instance for the
// next; cleanup therefore hands them to endHosts after each test and each data row.
class TestGuardWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void instanceName_data();
    void instanceName();
    void laterStartRaisesTheFirstAndEnds_data();
    void laterStartRaisesTheFirstAndEnds();
    void otherNameRunsBeside();
    void minimisedFirstIsRestored();
    void simultaneousStartsGiveOne();
    void endedFirstLeavesNoLock();

private:
    QString copyHost(const QString& folder, const QString& fileName);
    Host* start(const QString& program, const QStringList& args = {});
    Host* startFirst(const QString& program, const QStringList& args = {});

    QTemporaryDir m_root;
    QString m_name; // lower-case file name of the copies, unique to this run
    QList<Host*> m_hosts;
};

void TestGuardWindows::initTestCase() {
    QVERIFY(m_root.isValid());
    // Eight hexadecimal digits padded with zeros: 0x1a2b gives guardhost-00001a2b.exe. The name
    // has to stay in lower case, so that toUpper in the tests yields a different spelling.
    m_name =
        QStringLiteral("guardhost-%1.exe").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
    QVERIFY2(QFile::exists(GUARD_HOST_PATH), GUARD_HOST_PATH);
}

void TestGuardWindows::cleanup() {
    endHosts(m_hosts, kWait);
}

QString TestGuardWindows::copyHost(const QString& folder, const QString& fileName) {
    // The leading colons reach the free function; without them the member of the same name would
    // be found first and the call with three arguments would not compile.
    return ::copyHost(m_root.path(), folder, fileName);
}

Host* TestGuardWindows::start(const QString& program, const QStringList& args) {
    auto* host = new Host;
    m_hosts.append(host);
    host->start(program, args);
    return host;
}

Host* TestGuardWindows::startFirst(const QString& program, const QStringList& args) {
    Host* host = start(program, args);
    // The macro leaves its function with a bare return when time runs out, which a function
    // returning Host* cannot contain, so a void lambda holds it. A timeout ends just the lambda:
    // the host is returned all the same, and callers must check said("shown") themselves.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(host->said("shown") || host->ended(), kWait); }();
    return host;
}

void TestGuardWindows::instanceName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backslashes and a drive")
        << QString::fromUtf8("C:\\Usuários\\Fiscal\\FCP Quorvane\\quorvane.exe") << "QUORVANE.EXE";
    QTest::newRow("forward slashes") << "C:/Programas/Quorvane.exe"
                                     << "QUORVANE.EXE";
    QTest::newRow("both") << "C:/a\\b/c\\fcp.exe"
                          << "FCP.EXE";
    // ç and ã stay as they are while o becomes O; capitalising accented letters too would give ÇÃO
    // 1.EXE.
    QTest::newRow("only a to z capitalised")
        << QString::fromUtf8("D:\\x\\ção 1.exe") << QString::fromUtf8("çãO 1.EXE");
}

void TestGuardWindows::instanceName() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(SingleInstance::instanceName(path), expected);
}

void TestGuardWindows::laterStartRaisesTheFirstAndEnds_data() {
    QTest::addColumn<QString>("laterFolder");
    QTest::addColumn<bool>("upperCase");
    QTest::newRow("same name, other folder") << "b" << false;
    QTest::newRow("same name, same folder") << "a" << false;
    QTest::newRow("name in capitals") << "c" << true;
    QTest::newRow("folder with accents and blanks")
        << QString::fromUtf8("Usuários/Fiscal/FCP Quorvane") << false;
}

void TestGuardWindows::laterStartRaisesTheFirstAndEnds() {
    QFETCH(QString, laterFolder);
    QFETCH(bool, upperCase);
    Host* first = startFirst(copyHost("a", m_name));
    QVERIFY(first->said("shown"));

    Host* later = start(copyHost(laterFolder, upperCase ? m_name.toUpper() : m_name));
    QTRY_VERIFY_WITH_TIMEOUT(later->ended(), kWait);
    QCOMPARE(later->exitStatus(), QProcess::NormalExit);
    QCOMPARE(later->exitCode(), 0);
    QVERIFY(!later->said("shown"));
    QVERIFY(later->said("end"));
    // The two are separate processes, so the first may report its activation after the later one
    // has gone.
    QTRY_VERIFY_WITH_TIMEOUT(first->said("activated"), kWait);
    QVERIFY(!first->ended());
}

void TestGuardWindows::otherNameRunsBeside() {
    Host* first = startFirst(copyHost("a", m_name));
    QVERIFY(first->said("shown"));
    Host* other = startFirst(copyHost("b", QStringLiteral("outro-") + m_name));
    QVERIFY(other->said("shown"));
    QVERIFY(!other->ended());
    // A later start of the first name raises the first, not the other one of the same title.
    Host* later = start(copyHost("c", m_name));
    QTRY_VERIFY_WITH_TIMEOUT(later->ended(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(first->said("activated"), kWait);
    QVERIFY(!other->said("activated"));
}

void TestGuardWindows::minimisedFirstIsRestored() {
    Host* first = startFirst(copyHost("a", m_name), {"--minimized"});
    QVERIFY(first->said("shown"));
    // The first must be minimised before the later start, or its return to normal would prove
    // nothing.
    QTRY_VERIFY_WITH_TIMEOUT(first->said("state minimized"), kWait);

    Host* later = start(copyHost("b", m_name));
    QTRY_VERIFY_WITH_TIMEOUT(later->ended(), kWait);
    QCOMPARE(later->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(first->said("activated"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(first->said("state normal"), kWait);
}

void TestGuardWindows::simultaneousStartsGiveOne() {
    constexpr int copies = 5;
    QList<Host*> hosts;
    // Copies 1 and 3 get the name in capitals, 0, 2 and 4 in lower case, each in a folder of its
    // own, so what the five share is the name apart from its case.
    for (int i = 0; i < copies; ++i)
        hosts << start(copyHost(QStringLiteral("s%1").arg(i), i % 2 ? m_name.toUpper() : m_name));
    auto endedCount = [&] {
        return int(std::count_if(hosts.begin(), hosts.end(), [](Host* h) { return h->ended(); }));
    };
    // Of five copies four must go; which one stays is left open, so the loop below sorts them by
    // ended().
    QTRY_COMPARE_WITH_TIMEOUT(endedCount(), copies - 1, kWait);
    for (Host* host : std::as_const(hosts)) {
        if (host->ended()) {
            QCOMPARE(host->exitCode(), 0);
            QVERIFY(!host->said("shown"));
        } else {
            // The survivor may still be opening its window when the last of the others ends.
            QTRY_VERIFY_WITH_TIMEOUT(host->said("shown"), kWait);
        }
    }
}

void TestGuardWindows::endedFirstLeavesNoLock() {
    const QString program = copyHost("a", m_name);
    Host* first = startFirst(program);
    QVERIFY(first->said("shown"));
    first->kill(); // TerminateProcess: the mutex goes with the process's last handle
    // Were the next one started earlier, it could still meet the first alive and give way to it.
    QTRY_VERIFY_WITH_TIMEOUT(first->ended(), kWait);

    Host* next = startFirst(copyHost("b", m_name));
    QVERIFY(next->said("shown"));
    QVERIFY(!next->ended());
}

QTEST_MAIN(TestGuardWindows)
#include "tst_guard_win.moc"
