// The Windows program as the back office gets it: quorvane-windows-x64.zip unpacked into a folder
// with accents and blanks on drive C:, an "Admin.ini" as Notepad saves it, started under Wine on the
// X display and used through the window system only (xdotool): the listing shows, a typed
// percentage reaches fcpuf, a click in the adhesion dialog flips a UF, and a second start of the
// same file name brings the first back and ends.
//
// Needs QUORVANE_WINDOWS_ZIP (the zip) and WINEPREFIX (a prepared Wine prefix), as scripts/test
// sets them.
#include "tests/fcp/WindowFixture.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kWait = 120000; // a first start under Wine on a loaded CI machine takes a while

// Where things are in the windows, in pixels from a window's top left corner: the frame's 4-pixel
// border, its 50-pixel caption band, then the toolbar (63) above the grid, whose title row is 18
// high and whose rows are 16 apart. The AC column is the first UF column.
constexpr QPoint kAdesaoButton(4 + 596 + 33, 4 + 50 + 3 + 27);
constexpr int kFirstRowY = 4 + 50 + 63 + 18 + 8;
constexpr int kRowPitch = 16;
constexpr int kAcColumnX = 412;
// In the adhesion dialog: the flag column of the first row (AC, in order of Sigla), and OK.
constexpr QPoint kDialogFirstFlag(246, 4 + 50 + 18 + 8);
constexpr int kDialogOkX = 4 + 232 + 32;
constexpr int kDialogOkFromBottom = 4 + 39 - 8 - 12;

const QColor kAdheredCell(255, 255, 128);

QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(kWait);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The top window of the window manager's stacking order, as a decimal id like xdotool's.
QString topmostWindow() {
    const QString stacking = run(QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST_STACKING"});
    const QString last = stacking.section(u' ', -1).trimmed();
    bool ok = false;
    const qulonglong id = last.toULongLong(&ok, 0);
    return ok ? QString::number(id) : QString();
}

QStringList xdotool(const QStringList& args) {
    const QString out = run(QStringLiteral("xdotool"), args);
    return out.isEmpty() ? QStringList() : out.split(u'\n');
}

} // namespace

class TestWindowsProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void qtTranslationFromTheZip();
    void listingEditingDialogAndSecondStart();

private:
    QProcess* startProgram();
    QString visibleWindow(const QString& namePattern);
    QImage grab(const QString& window);
    void clickAt(const QString& window, QPoint pos);

    QString m_wine;
    QString m_folder; // the Unix path of C:\Usuários\Fiscal\FCP Quorvane
    QString m_exe;    // its Windows path
    QList<QProcess*> m_programs;
};

void TestWindowsProgram::initTestCase() {
    const QString zip = qEnvironmentVariable("QUORVANE_WINDOWS_ZIP");
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (zip.isEmpty() || prefix.isEmpty())
        QSKIP("QUORVANE_WINDOWS_ZIP and WINEPREFIX are set by scripts/test after scripts/build-windows");
    QVERIFY2(QFile::exists(zip), qPrintable(zip));
    m_wine = QStringLiteral("/usr/lib/wine/wine64");
    m_folder = QDir(prefix).filePath(QString::fromUtf8("drive_c/Usuários/Fiscal/FCP Quorvane"));
    m_exe = QString::fromUtf8("C:\\Usuários\\Fiscal\\FCP Quorvane\\quorvane.exe");
    QDir(m_folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
    int rc = -1;
    run(QStringLiteral("unzip"), {"-q", "-o", zip, "-d", m_folder}, &rc);
    QCOMPARE(rc, 0);
    QVERIFY(QFile::exists(QDir(m_folder).filePath("quorvane.exe")));
}

void TestWindowsProgram::cleanupTestCase() {
    for (QProcess* p : std::as_const(m_programs)) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(kWait);
        }
        delete p;
    }
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

QProcess* TestWindowsProgram::startProgram() {
    auto* p = new QProcess;
    m_programs.append(p);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    // The program must not outlive a test that crashes or is killed.
    p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM"); // the program's own platform, windows
    // Only the zip's own DLLs, as on a clerk's PC: one missing from the zip must fail here, not be
    // found in the build's folders that the Windows test suites run with.
    env.remove("WINEPATH");
    p->setProcessEnvironment(env);
    // As the back-office suite starts it: the user's name second.
    p->start(m_wine, {m_exe, QString(), QString::fromUtf8("Fiscal Ágata")});
    return p;
}

QString TestWindowsProgram::visibleWindow(const QString& namePattern) {
    const QStringList ids = xdotool({"search", "--onlyvisible", "--name", namePattern});
    return ids.isEmpty() ? QString() : ids.first();
}

QImage TestWindowsProgram::grab(const QString& window) {
    QProcess import;
    import.start(QStringLiteral("import"), {"-window", window, "png:-"});
    import.waitForFinished(kWait);
    return QImage::fromData(import.readAllStandardOutput(), "PNG");
}

void TestWindowsProgram::clickAt(const QString& window, QPoint pos) {
    xdotool({"mousemove", "--window", window, QString::number(pos.x()), QString::number(pos.y())});
    xdotool({"click", "1"});
}

