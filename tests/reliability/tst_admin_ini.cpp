// "Admin.ini" in the forms a deployment may hold: the data module reads what it can, and the
// password never shows in a message, a log line or the program's output, whatever it contains.
#include "data/UDM.h"
#include "platform/db/Connection.h"
#include "platform/db/ServerErrorText.h"
#include "platform/widgets/ErrorHandler.h"
#include "tests/fcp/WindowFixture.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/TcpRelay.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A password with everything a reader could stumble on: "=", ";", both quotes, non-ASCII. Its
// middle part is what the leak checks look for, so that a password shown cut or quoted is found too.
const QString kPasswordCore = QStringLiteral("Q7zvK");
const QString kPassword = QStringLiteral("pa=") + kPasswordCore + QStringLiteral(";\"x'é€");

QByteArray randomBytes(int size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

QString writeIni(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("Admin.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray iniFor(ConnectionSettings s, const QString& password) {
    s.password = password;
    return TestDatabase::adminIniText(s);
}

// Everything Qt logs while this lives, as text.
class LogCapture {
public:
    LogCapture() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { s_lines.append(text); });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString text() const { return s_lines.join(u'\n'); }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

bool leaks(const QString& text) {
    return text.contains(kPasswordCore) || text.contains(kPassword);
}
bool leaks(const QByteArray& bytes) {
    return bytes.contains(kPasswordCore.toUtf8()) || bytes.contains(kPassword.toUtf8()) ||
           bytes.contains(kPassword.toLatin1());
}
} // namespace

class TestAdminIni : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void readsWhatItCan_data();
    void readsWhatItCan();
    void refusedPasswordNeverShown();
    void refusedPasswordNeverInProgramOutput();
};

void TestAdminIni::readsWhatItCan_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    constexpr int tenMB = 10 * 1024 * 1024;
    const QByteArray good =
        "[LOCAL]\r\nSERVIDOR=db1\r\nPORTA=3307\r\nBANCO=fcp\r\nUSUARIO=fiscal\r\nSENHA=s\r\n";

    QTest::newRow("random bytes only") << randomBytes(64 * 1024, 7) << "" << 0 << ""
                                       << "root"
                                       << "";
    QTest::newRow("random bytes after the keys")
        << good + "\r\n" + randomBytes(64 * 1024, 8) << "db1" << 3307 << "fcp"
        << "fiscal"
        << "s";
    QTest::newRow("random bytes before the section")
        << randomBytes(64 * 1024, 9) + "\n" + good << "db1" << 3307 << "fcp"
        << "fiscal"
        << "s";
    QTest::newRow("10 MB before the password")
        << QByteArray("[LOCAL]\nSERVIDOR=db1\n" + QByteArray("CHAVE=valor\n").repeated(tenMB / 12) +
                      "SENHA=fim\n")
        << "db1" << 0 << ""
        << "root"
        << "fim";
    QTest::newRow("no final line end") << QByteArray("[LOCAL]\r\nUSUARIO=u\r\nSENHA=ultima") << "" << 0 << ""
                                       << "u"
                                       << "ultima";
    QTest::newRow("very long lines") << QByteArray("; " + QByteArray(1 << 20, 'c') +
                                                   "\n[LOCAL]\nBANCO=" + QByteArray(1 << 20, 'b') +
                                                   "\nSERVIDOR=" + QByteArray(1 << 20, 's') +
                                                   "\nPORTA=3308\n")
                                     << QString(1 << 20, u's') << 3308 << QString(1 << 20, u'b') << "root"
                                     << "";
    QTest::newRow("keys without equals sign")
        << QByteArray("[LOCAL]\nSERVIDOR\nPORTA 3307\nSENHA\nBANCO=b\n") << "" << 0 << "b"
        << "root"
        << "";
    QTest::newRow("repeated sections")
        << QByteArray("[LOCAL]\nSERVIDOR=a\n[OUTRO]\nSERVIDOR=o\nBANCO=o\n[local]\n"
                      "SERVIDOR=b\nBANCO=tarde\nSENHA=x\n")
        << "a" << 0 << ""
        << "root"
        << "";
    QTest::newRow("password with = ; quotes and accents")
        << QByteArray("[LOCAL]\nSENHA = " + kPassword.toUtf8() + " \n") << "" << 0 << ""
        << "root" << kPassword;
    QTest::newRow("quoted password keeps its blanks")
        << QByteArray("[LOCAL]\nSENHA=\" a;b=c \"\n") << "" << 0 << ""
        << "root"
        << " a;b=c ";
    QTest::newRow("Windows-1252 password") << QByteArray("[LOCAL]\nSENHA=s\xe9nha\x80\n") << "" << 0 << ""
                                           << "root" << QString::fromUtf8("sénha€");
    QTest::newRow("port out of range") << QByteArray("[LOCAL]\nPORTA=99999999999\n") << "" << 0 << ""
                                       << "root"
                                       << "";
    QTest::newRow("port above 65535 within int") << QByteArray("[LOCAL]\nPORTA=98966\n") << "" << 0 << ""
                                                 << "root"
                                                 << "";
    QTest::newRow("port just above 65535") << QByteArray("[LOCAL]\nPORTA=65536\n") << "" << 0 << ""
                                           << "root"
                                           << "";
    QTest::newRow("highest port") << QByteArray("[LOCAL]\nPORTA=65535\n") << "" << 65535 << ""
                                  << "root"
                                  << "";
    QTest::newRow("negative port") << QByteArray("[LOCAL]\nPORTA=-3306\n") << "" << 0 << ""
                                   << "root"
                                   << "";
    // As Notepad saves "Unicode" (UTF-16 little endian) and "Unicode big endian", with their marks.
    const QString accented = QStringLiteral("[LOCAL]\r\nSERVIDOR=db1\r\nPORTA=3307\r\nBANCO=fiscalização\r\n"
                                            "USUARIO=joão\r\nSENHA=sénha€\r\n");
    auto utf16 = [](const QString& text, QStringConverter::Encoding encoding) {
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        return QByteArray(encoder.encode(text));
    };
    QTest::newRow("UTF-16 little endian")
        << utf16(accented, QStringConverter::Utf16LE) << "db1" << 3307 << QStringLiteral("fiscalização")
        << QStringLiteral("joão") << QStringLiteral("sénha€");
    QTest::newRow("UTF-16 big endian")
        << utf16(accented, QStringConverter::Utf16BE) << "db1" << 3307 << QStringLiteral("fiscalização")
        << QStringLiteral("joão") << QStringLiteral("sénha€");
    QTest::newRow("UTF-16 without its last byte")
        << utf16(QStringLiteral("[LOCAL]\r\nBANCO=fcp\r\nSENHA=ab"), QStringConverter::Utf16LE).chopped(1)
        << "" << 0 << "fcp"
        << "root" << QString::fromUtf16(u"a\uFFFD");
}

