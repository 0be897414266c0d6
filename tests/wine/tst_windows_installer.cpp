// The Windows packages as a system administrator checks them before pushing them to a hundred PCs:
// the MSI holds the zip's files, quorvane.exe says what it is (version resource, icon), and under
// Wine the MSI installs silently, upgrades an earlier release over an edited "Admin.ini", repairs,
// starts from Program Files against the test server showing its rows, and removes silently, leaving
// only the administrator's "Admin.ini".
//
// Needs QUORVANE_WINDOWS_ZIP, QUORVANE_WINDOWS_MSI (this release), QUORVANE_WINDOWS_MSI_EARLIER (the
// same files under an earlier version) and WINEPREFIX, as scripts/test sets them. The installs run
// in a Wine prefix of their own beside WINEPREFIX, made afresh by wineboot, so that no earlier
// run's install is there to meet. (A copy of WINEPREFIX in hard links would be quicker, but Wine
// rewrites its registry files in place, and the install would reach the shared prefix.)
#include "tests/fcp/WindowFixture.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kWait = 120000; // msiexec and a first start under Wine on a loaded CI machine

// Where the first row's AC cell is in the main window (as in tst_windows_program.cpp): the frame's
// border and caption band, the toolbar, the grid's title row, half a row.
constexpr int kFirstRowY = 4 + 50 + 63 + 18 + 8;
constexpr int kAcColumnX = 412;
const QColor kAdheredCell(255, 255, 128);

struct Result {
    int exitCode = -1;
    QByteArray out;
};

Result run(const QString& program, const QStringList& args,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(kWait))
        p.kill();
    p.waitForFinished(kWait);
    Result r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    return r;
}

QString text(const Result& r) {
    return QString::fromUtf8(r.out).trimmed();
}

// Wine's view of a Unix path: the Z: drive maps the Unix root.
QString winPath(const QString& unixPath) {
    return QStringLiteral("Z:") + QString(unixPath).replace(u'/', u'\\');
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether a Windows file (a shortcut) holds the text, in the ANSI code page or in UTF-16.
bool holdsText(const QByteArray& bytes, const QString& text) {
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes.contains(text.toLatin1()) || bytes.contains(utf16);
}

// The rows of a table as msiinfo exports it: tab-separated, after the column names, their types
// and the table's key.
QList<QStringList> msiTable(const QString& msi, const QString& table) {
    // msiinfo ends its lines with CR LF.
    const QStringList lines = text(run(QStringLiteral("msiinfo"), {"export", msi, table})).split(u'\n');
    QList<QStringList> rows;
    for (qsizetype i = 3; i < lines.size(); ++i)
        rows.append(QString(lines[i]).remove(u'\r').split(u'\t'));
    return rows;
}

// A name of the Directory or File table: "short|long" or only one; a directory's may also be
// "target:source".
QString longName(QString name) {
    name = name.section(u':', 0, 0);
    return name.contains(u'|') ? name.section(u'|', 1) : name;
}

// Every file the MSI installs, by its path under INSTALLDIR, with its size.
QMap<QString, qint64> msiFiles(const QString& msi) {
    QHash<QString, QPair<QString, QString>> dirs; // id -> (parent, name)
    for (const QStringList& row : msiTable(msi, QStringLiteral("Directory")))
        dirs.insert(row.value(0), {row.value(1), longName(row.value(2))});
    QHash<QString, QString> componentDir;
    for (const QStringList& row : msiTable(msi, QStringLiteral("Component")))
        componentDir.insert(row.value(0), row.value(2));
    QMap<QString, qint64> files;
    for (const QStringList& row : msiTable(msi, QStringLiteral("File"))) {
        QString path = longName(row.value(2));
        for (QString dir = componentDir.value(row.value(1)); dir != QStringLiteral("INSTALLDIR");
             dir = dirs.value(dir).first) {
            if (!dirs.contains(dir))
                return {{QStringLiteral("(outside INSTALLDIR) ") + path, -1}};
            path = dirs.value(dir).second + u'/' + path;
        }
        files.insert(path, row.value(3).toLongLong());
    }
    return files;
}

QMap<QString, qint64> folderFiles(const QString& root) {
    QMap<QString, qint64> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        files.insert(QDir(root).relativeFilePath(info.filePath()), info.size());
    }
    return files;
}

// One node of a version resource (VS_VERSIONINFO and its children): its key, its value (the text of
// a string, or the bytes) and its children.
struct VersionNode {
    QString key;
    QByteArray value;
    QString textValue;
    QList<VersionNode> children;

