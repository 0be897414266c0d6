// The single-instance guard across real processes: copies of guard_host under several folders, names
// and users, started the way the back-office suite starts the program.
#include "app/SingleInstance.h"
#include "tests/guard/GuardHost.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWait = 30000; // generous: a start under a loaded CI machine

// The number also serves as the group id wherever a process changes user, so no account lookup is
// needed.
uid_t nobodyUid() {
    return 65534;
}

// Sends an activation request to the instance at address from a child process running as uid.
// Returns the child's exit code: 0 when the request was sent.
int requestAsUser(const QByteArray& address, uid_t uid) {
    // Zeroing leaves sun_path[0] at NUL, which on Linux marks an abstract name: it lives in the
    // kernel and has no file. The name itself therefore starts at byte 1.
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::memcpy(sa.sun_path + 1, address.constData(), size_t(address.size()));
    // An abstract name is delimited by this length, not by a NUL, so passing the size of the whole
    // structure would name another address. A 30-byte name gives 2 for the family, 1 for the
    // leading NUL and 30, so 33.
    const auto len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(address.size()));
    const pid_t pid = ::fork();
    // The group changes before the user, because a process that has given up root may no longer
    // change its group. Each failing stage has its own exit code: 2 for the ids, 3 for the
    // connection, 4 for the send.
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0)
            ::_exit(3);
        // MSG_NOSIGNAL turns a peer that has hung up into a failed send and exit code 4. Without
        // it SIGPIPE would kill the child and the caller would get -1.
        if (::send(fd, "activate\n", 9, MSG_NOSIGNAL) != 9)
            ::_exit(4);
        ::close(fd);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code, so it gives -1, which none of the child's own
    // exits use.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Tests the guard on two levels: the name, session and address functions directly, and real
// processes that are watched through the words they print. The process tests copy the host under a
// chosen folder and name, start it, and poll its output, since what one process asks of another
// arrives at no fixed time. The folder and the name last for the whole run, while the list of
// hosts is emptied after each test. Tests that change user skip themselves unless run as root.
class TestGuard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void instanceName_data();
    void instanceName();
    void addressCarriesUserSessionAndName();
    void sessionKey_data();
    void sessionKey();

    void laterStartRaisesTheFirstAndEnds_data();
    void laterStartRaisesTheFirstAndEnds();
    void otherNameRunsBeside();
    void killedFirstLeavesNoLock();
    void minimisedFirstIsRestored();
    void simultaneousStartsGiveOne();
    void twoUsersEachRunTheirOwn();
    void twoSessionsEachRunTheirOwn();
    void strangerCannotActivate();
    void strangerHoldingOurNameIsIgnored();

private:
    QString copyHost(const QString& folder, const QString& fileName);
    Host* start(const QString& program, const QStringList& args = {});
    Host* startFirst(const QString& program, const QStringList& args = {});
    bool xdotoolFindsVisible(qint64 pid);

    // Copies stay here between tests, so a later test asking for the same folder and name gets the
    // file already made.
    QTemporaryDir m_root;
    QString m_name; // lower-case file name of the copies, unique to this run
    // Owns the hosts. One that is started without being added here would outlive its test and keep
    // the name taken.
    QList<Host*> m_hosts;
};

void TestGuard::initTestCase() {
    QVERIFY(m_root.isValid());
    // Other users must reach the copies for the two-user cases.
    QFile::setPermissions(m_root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                             QFileDevice::ExeGroup);
    // A name of this run's own, so that parallel runs and a real program do not meet.
    m_name = QStringLiteral("guardhost-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
    // Checked here because a missing host would otherwise surface in copyHost, where qFatal aborts
    // the whole run; a failure in initTestCase is reported normally and skips the tests.
    QVERIFY(QFile::exists(GUARD_HOST_PATH));
}

// Qt Test calls this after each test function and each data row, failed ones too. A host left
// running would hold the address, and the next test's first start would end as a later one.
void TestGuard::cleanup() {
    endHosts(m_hosts, kWait);
}

// The leading :: is needed: inside the class the plain name finds this method and hides the free
// function.
QString TestGuard::copyHost(const QString& folder, const QString& fileName) {
    return ::copyHost(m_root.path(), folder, fileName);
}

// Returns without waiting for the process, so callers must poll for what they expect. The host
// joins the list before it starts, so cleanup reaches it even if the start fails.
Host* TestGuard::start(const QString& program, const QStringList& args) {
    auto* host = new Host;
    m_hosts.append(host);
    host->start(program, args);
    return host;
}

// Waits until the window is shown, by which time this instance has passed the guard and a
// following start counts as a later one. The QTRY macro leaves its function with a plain return,
// which cannot compile in one returning a pointer, hence the lambda; after a timeout the failure
// is recorded and the host is still returned.
Host* TestGuard::startFirst(const QString& program, const QStringList& args) {
    Host* host = start(program, args);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(host->said("shown"), kWait); }();
    return host;
}