void TestAdminIni::readsWhatItCan() {
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const ConnectionSettings s = TDm::readSettings(writeIni(dir, file));
    QTEST(s.server, "server");
    QTEST(s.port, "port");
    QTEST(s.database, "database");
    QTEST(s.user, "user");
    QTEST(s.password, "password");
}

void TestAdminIni::refusedPasswordNeverShown() {
    // The right user with a wrong password: the server refuses the start-up's connection, the main
    // window's listing tries again and is refused again. Each refusal is shown; the password in none.
    TestDatabase db;
    db.exec(ufRows());
    QTemporaryDir dir;
    RecordingMessageBoxes boxes;
    LogCapture log;
    Dm = new TDm(nullptr, writeIni(dir, iniFor(db.settings(), kPassword)));
    QVERIFY(!guarded([] { Dm->DataModuleCreate(); }));
    {
        TfrmFCP_NCM_UF window;
        QCOMPARE(boxes.boxes.size(), 2);
    }
    delete Dm;
    Dm = nullptr;
    for (const RecordingMessageBoxes::Box& b : boxes.boxes) {
        QCOMPARE(b.caption, QStringLiteral("Quorvane"));
        // What the clerk is to do, in Portuguese, then the server's own words. This server offers
        // no TLS, so the sentence also names a transport the account may require.
        QVERIFY2(b.text.startsWith(ServerErrorText::explanation(1045)), qPrintable(b.text));
        QVERIFY2(b.text.contains(QStringLiteral("Access denied for user")), qPrintable(b.text));
        QVERIFY2(!leaks(b.text), qPrintable(b.text));
    }
    QVERIFY(!leaks(log.text()));
}

void TestAdminIni::refusedPasswordNeverInProgramOutput() {
    // The real program, under a name of its own (its single-instance marker is named after it), in a
    // folder of its own with this "Admin.ini", through a relay that tells when the server has answered.
    TestDatabase db;
    db.exec(ufRows());
    TcpRelay relay;
    QTemporaryDir dir, runtime;
    const QString program = dir.filePath(QStringLiteral("quorvane_ini_check"));
    QVERIFY(QFile::copy(QStringLiteral(FCP_PROGRAM_PATH), program));
    writeIni(dir, iniFor(relay.withRelay(db.settings()), kPassword));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {QStringLiteral("ignored"), QStringLiteral("Fulano")});
    QVERIFY(p.waitForStarted());

    // The program has no way out of its error box but the user: once the server has refused it and
    // the box has drawn its text (the main window is not shown before the box is closed, so the
    // first text drawn is the box's), end it by its pid and read what it wrote.
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT(relay.accepted() >= 1 && relay.active() == 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT((output += p.readAll()).contains("qt.text.drawing: drawBlock"), 30000);
    QCOMPARE(p.state(), QProcess::Running);
    p.kill();
    QVERIFY(p.waitForFinished(30000));
    output += p.readAll();
    QVERIFY2(!leaks(output), output.constData());
    // The program writes no file of its own beside itself.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

QTEST_MAIN(TestAdminIni)
#include "tst_admin_ini.moc"