    const VersionNode* child(const QString& k) const {
        for (const VersionNode& c : children)
            if (c.key == k)
                return &c;
        return nullptr;
    }
};

// Little-endian words of the resource's bytes; 0 past the end.
quint16 word(const QByteArray& d, qsizetype at) {
    if (at < 0 || at + 2 > d.size())
        return 0;
    return quint16(uchar(d.at(at)) | uchar(d.at(at + 1)) << 8);
}

quint32 dword(const QByteArray& d, qsizetype at) {
    return word(d, at) | quint32(word(d, at + 2)) << 16;
}

qsizetype align4(qsizetype at) {
    return (at + 3) & ~qsizetype(3);
}

// Reads the node at `at`: WORD length, WORD value length (in words for text), WORD type (1 text),
// the key in UTF-16 up to its NUL, padding to 32 bits, the value, padding, then the children up to
// the node's length. Nodes that run past their parent are cut off there.
VersionNode readNode(const QByteArray& d, qsizetype at, qsizetype end) {
    VersionNode node;
    const qsizetype length = word(d, at), valueLength = word(d, at + 2), type = word(d, at + 4);
    const qsizetype nodeEnd = qMin(end, at + length);
    qsizetype p = at + 6;
    while (p + 2 <= nodeEnd && word(d, p) != 0) {
        node.key += QChar(word(d, p));
        p += 2;
    }
    p = align4(p + 2);
    const qsizetype valueBytes = type == 1 ? valueLength * 2 : valueLength;
    node.value = d.mid(p, qMin(valueBytes, nodeEnd - p));
    if (type == 1) {
        node.textValue = QString::fromUtf16(reinterpret_cast<const char16_t*>(node.value.constData()),
                                            node.value.size() / 2);
        while (node.textValue.endsWith(QChar(0)))
            node.textValue.chop(1);
    }
    p = align4(p + valueBytes);
    while (p + 6 <= nodeEnd) {
        const qsizetype childLength = word(d, p);
        if (childLength == 0)
            break;
        node.children.append(readNode(d, p, nodeEnd));
        p = align4(p + childLength);
    }
    return node;
}

// "a.b.c.d" of a VS_FIXEDFILEINFO's most and least significant doublewords.
QString fixedVersion(const QByteArray& fixed, int at) {
    if (fixed.size() < at + 8)
        return {};
    const quint32 ms = dword(fixed, at);
    const quint32 ls = dword(fixed, at + 4);
    return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xffff).arg(ls >> 16).arg(ls & 0xffff);
}

} // namespace

class TestWindowsInstaller : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void msiHoldsTheZipsFiles();
    void versionResource();
    void icon();
    void installUpgradeRepairStartRemove();

private:
    Result wine(const QStringList& args);
    Result msiexec(const QStringList& args);
    QString uninstallEntries();
    QStringList startMenuEntries();

    QTemporaryDir m_zipDir;
    QString m_unpacked; // the zip, unpacked
    QString m_msi, m_earlierMsi;
    QString m_prefix; // the installs' own Wine prefix
    QString m_installed;
    QProcessEnvironment m_env;
};

void TestWindowsInstaller::initTestCase() {
    const QString zip = qEnvironmentVariable("QUORVANE_WINDOWS_ZIP");
    m_msi = qEnvironmentVariable("QUORVANE_WINDOWS_MSI");
    m_earlierMsi = qEnvironmentVariable("QUORVANE_WINDOWS_MSI_EARLIER");
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (zip.isEmpty() || m_msi.isEmpty() || m_earlierMsi.isEmpty() || prefix.isEmpty())
        QSKIP("QUORVANE_WINDOWS_ZIP, QUORVANE_WINDOWS_MSI(_EARLIER) and WINEPREFIX are set by scripts/test");
    for (const QString& f : {zip, m_msi, m_earlierMsi})
        QVERIFY2(QFile::exists(f), qPrintable(f));
    QVERIFY(m_zipDir.isValid());
    m_unpacked = m_zipDir.filePath(QStringLiteral("zip"));
    QCOMPARE(run(QStringLiteral("unzip"), {"-q", zip, "-d", m_unpacked}).exitCode, 0);

    m_prefix = prefix + QStringLiteral("-installer");
    m_installed = QDir(m_prefix).filePath(QStringLiteral("drive_c/Program Files/Quorvane"));
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("WINEPREFIX"), m_prefix);
    m_env.insert(QStringLiteral("WINEARCH"), QStringLiteral("win64"));
    m_env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // No Gecko or Mono prompts, and no menu entries of the host's desktop made for the Start menu.
    m_env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml=;winemenubuilder.exe=d"));
    // The installed program finds its DLLs in its own folder only, as on a PC: not on the build's.
    m_env.remove(QStringLiteral("WINEPATH"));
    m_env.remove(QStringLiteral("QT_QPA_PLATFORM"));
}