// Finds the window by the title the host builds from its process id. The anchors keep process 123
// from matching the window of 1234. No output means no visible window, and an xdotool that does
// not start gives the same answer.
bool TestGuard::xdotoolFindsVisible(qint64 pid) {
    QProcess xdotool;
    xdotool.start("xdotool",
                  {"search", "--onlyvisible", "--name", QStringLiteral("^guard_host %1$").arg(pid)});
    xdotool.waitForFinished(kWait);
    return !xdotool.readAllStandardOutput().trimmed().isEmpty();
}

void TestGuard::instanceName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder dropped") << "/opt/fcp/quorvane"
                                    << "QUORVANE";
    QTest::newRow("extension kept") << "/opt/fcp/Quorvane.exe"
                                    << "QUORVANE.EXE";
    QTest::newRow("dots in the folder") << "/opt/fcp.d/v1.2/q"
                                        << "Q";
    // The letters s, o, b, i and n change while ã, ç and é stay, so a Unicode-aware upper-casing
    // such as QString::toUpper would fail this row.
    QTest::newRow("only a to z capitalised")
        << QString::fromUtf8("/x/são-ç_1+é.bin") << QString::fromUtf8("SãO-ç_1+é.BIN");
    QTest::newRow("no folder") << "fcp"
                               << "FCP";
    QTest::newRow("capitals stay") << "/x/FCP"
                                   << "FCP";
}

void TestGuard::instanceName() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(SingleInstance::instanceName(path), expected);
}

void TestGuard::addressCarriesUserSessionAndName() {
    const QString x0 = QStringLiteral("x11::0");
    // The colons of the session come out as %3A, while the hyphens between the fields stay plain.
    QCOMPARE(SingleInstance::abstractAddress("QUORVANE", 1000, x0),
             QByteArray("quorvane-single-1000-x11%3A%3A0-QUORVANE"));
    QCOMPARE(SingleInstance::abstractAddress("QUORVANE", 1000, QString()),
             QByteArray("quorvane-single-1000--QUORVANE"));
    QVERIFY(SingleInstance::abstractAddress("QUORVANE", 0, x0) !=
            SingleInstance::abstractAddress("QUORVANE", 1000, x0));
    QVERIFY(SingleInstance::abstractAddress("QUORVANE", 1000, "x11::1") !=
            SingleInstance::abstractAddress("QUORVANE", 1000, x0));
    // A '-' in the session cannot make another session's address: "a-b" + "C" is not "a" + "b-C".
    QVERIFY(SingleInstance::abstractAddress("C", 1000, "a-b") !=
            SingleInstance::abstractAddress("B-C", 1000, "a"));
    // A file name or session too long for a socket address still gives one of its own.
    constexpr qsizetype room = qsizetype(sizeof(sockaddr_un::sun_path)) - 1;
    // The two names differ only in the last of 300 characters, so merely cutting them to fit would
    // give both the same address.
    const QString longA = QString(300, u'A');
    const QString longB = QString(299, u'A') + u'B';
    const QByteArray a = SingleInstance::abstractAddress(longA, 1000, x0);
    QVERIFY(a.size() <= room);
    QVERIFY(a.startsWith("quorvane-single-1000-"));
    QVERIFY(a != SingleInstance::abstractAddress(longB, 1000, x0));
    // The session field can overflow as well as the name, so the same pair of long strings is
    // tried there.
    const QByteArray s = SingleInstance::abstractAddress("QUORVANE", 1000, "wayland:" + longA);
    QVERIFY(s.size() <= room);
    QVERIFY(s != SingleInstance::abstractAddress("QUORVANE", 1000, "wayland:" + longB));
}