void TestWindowsProgram::qtTranslationFromTheZip() {
    // The zip carries Qt's Brazilian Portuguese in "translations" beside the program. The Windows
    // build's own test of Qt's texts, copied in beside quorvane.exe and started there, finds and
    // loads that file (it checks where it was loaded from) with the zip's Qt.
    QVERIFY(QFile::exists(QDir(m_folder).filePath("translations/qtbase_pt_BR.qm")));
    const QDir winBuild(QFileInfo(qEnvironmentVariable("QUORVANE_WINDOWS_ZIP")).absolutePath() +
                        QStringLiteral("/.."));
    const QString test = winBuild.filePath("tests/texts/quorvane_test_qt_texts.exe");
    if (!QFile::exists(test))
        QSKIP("the Windows build's tests were not built");
    const QString copy = QDir(m_folder).filePath("quorvane_test_qt_texts.exe");
    QFile::remove(copy);
    QVERIFY(QFile::copy(test, copy));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM"); // the zip's own platform plugin, windows
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(FCP_SOURCE_DIR "/scripts/lib/wine-qtest"),
            {copy, QStringLiteral("standardButtons")});
    QVERIFY(p.waitForFinished(kWait));
    const QByteArray log = p.readAll();
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, log.constData());
}

void TestWindowsProgram::listingEditingDialogAndSecondStart() {
    TestDatabase db;
    db.exec(ufRows() +
            QStringLiteral("\n"
                           "INSERT INTO Configuracao (Controle, Nome) VALUES (1, 'Comércio Vila Ré');\n"
                           "INSERT INTO produto (codigoproduto, descricao, ncm) VALUES\n"
                           "  (101, 'Caderno', '48202000'), (102, 'Lápis', '96091000'),\n"
                           "  (103, 'Régua', '90172000');\n"));
    // "Admin.ini" as Notepad saves "Unicode": UTF-16 with its byte-order mark, CRLF line ends.
    const QString ini = QString::fromUtf8(TestDatabase::adminIniText(db.settings()));
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QFile file(QDir(m_folder).filePath("Admin.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(utf16.encode(ini));
    file.close();

    qInfo("first start");
    // The main window shows, its caption with the company's name read from the database.
    QProcess* first = startProgram();
    const QString title = QStringLiteral("Vila R");
    QString main;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(main = visibleWindow(title)).isEmpty() || first->state() == QProcess::NotRunning, kWait);
    QVERIFY2(!main.isEmpty(), "the main window did not show");

    // Its three rows are painted with the adhered colour in the AC column, and below them no row.
    auto acCell = [&](int row) {
        const QImage image = grab(main);
        return image.isNull() ? QColor() : image.pixelColor(kAcColumnX, kFirstRowY + row * kRowPitch);
    };
    QTRY_COMPARE_WITH_TIMEOUT(acCell(0), kAdheredCell, kWait);
    QCOMPARE(acCell(1), kAdheredCell);
    QCOMPARE(acCell(2), kAdheredCell);
    QVERIFY(acCell(4) != kAdheredCell);

    qInfo("typing a percentage");
    // A percentage typed in AC of the first row, and Enter: it is saved in fcpuf.
    xdotool({"windowactivate", main});
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({"getactivewindow"}), QStringList{main}, kWait);
    clickAt(main, QPoint(kAcColumnX, kFirstRowY));
    xdotool({"type", "--delay", "50", "1,5"});
    xdotool({"key", "Return"});
    QTRY_COMPARE_WITH_TIMEOUT(db.scalar("SELECT fcp FROM fcpuf WHERE uf = 'AC' AND ncm = '48202000'"),
                              QStringLiteral("1.5"), kWait);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM fcpuf"), QStringLiteral("1"));

    qInfo("adhesion dialog");
    // "Adesão UF": a click on AC's flag flips it in UF; OK closes the dialog.
    clickAt(main, kAdesaoButton);
    QString dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!(dialog = visibleWindow(QStringLiteral("UF ao FCP$"))).isEmpty(), kWait);
    clickAt(dialog, kDialogFirstFlag);
    QTRY_COMPARE_WITH_TIMEOUT(db.scalar("SELECT UF_Aderiu_FCP FROM UF WHERE Sigla = 'AC'"),
                              QStringLiteral("N"), kWait);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM UF WHERE UF_Aderiu_FCP = 'S'"), QStringLiteral("26"));
    const QStringList geometry = xdotool({"getwindowgeometry", "--shell", dialog});
    int height = 0;
    for (const QString& line : geometry) {
        if (line.startsWith(QStringLiteral("HEIGHT=")))
            height = line.mid(7).toInt();
    }
    QVERIFY(height > 100);
    clickAt(dialog, QPoint(kDialogOkX, height - kDialogOkFromBottom));
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindow(QStringLiteral("UF ao FCP$")).isEmpty(), kWait);

    // Another program takes the front; a second start of the same file ends and brings the first
    // back to the front. (Restoring a minimised window is the guard's test: a window that the X
    // window manager iconifies stays normal for Wine, so only Windows' own minimising shows it.)
    qInfo("another window to the front");
    QProcess other;
    const auto stopOther = qScopeGuard([&] {
        other.kill();
        other.waitForFinished(kWait);
    });
    other.start(QStringLiteral("xmessage"), {"-title", "outra-janela", "-center", "outra janela"});
    QString otherWindow;
    QTRY_VERIFY_WITH_TIMEOUT(!(otherWindow = visibleWindow(QStringLiteral("^outra-janela$"))).isEmpty(),
                             kWait);
    xdotool({"windowactivate", otherWindow});
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({"getactivewindow"}), QStringList{otherWindow}, kWait);
    qInfo("second start");
    QProcess* second = startProgram();
    QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, kWait);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // Raised above the other. The window manager keeps the keyboard focus where the user put it
    // (its focus-stealing rule), so the stacking order is what shows the raise here.
    QTRY_COMPARE_WITH_TIMEOUT(topmostWindow(), main, kWait);
    QCOMPARE(xdotool({"search", "--onlyvisible", "--name", title}).size(), 1);
    QCOMPARE(first->state(), QProcess::Running);
    // Nothing else was written on the way.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM fcpuf"), QStringLiteral("1"));
}

QTEST_MAIN(TestWindowsProgram)
#include "tst_windows_program.moc"