void TestWindowsInstaller::cleanupTestCase() {
    if (m_prefix.isEmpty())
        return;
    run(QStringLiteral("/usr/lib/wine/wineserver"), {"-k"}, m_env);
    if (!QTest::currentTestFailed())
        QDir(m_prefix).removeRecursively();
}

Result TestWindowsInstaller::wine(const QStringList& args) {
    return run(QStringLiteral("/usr/lib/wine/wine64"), args, m_env);
}

Result TestWindowsInstaller::msiexec(const QStringList& args) {
    Result r = wine(QStringList{QStringLiteral("msiexec")} + args);
    // msiexec returns before Wine's server has written everything it did to disk.
    run(QStringLiteral("/usr/lib/wine/wineserver"), {"-w"}, m_env);
    return r;
}

// "name version" of every uninstall entry named Quorvane, one a line, as "Programs and Features"
// lists them.
QString TestWindowsInstaller::uninstallEntries() {
    const QString out = QString::fromLatin1(
        wine({"reg", "query", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "/s"}).out);
    QStringList entries;
    QString name, version;
    auto flush = [&] {
        if (name == QStringLiteral("Quorvane"))
            entries.append(name + u' ' + version);
        name.clear();
        version.clear();
    };
    for (const QString& line : out.split(u'\n')) {
        const QString l = line.trimmed();
        if (l.startsWith(QStringLiteral("HKEY_")))
            flush();
        else if (l.startsWith(QStringLiteral("DisplayName")))
            name = l.section(QStringLiteral("REG_SZ"), 1).trimmed();
        else if (l.startsWith(QStringLiteral("DisplayVersion")))
            version = l.section(QStringLiteral("REG_SZ"), 1).trimmed();
    }
    flush();
    return entries.join(u'\n');
}