void TestGuard::sessionKey_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<QString>("expected");
    QTest::newRow("local display") << ":0"
                                   << ""
                                   << "3"
                                   << "x11::0";
    // The part after the dot picks a screen of one X server, so :0 and :0.1 must give one key, or
    // a start on the second screen would miss the running instance.
    QTest::newRow("screen dropped") << ":0.1"
                                    << ""
                                    << ""
                                    << "x11::0";
    QTest::newRow("unix is the local host") << "unix:0.0"
                                            << ""
                                            << ""
                                            << "x11::0";
    QTest::newRow("other display number") << ":10"
                                          << ""
                                          << ""
                                          << "x11::10";
    // Only the screen goes: localhost:10 and the plain :10 above are different keys.
    QTest::newRow("forwarded display keeps its host") << "localhost:10.0"
                                                      << ""
                                                      << ""
                                                      << "x11:localhost:10";
    // This row and the next three fix the order of choice: the X display, then the Wayland
    // display, then the login session, and an empty key when none is given.
    QTest::newRow("display wins over wayland") << ":1"
                                               << "wayland-0"
                                               << ""
                                               << "x11::1";
    QTest::newRow("wayland without X") << ""
                                       << "wayland-1"
                                       << "7"
                                       << "wayland:wayland-1";
    QTest::newRow("login session without a display") << ""
                                                     << ""
                                                     << "7"
                                                     << "session:7";
    QTest::newRow("nothing") << ""
                             << ""
                             << ""
                             << "";
}

void TestGuard::sessionKey() {
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QString, sessionId);
    QFETCH(QString, expected);
    QCOMPARE(SingleInstance::sessionKey(display, wayland, sessionId), expected);
}

void TestGuard::twoSessionsEachRunTheirOwn() {
    // The same user on two displays. The hosts draw offscreen, so the displays need not exist: the
    // guard only reads their names.
    auto inSession = [this](const QString& display) {
        // Does the work of start() by hand, because the environment has to be set before the
        // process starts.
        auto* host = new Host;
        m_hosts.append(host);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DISPLAY", display);
        host->setProcessEnvironment(env);
        // Each call runs the same copy, so the display is what tells the instances apart.
        host->start(copyHost("a", m_name));
        return host;
    };
    Host* first = inSession(":91");
    QTRY_VERIFY_WITH_TIMEOUT(first->said("shown"), kWait);
    Host* other = inSession(":92");
    // Also stops waiting when the process ends, so a wrongly refused instance fails at the next
    // line instead of after the full timeout.
    QTRY_VERIFY_WITH_TIMEOUT(other->said("shown") || other->ended(), kWait);
    QVERIFY(other->said("shown"));

    // A later start on the first display, spelt with its screen, still finds the first.
    Host* later = inSession(":91.0");
    QTRY_VERIFY_WITH_TIMEOUT(later->ended(), kWait);
    QCOMPARE(later->exitCode(), 0);
    QVERIFY(!later->said("shown"));
    QTRY_VERIFY_WITH_TIMEOUT(first->said("activated"), kWait);
    // Checked after the first has reported its activation, when the later start's request has
    // already been delivered.
    QVERIFY(!other->said("activated"));
}

// The rows vary folder and capitals, neither of which may separate two instances of one user and
// session.
void TestGuard::laterStartRaisesTheFirstAndEnds_data() {
    QTest::addColumn<QString>("laterFolder");
    QTest::addColumn<bool>("upperCase");
    QTest::newRow("same name, other folder") << "b" << false;
    QTest::newRow("same name, same folder") << "a" << false;
    QTest::newRow("name in capitals") << "c" << true;
}

void TestGuard::laterStartRaisesTheFirstAndEnds() {
    QFETCH(QString, laterFolder);
    QFETCH(bool, upperCase);
    Host* first = startFirst(copyHost("a", m_name));

    Host* later = start(copyHost(laterFolder, upperCase ? m_name.toUpper() : m_name));
    QTRY_VERIFY_WITH_TIMEOUT(later->ended(), kWait);
    QCOMPARE(later->exitStatus(), QProcess::NormalExit);
    QCOMPARE(later->exitCode(), 0);
    QVERIFY(!later->said("shown"));
    // The host prints "end" after its event loop returns, so this shows that the later start ran
    // through the normal shutdown and was not cut off.
    QVERIFY(later->said("end"));
    QTRY_VERIFY_WITH_TIMEOUT(first->said("activated"), kWait);
    QVERIFY(!first->ended());
}

void TestGuard::otherNameRunsBeside() {
    Host* first = startFirst(copyHost("a", m_name));
    // The suffix belongs to the instance name, as the extension does in the instanceName rows, so
    // this copy gets an address of its own.
    Host* other = startFirst(copyHost("b", m_name + ".other"));
    QVERIFY(!other->ended());
    QVERIFY(!first->said("activated"));
    QVERIFY(!other->said("activated"));
}

void TestGuard::killedFirstLeavesNoLock() {
    const QString program = copyHost("a", m_name);
    Host* first = startFirst(program);
    ::kill(pid_t(first->processId()), SIGKILL);
    // The next start must wait for this: until the kernel has ended the process, its socket still
    // holds the name.
    QTRY_VERIFY_WITH_TIMEOUT(first->ended(), kWait);
    // Confirms that the signal ended it, so the program had no chance to tidy up after itself.
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);

    Host* next = startFirst(copyHost("b", m_name));
    QVERIFY(!next->ended());
}

void TestGuard::minimisedFirstIsRestored() {
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        QSKIP("xdotool is needed to see the window from outside");
    Host* first = startFirst(copyHost("a", m_name), {"--minimized"});
    // "shown" comes from the show event, which a minimised start gets too, so the outside view is
    // polled until the window is really out of sight.
    QTRY_VERIFY_WITH_TIMEOUT(!xdotoolFindsVisible(first->processId()), kWait);

    Host* later = start(copyHost("b", m_name));
    QTRY_VERIFY_WITH_TIMEOUT(later->ended(), kWait);
    QCOMPARE(later->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(first->said("activated"), kWait);
    // Restoring is checked from both sides: what xdotool sees on the display and what the host
    // reports about its own window state.
    QTRY_VERIFY_WITH_TIMEOUT(xdotoolFindsVisible(first->processId()), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(first->said("state normal"), kWait);
}

void TestGuard::simultaneousStartsGiveOne() {
    constexpr int copies = 6;
    QList<Host*> hosts;
    QStringList programs;
    // Makes the copies s0 to s5, the odd ones in capitals, before starting any. Copying between
    // the starts would spread them out and weaken the race.
    for (int i = 0; i < copies; ++i)
        programs << copyHost(QStringLiteral("s%1").arg(i), i % 2 ? m_name.toUpper() : m_name);
    for (const QString& program : std::as_const(programs))
        hosts << start(program);

    auto endedCount = [&] {
        return int(std::count_if(hosts.begin(), hosts.end(), [](Host* h) { return h->ended(); }));
    };
    // With six copies this waits for five to end. If two survived, the count would stay at four
    // and the wait would time out.
    QTRY_COMPARE_WITH_TIMEOUT(endedCount(), copies - 1, kWait);
    Host* survivor = nullptr;
    // Which copy wins is left open; the ended ones must have exited with 0 and never shown a
    // window.
    for (Host* host : std::as_const(hosts)) {
        if (!host->ended()) {
            survivor = host;
        } else {
            QCOMPARE(host->exitCode(), 0);
            QVERIFY(!host->said("shown"));
        }
    }
    QVERIFY(survivor);
    QTRY_VERIFY_WITH_TIMEOUT(survivor->said("shown"), kWait);
    // Every later start asked the survivor to come forward.
    QTRY_COMPARE_WITH_TIMEOUT(survivor->count("activated"), copies - 1, kWait);
}

void TestGuard::twoUsersEachRunTheirOwn() {
    if (::geteuid() != 0)
        QSKIP("starting a process under another uid needs root");
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty())
        QSKIP("setpriv (util-linux) is needed");
    // Both users run this same file, so the instance name is equal and the uid in the address has
    // to keep them apart.
    const QString program = copyHost("a", m_name);
    Host* root = startFirst(program);

    // The other user gets no access to our display; the guard does not need one.
    Host* nobody = new Host;
    m_hosts.append(nobody);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The home and runtime folders inherited from root are not meant for the other user, so one is
    // replaced and the other removed.
    env.insert("HOME", QDir::tempPath());
    env.remove("XDG_RUNTIME_DIR");
    nobody->setProcessEnvironment(env);
    // setpriv changes the ids and then executes the program in the same process. Linux clears the
    // parent-death signal when the effective ids change, so the one set by Host is lost and
    // setpriv has to set it again.
    nobody->start(setpriv, {QStringLiteral("--reuid=%1").arg(nobodyUid()),
                            QStringLiteral("--regid=%1").arg(nobodyUid()), "--clear-groups",
                            "--pdeathsig=SIGKILL", program});
    QTRY_VERIFY_WITH_TIMEOUT(nobody->said("shown") || nobody->ended(), kWait);
    QVERIFY(nobody->said("shown"));

    // And a second start of the other user's still finds that user's own instance.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    Host* nobodyLater = new Host;
    m_hosts.append(nobodyLater);
    nobodyLater->setProcessEnvironment(env);
    nobodyLater->start(setpriv, {QStringLiteral("--reuid=%1").arg(nobodyUid()),
                                 QStringLiteral("--regid=%1").arg(nobodyUid()), "--clear-groups",
                                 "--pdeathsig=SIGKILL", program});
    QTRY_VERIFY_WITH_TIMEOUT(nobodyLater->ended(), kWait);
    QCOMPARE(nobodyLater->exitCode(), 0);
    QVERIFY(!nobodyLater->said("shown"));
    QTRY_VERIFY_WITH_TIMEOUT(nobody->said("activated"), kWait);
    // Read after the other user's first instance was activated, so a request that went to root's
    // instance instead would have failed the wait above.
    QVERIFY(!root->said("activated"));
}

void TestGuard::strangerCannotActivate() {
    if (::geteuid() != 0)
        QSKIP("acting as another uid needs root");
    Host* first = startFirst(copyHost("a", m_name));
    // Rebuilds the address the host listens on: the bare name gives the same instance name as a
    // full path, and the host inherits this process's user and session.
    const QByteArray address = SingleInstance::abstractAddress(
        SingleInstance::instanceName(m_name), ::getuid(), SingleInstance::graphicalSession());

    // The instance may hang up on the stranger before the request is written (4).
    const int stranger = requestAsUser(address, nobodyUid());
    // Codes 2 and 3 would mean that the stranger never got as far as sending, and the test would
    // prove nothing.
    QVERIFY2(stranger == 0 || stranger == 4, qPrintable(QString::number(stranger)));
    // The same request from our own user, sent after the stranger's, is served: had the stranger's been
    // served as well, there would be two.
    QCOMPARE(requestAsUser(address, ::getuid()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(first->said("activated"), kWait);
    // The wait above ends at the first activation; this pause gives a second one time to arrive
    // before the exact count.
    QTest::qWait(500);
    QCOMPARE(first->count("activated"), 1);
}

void TestGuard::strangerHoldingOurNameIsIgnored() {
    if (::geteuid() != 0)
        QSKIP("acting as another uid needs root");
    const QByteArray address = SingleInstance::abstractAddress(
        SingleInstance::instanceName(m_name), ::getuid(), SingleInstance::graphicalSession());
    int ready[2];
    // Close-on-exec keeps the pipe ends out of the host that is started later.
    QVERIFY(::pipe2(ready, O_CLOEXEC) == 0);
    const pid_t squatter = ::fork();
    if (squatter == 0) {
        // Another user binds and listens on our name before our program starts, and holds it until
        // the test kills it (or ends).
        ::close(ready[0]);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        std::memcpy(sa.sun_path + 1, address.constData(), size_t(address.size()));
        const auto len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(address.size()));
        // Stays 0 unless every step succeeds, so the parent learns of a failure at any of them
        // from one byte.
        char ok = 0;
        // The parent-death signal is set last because changing the ids would clear it.
        if (::setresgid(nobodyUid(), nobodyUid(), nobodyUid()) == 0 &&
            ::setresuid(nobodyUid(), nobodyUid(), nobodyUid()) == 0 &&
            ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // Listening is enough for the kernel to complete a connection, though nothing here
            // accepts one. Our program can therefore connect to this socket and has to find out
            // that it belongs to someone else.
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) == 0 && ::listen(fd, 4) == 0)
                ok = 1;
        }
        (void)!::write(ready[1], &ok, 1);
        // The child must not return from here, or it would carry on as a second copy of the test.
        // Staying alive also keeps the socket, and with it the name.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    // Blocks until the child reports. With this process's write end closed, a child that dies
    // early gives end of file and a read of 0 instead of a hang.
    const bool bound = ::read(ready[0], &ok, 1) == 1 && ok == 1;
    ::close(ready[0]);
    Host* ours = bound ? start(copyHost("a", m_name)) : nullptr;
    // No verifying macro is used until the child is killed and reaped, since a failing one would
    // return at once and leave the name taken for later tests.
    if (ours)
        (void)QTest::qWaitFor([&] { return ours->said("shown") || ours->ended(); }, kWait);
    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
    // Has to come before the next check: when the name could not be bound, no host was started and
    // the pointer is null.
    QVERIFY(bound);
    QVERIFY(ours->said("shown"));
}

QTEST_MAIN(TestGuard)
#include "tst_guard.moc"