// The Start-menu entries named Quorvane. Windows puts a per-machine install's entry in the Start menu
// of all users; Wine's installer puts it in the installing user's, so both are looked at.
QStringList TestWindowsInstaller::startMenuEntries() {
    QStringList found;
    QDirIterator it(QDir(m_prefix).filePath(QStringLiteral("drive_c")), {QStringLiteral("Quorvane.lnk")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/Start Menu/Programs/")))
            found.append(path);
    }
    return found;
}

void TestWindowsInstaller::msiHoldsTheZipsFiles() {
    // The same files, of the same sizes, in the same folders, and nothing else: what one PC gets
    // from the zip, every PC gets from the MSI. Both installers of the test hold the same.
    const QMap<QString, qint64> zip = folderFiles(m_unpacked);
    QVERIFY(zip.contains(QStringLiteral("quorvane.exe")));
    QVERIFY(zip.contains(QStringLiteral("platforms/qwindows.dll")));
    QCOMPARE(msiFiles(m_msi), zip);
    QCOMPARE(msiFiles(m_earlierMsi), zip);

    // The release's version, per machine (ALLUSERS=1), and the program's icon on the uninstall entry.
    QHash<QString, QString> properties;
    for (const QStringList& row : msiTable(m_msi, QStringLiteral("Property")))
        properties.insert(row.value(0), row.value(1));
    QCOMPARE(properties.value(QStringLiteral("ProductVersion")), QStringLiteral(QUORVANE_VERSION));
    QCOMPARE(properties.value(QStringLiteral("ProductName")), QStringLiteral("Quorvane"));
    QCOMPARE(properties.value(QStringLiteral("ALLUSERS")), QStringLiteral("1"));
    QCOMPARE(properties.value(QStringLiteral("ARPPRODUCTICON")), QStringLiteral("quorvane.ico"));

    // Admin.ini's component is kept on removal (Permanent, 16) and not installed over an existing
    // file (NeverOverwrite, 128); no other component is either.
    for (const QStringList& row : msiTable(m_msi, QStringLiteral("Component"))) {
        const int keep = row.value(3).toInt() & (16 | 128);
        QCOMPARE(QString(row.value(0) + u' ' + QString::number(keep)),
                 QString(row.value(0) + u' ' + (row.value(0) == QStringLiteral("AdminIni") ? "144" : "0")));
    }
}

void TestWindowsInstaller::versionResource() {
    const QString exe = QDir(m_unpacked).filePath(QStringLiteral("quorvane.exe"));
    const QString file = m_zipDir.filePath(QStringLiteral("version.bin"));
    QCOMPARE(run(QStringLiteral("wrestool"), {"-x", "--raw", "--type=16", "-o", file, exe}).exitCode, 0);
    const QByteArray resource = readAll(file);
    const VersionNode root = readNode(resource, 0, resource.size());
    QCOMPARE(root.key, QStringLiteral("VS_VERSION_INFO"));
    QCOMPARE(root.value.size(), 52);
    QCOMPARE(dword(root.value, 0), 0xFEEF04BDu);
    const QString version4 = QStringLiteral(QUORVANE_VERSION ".0");
    QCOMPARE(fixedVersion(root.value, 8), version4);  // file version
    QCOMPARE(fixedVersion(root.value, 16), version4); // product version

    // The strings of Portuguese (Brazil) in Unicode, and the translation that names them.
    const VersionNode* strings = root.child(QStringLiteral("StringFileInfo"));
    QVERIFY(strings);
    const VersionNode* table = strings->child(QStringLiteral("041604B0"));
    QVERIFY(table);
    QHash<QString, QString> values;
    for (const VersionNode& s : table->children)
        values.insert(s.key, s.textValue);
    QCOMPARE(values.value(QStringLiteral("ProductName")), QStringLiteral("Quorvane"));
    QCOMPARE(values.value(QStringLiteral("CompanyName")), QStringLiteral("Quorvane"));
    QCOMPARE(values.value(QStringLiteral("FileVersion")), QStringLiteral(QUORVANE_VERSION));
    QCOMPARE(values.value(QStringLiteral("ProductVersion")), QStringLiteral(QUORVANE_VERSION));
    QCOMPARE(values.value(QStringLiteral("OriginalFilename")), QStringLiteral("quorvane.exe"));
    QCOMPARE(values.value(QStringLiteral("FileDescription")), QStringLiteral("Quorvane - FCP por NCM/UF"));
    // Accents survive the resource compiler.
    QCOMPARE(values.value(QStringLiteral("Comments")),
             QString::fromUtf8("Percentuais de FCP por NCM e UF e adesão das UFs ao FCP"));
    QVERIFY(values.value(QStringLiteral("LegalCopyright")).startsWith(QString::fromUtf8("© ")));
    const VersionNode* vars = root.child(QStringLiteral("VarFileInfo"));
    QVERIFY(vars && vars->child(QStringLiteral("Translation")));
    QCOMPARE(vars->child(QStringLiteral("Translation"))->value.toHex(), QByteArray("1604b004"));
}

void TestWindowsInstaller::icon() {
    // One icon group, under the name by which Qt's Windows platform gives it to the windows, with the
    // sizes Explorer, the Start menu and the taskbar ask for.
    const QString exe = QDir(m_unpacked).filePath(QStringLiteral("quorvane.exe"));
    const QString list = text(run(QStringLiteral("wrestool"), {"-l", "--type=14", exe}));
    QCOMPARE(list.count(u'\n'), 0);
    QVERIFY2(list.contains(QStringLiteral("--name='IDI_ICON1'")), qPrintable(list));
    const QString ico = m_zipDir.filePath(QStringLiteral("quorvane.ico"));
    QCOMPARE(
        run(QStringLiteral("wrestool"), {"-x", "--type=14", "--name=IDI_ICON1", "-o", ico, exe}).exitCode, 0);
    const QString sizes = text(run(QStringLiteral("icotool"), {"-l", ico}));
    for (const char* size : {"16", "24", "32", "48", "256"}) {
        const QString entry = QStringLiteral("--width=%1 --height=%1").arg(QLatin1String(size));
        QVERIFY2(sizes.contains(entry), qPrintable(sizes));
    }
}

void TestWindowsInstaller::installUpgradeRepairStartRemove() {
    QDir(m_prefix).removeRecursively();
    QVERIFY(QDir().mkpath(m_prefix));
    QCOMPARE(wine({"wineboot", "--init"}).exitCode, 0);
    run(QStringLiteral("/usr/lib/wine/wineserver"), {"-w"}, m_env);
    const QString adminIni = QDir(m_installed).filePath(QStringLiteral("Admin.ini"));
    const QByteArray example = readAll(QDir(m_unpacked).filePath(QStringLiteral("Admin.ini")));
    QVERIFY(!example.isEmpty());
    const QString earlierVersion = QFileInfo(m_earlierMsi).completeBaseName().section(u'-', 1, 1);

    qInfo("installing the earlier release silently");
    QCOMPARE(msiexec({"/i", winPath(m_earlierMsi), "/qn"}).exitCode, 0);
    QCOMPARE(folderFiles(m_installed), folderFiles(m_unpacked));
    QCOMPARE(readAll(adminIni), example);
    QCOMPARE(uninstallEntries(), QStringLiteral("Quorvane ") + earlierVersion);
    QCOMPARE(startMenuEntries().size(), 1);
    // The entry starts the installed program and shows the program's icon.
    const QByteArray shortcut = readAll(startMenuEntries().value(0));
    QVERIFY(holdsText(shortcut, QStringLiteral("C:\\Program Files\\Quorvane\\quorvane.exe")));
    QVERIFY(holdsText(shortcut, QStringLiteral("\\quorvane.ico")));

    // The administrator writes the connection into the installed Admin.ini.
    TestDatabase db;
    db.exec(ufRows() +
            QStringLiteral("\nINSERT INTO Configuracao (Controle, Nome) VALUES (1, 'Loja Instalada');\n"
                           "INSERT INTO produto (codigoproduto, descricao, ncm) VALUES\n"
                           "  (101, 'Caderno', '48202000'), (102, 'Lápis', '96091000');\n"));
    const QByteArray admins = "; escrito pelo administrador\r\n" + TestDatabase::adminIniText(db.settings());
    {
        QFile f(adminIni);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(admins);
    }

    qInfo("upgrading to this release silently");
    QCOMPARE(msiexec({"/i", winPath(m_msi), "/qn"}).exitCode, 0);
    QCOMPARE(uninstallEntries(), QStringLiteral("Quorvane " QUORVANE_VERSION));
    QCOMPARE(readAll(adminIni), admins);
    QCOMPARE(folderFiles(m_installed).keys(), folderFiles(m_unpacked).keys());
    QCOMPARE(readAll(QDir(m_installed).filePath(QStringLiteral("quorvane.exe"))),
             readAll(QDir(m_unpacked).filePath(QStringLiteral("quorvane.exe"))));
    QCOMPARE(startMenuEntries().size(), 1);

    // A repair puts back a lost file and leaves Admin.ini alone. (What msiexec /fa does on Windows;
    // Wine's msiexec refuses /f, so the same request goes as properties.)
    qInfo("repairing");
    const QString plugin = QDir(m_installed).filePath(QStringLiteral("platforms/qwindows.dll"));
    QVERIFY(QFile::remove(plugin));
    QCOMPARE(msiexec({"/i", winPath(m_msi), "REINSTALL=ALL", "REINSTALLMODE=amus", "/qn"}).exitCode, 0);
    QVERIFY(QFile::exists(plugin));
    QCOMPARE(readAll(adminIni), admins);

    qInfo("starting the installed program");
    {
        QProcess program;
        program.setProcessEnvironment(m_env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        program.start(QStringLiteral("/usr/lib/wine/wine64"),
                      {QStringLiteral("C:\\Program Files\\Quorvane\\quorvane.exe"), QString(),
                       QStringLiteral("Fiscal")});
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = text(run(QStringLiteral("xdotool"),
                                                     {"search", "--onlyvisible", "--name", "Loja Instalada"}))
                                                .section(u'\n', 0, 0))
                                         .isEmpty() ||
                                     program.state() == QProcess::NotRunning,
                                 kWait);
        QVERIFY2(!window.isEmpty(), "the installed program showed no main window");
        // Its rows are listed: the first row's AC cell is painted as an adhered UF's.
        auto acCell = [&] {
            const QImage image =
                QImage::fromData(run(QStringLiteral("import"), {"-window", window, "png:-"}).out);
            return image.isNull() ? QColor() : image.pixelColor(kAcColumnX, kFirstRowY);
        };
        QTRY_COMPARE_WITH_TIMEOUT(acCell(), kAdheredCell, kWait);
        program.kill();
        program.waitForFinished(kWait);
    }
    run(QStringLiteral("/usr/lib/wine/wineserver"), {"-w"}, m_env);

    qInfo("removing silently");
    QCOMPARE(msiexec({"/x", winPath(m_msi), "/qn"}).exitCode, 0);
    QCOMPARE(folderFiles(m_installed).keys(), QStringList{QStringLiteral("Admin.ini")});
    QCOMPARE(readAll(adminIni), admins);
    QCOMPARE(uninstallEntries(), QString());
    QCOMPARE(startMenuEntries(), QStringList());
}

QTEST_MAIN(TestWindowsInstaller)
#include "tst_windows_installer.moc"
