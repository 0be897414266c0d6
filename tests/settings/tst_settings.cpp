// The user's kept settings in a private settings folder: what is written is read back, per user;
// whatever is damaged, foreign or out of range is ignored.
#include "ui/frame/UserSettings.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Window name under which the place and the widths are kept. In the raw files it comes between the
// user's section and the key, as in `frmFCP_NCM_UF\x=10`.
const QString kWindow = QStringLiteral("frmFCP_NCM_UF");
// The fields passed when widths are read; a width stored for a field outside this list is not
// returned.
const QStringList kFields{QStringLiteral("codigoproduto"), QStringLiteral("descricao"),
                          QStringLiteral("_AC")};
// Lower limit passed to every read of a place. The places expected back measure 1100 by 500, above
// it on both sides; raising it past that would turn the accepted rows into refused ones.
const QSize kLeast(1033, 439);
} // namespace

// Runs UserSettings against real files, each case in a folder of its own. Some tests write through
// the class and read back through a second object or the raw file; others put a hand-made file in
// place first and check what the class accepts from it. init() must have run before storeFile() or
// any UserSettings call, since it decides where the store lies.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void writtenIsReadBack();
    // Qt Test pairs a `_data` slot with its test by name and runs the test once for each row, with
    // init() before every run.
    void eachUserHasOwnGroup_data();
    void eachUserHasOwnGroup();
    void damagedIsIgnored_data();
    void damagedIsIgnored();
    void foreignGroupIsWrittenOver();
    void nameEncodedOnce();
    void olderGroupReadThenRenamed();

private:
    // Built from m_dir at each call, so after init() it names the file in the new folder. A path
    // remembered from before would still point into the old one.
    QString storeFile() const { return m_dir + QStringLiteral("/Quorvane/Quorvane.conf"); }
    void writeRaw(const QByteArray& text);

    // Parent of all the case folders; its destructor deletes them together with the test object.
    QTemporaryDir m_root;
    QString m_dir;
    // Raised before use, so the folders are 1, 2, 3 and so on. It is not reset between tests, or a
    // folder would be used twice.
    int m_case = 0;
};

void TestSettings::initTestCase() {
    QVERIFY(m_root.isValid());
}

void TestSettings::init() {
    // The platform's place for a user's settings, moved into a new folder for every case: Qt keeps the
    // files it has parsed in a cache of the process, which would not see a file rewritten behind it.
    m_dir = m_root.path() + QStringLiteral("/%1").arg(++m_case);
    QVERIFY(QDir().mkpath(m_dir));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir);
}

// Puts these exact bytes in the store's place, replacing what was there. The file is closed when f
// goes out of scope, so the text is on disk before the caller reads. A failed open marks the test
// as failed but returns only from here.
void TestSettings::writeRaw(const QByteArray& text) {
    // QFile does not create folders, and in a new case nothing has made this one yet.
    QDir().mkpath(QFileInfo(storeFile()).path());
    QFile f(storeFile());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

void TestSettings::writtenIsReadBack() {
    UserSettings s(QStringLiteral("maria"));
    // With no file at all, the place is an empty optional and the widths an empty hash.
    QVERIFY(!s.windowPlace(kWindow, kLeast));
    QVERIFY(s.columnWidths(kWindow, kFields).isEmpty());

    // A start left of the screen and the maximised flag are both kept, beside the size.
    const UserSettings::Place place{QRect(-20, 10, 1100, 500), true};
    s.setWindowPlace(kWindow, place);
    s.setColumnWidths(kWindow, {{QStringLiteral("descricao"), 300}, {QStringLiteral("_AC"), 4}});
    // Read through a new object, so the answer cannot come from something `s` holds in memory.
    QCOMPARE(UserSettings(QStringLiteral("maria")).windowPlace(kWindow, kLeast), place);
    const QHash<QString, int> widths{{QStringLiteral("descricao"), 300}, {QStringLiteral("_AC"), 4}};
    QCOMPARE(UserSettings(QStringLiteral("maria")).columnWidths(kWindow, kFields), widths);
    // Only the fields asked for come back.
    QCOMPARE(s.columnWidths(kWindow, {QStringLiteral("descricao")}).size(), 1);
    // A second write of the widths writes those given and leaves the others as they were.
    s.setColumnWidths(kWindow, {{QStringLiteral("codigoproduto"), 70}, {QStringLiteral("_AC"), 60}});
    // 300 stays from the first write, 4 has become 60, and 70 is new.
    QCOMPARE(s.columnWidths(kWindow, kFields), (QHash<QString, int>{{QStringLiteral("codigoproduto"), 70},
                                                                    {QStringLiteral("descricao"), 300},
                                                                    {QStringLiteral("_AC"), 60}}));
    QCOMPARE(s.windowPlace(kWindow, kLeast), place);
    // The store is the platform's own file, and nothing else was written beside it.
    QVERIFY(QFile::exists(storeFile()));
    // Whole lists are compared, so an additional visible file or folder fails the test.
    QCOMPARE(QDir(m_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Quorvane"});
    QCOMPARE(QDir(m_dir + "/Quorvane").entryList(QDir::Files), QStringList{"Quorvane.conf"});
}

// Each row names two users whose groups must differ. The reader never writes, so whatever it finds
// would have come from the writer.
void TestSettings::eachUserHasOwnGroup_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("reader");
    QTest::newRow("another user") << "maria"
                                  << "joao";
    // QSettings takes a slash as a step into a subgroup; used as it stands, this name would land
    // inside the group of `maria`.
    QTest::newRow("a slash does not reach a parent group") << "maria/joao"
                                                           << "maria";
    QTest::newRow("a backslash neither") << "maria\\joao"
                                         << "maria";
    // The writer's name is what the reader's becomes when its slash is percent-encoded. Unless the
    // percent sign is told apart too, both would share one group.
    QTest::newRow("a percent sign is not an escape") << "maria%2Fjoao"
                                                     << "maria/joao";
    QTest::newRow("case counts") << "Maria"
                                 << "maria";
    QTest::newRow("accents count") << "joão"
                                   << "joao";
    QTest::newRow("no name is a name of its own") << ""
                                                  << "maria";
    // `versao` is also the key holding the format's version inside a group.
    QTest::newRow("a name that looks like a key") << "versao"
                                                  << "";
}

void TestSettings::eachUserHasOwnGroup() {
    QFETCH(QString, writer);
    QFETCH(QString, reader);
    UserSettings w(writer);
    const UserSettings::Place place{QRect(10, 10, 1100, 500), false};
    w.setWindowPlace(kWindow, place);
    w.setColumnWidths(kWindow, {{QStringLiteral("descricao"), 300}});
    // Shows that the write took effect; otherwise the empty reads below would prove nothing.
    QCOMPARE(UserSettings(writer).windowPlace(kWindow, kLeast), place);
    QVERIFY(!UserSettings(reader).windowPlace(kWindow, kLeast));
    QVERIFY(UserSettings(reader).columnWidths(kWindow, kFields).isEmpty());
    // One group a user, at the top level of the store.
    QSettings raw(storeFile(), QSettings::IniFormat);
    // childGroups() lists the top level only, so a group name split at a slash would show just its
    // first part and differ from group().
    QCOMPARE(raw.childGroups(), QStringList{w.group()});
}

// Three kinds of damage have three reaches: a wrong version discards place and widths, a bad value
// in the place discards the whole place but no width, and a bad width discards that field alone.
void TestSettings::damagedIsIgnored_data() {
    QTest::addColumn<QByteArray>("place");   // lines of the window's group
    QTest::addColumn<QByteArray>("columns"); // lines of its columns' group
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("placeRead");
    QTest::addColumn<QStringList>("widthsRead");

    // The sound values; the rows below spoil one thing at a time, on a copy because replace()
    // changes the array it is called on.
    const QByteArray place = "x=10\ny=20\nlargura=1100\naltura=500\nmaximizada=false\n";
    const QByteArray columns = "codigoproduto=70\ndescricao=300\n_AC=48\n";
    const QStringList all = kFields;
    const QStringList none;
    QTest::newRow("sound") << place << columns << QByteArray("1") << true << all;
    QTest::newRow("another version of the format") << place << columns << QByteArray("2") << false << none;
    QTest::newRow("no version") << place << columns << QByteArray() << false << none;
    QTest::newRow("version as text") << place << columns << QByteArray("um") << false << none;
    QTest::newRow("text for a number") << QByteArray(place).replace("largura=1100", "largura=abc") << columns
                                       << QByteArray("1") << false << all;
    QTest::newRow("a number with a unit") << QByteArray(place).replace("largura=1100", "largura=1100px")
                                          << columns << QByteArray("1") << false << all;
    QTest::newRow("a fraction") << QByteArray(place).replace("altura=500", "altura=500.5") << columns
                                << QByteArray("1") << false << all;
    // QSettings reads an unquoted comma as a separator, so this value arrives as a list of two
    // texts.
    QTest::newRow("a list for a number")
        << QByteArray(place).replace("x=10", "x=10, 20") << columns << QByteArray("1") << false << all;
    QTest::newRow("smaller than the window's least")
        << QByteArray(place).replace("largura=1100", "largura=640") << columns << QByteArray("1") << false
        << all;
    // The number does not fit a 32-bit int, whose largest value is 2147483647.
    QTest::newRow("absurdly large") << QByteArray(place).replace("altura=500", "altura=99999999999")
                                    << columns << QByteArray("1") << false << all;
    QTest::newRow("a missing side") << QByteArray(place).replace("altura=500\n", "") << columns
                                    << QByteArray("1") << false << all;
    QTest::newRow("maximised neither true nor false")
        << QByteArray(place).replace("maximizada=false", "maximizada=talvez") << columns << QByteArray("1")
        << false << all;
    // The window would cover x from 5000 to 6099, so the row needs a test machine whose screens
    // end before that.
    QTest::newRow("off every screen")
        << QByteArray(place).replace("x=10", "x=5000") << columns << QByteArray("1") << false << all;
    // The window still reaches down to y=459, so overlapping the screen is not enough.
    QTest::newRow("its top band above the screen")
        << QByteArray(place).replace("y=20", "y=-40") << columns << QByteArray("1") << false << all;
    // From -900, a width of 1100 leaves 200 pixels in view, x from 0 to 199.
    QTest::newRow("partly off to the left, still reachable")
        << QByteArray(place).replace("x=10", "x=-900") << columns << QByteArray("1") << true << all;
    QTest::newRow("a negative width")
        << place << QByteArray(columns).replace("descricao=300", "descricao=-5") << QByteArray("1") << true
        << QStringList{QStringLiteral("codigoproduto"), QStringLiteral("_AC")};
    QTest::newRow("a zero width") << place << QByteArray(columns).replace("_AC=48", "_AC=0")
                                  << QByteArray("1") << true
                                  << QStringList{QStringLiteral("codigoproduto"),
                                                 QStringLiteral("descricao")};
    QTest::newRow("a width wider than any screen")
        << place << QByteArray(columns).replace("_AC=48", "_AC=123456") << QByteArray("1") << true
        << QStringList{QStringLiteral("codigoproduto"), QStringLiteral("descricao")};
    QTest::newRow("a field the grid does not have")
        << place << QByteArray(columns + "ncmx=80\n") << QByteArray("1") << true << all;
}

void TestSettings::damagedIsIgnored() {
    QFETCH(QByteArray, place);
    QFETCH(QByteArray, columns);
    QFETCH(QByteArray, version);
    QFETCH(bool, placeRead);
    QFETCH(QStringList, widthsRead);
    const UserSettings s(QStringLiteral("maria"));
    // The file as Qt writes it: one section a user, deeper groups in the keys.
    QByteArray text = "[" + s.group().toLatin1() + "]\n";
    // A null array leaves the line out, which is how the "no version" row differs from a wrong
    // one.
    if (!version.isNull())
        text += "versao=" + version + "\n";
    // The text ends in a newline, so split() gives an empty last piece, which would otherwise
    // become a line with no key.
    for (const QByteArray& line : place.split('\n'))
        if (!line.isEmpty())
            text += kWindow.toLatin1() + "\\" + line + "\n";
    for (const QByteArray& line : columns.split('\n'))
        if (!line.isEmpty())
            text += kWindow.toLatin1() + "\\colunas\\" + line + "\n";
    writeRaw(text);

    QCOMPARE(s.windowPlace(kWindow, kLeast).has_value(), placeRead);
    if (placeRead)
        QCOMPARE(s.windowPlace(kWindow, kLeast)->geometry.size(), QSize(1100, 500));
    // A QHash has no fixed order, so both lists are sorted before they are compared. Only the
    // names of the fields are checked here.
    QStringList read = s.columnWidths(kWindow, kFields).keys();
    read.sort();
    QStringList expected = widthsRead;
    expected.sort();
    QCOMPARE(read, expected);
}

void TestSettings::foreignGroupIsWrittenOver() {
    UserSettings s(QStringLiteral("maria"));
    const QByteArray group = s.group().toLatin1();
    writeRaw("[" + group + "]\nversao=7\noutra=coisa\n" + kWindow.toLatin1() +
             "\\colunas\\descricao=300\n[outro_programa]\nchave=valor\n");
    // The group carries this user's name but version 7, so its width of 300 is not taken over.
    QVERIFY(s.columnWidths(kWindow, kFields).isEmpty());
    s.setColumnWidths(kWindow, {{QStringLiteral("_AC"), 60}});
    // The foreign group went whole, not mixed with the new values; what is not ours stays untouched.
    QCOMPARE(s.columnWidths(kWindow, kFields), (QHash<QString, int>{{QStringLiteral("_AC"), 60}}));
    QSettings raw(storeFile(), QSettings::IniFormat);
    QVERIFY(!raw.contains(s.group() + QStringLiteral("/outra")));
    QCOMPARE(raw.value(QStringLiteral("outro_programa/chave")).toString(), QStringLiteral("valor"));
    // A file that is not settings at all is not replaced by a guess, and reads as nothing.
    init();
    // The length is given because the third byte is NUL, where a plain C string would end.
    writeRaw(QByteArray("\xff\xfe\x00garbage[[[\n=\x01", 16));
    QVERIFY(!s.windowPlace(kWindow, kLeast));
    QVERIFY(s.columnWidths(kWindow, kFields).isEmpty());
}

void TestSettings::nameEncodedOnce() {
    UserSettings s(QStringLiteral("Maria Souza"));
    s.setColumnWidths(kWindow, {{QStringLiteral("descricao"), 300}});
    // Read as bytes, since QSettings would undo the escape under test. The object `s` is still
    // alive, so the write must have reached the disk by the time setColumnWidths() returned.
    QFile f(storeFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The file's own escape of the blank, once.
    QVERIFY2(text.startsWith("[usuario_Maria%20Souza]\n"), text.constData());
}

// `%2520` is unescaped by the file to `%20`, so the group is found as `usuario_Maria%20Souza`,
// while the current name has a real blank.
void TestSettings::olderGroupReadThenRenamed() {
    // As an earlier version left it: the name percent-encoded, and that escaped again by the file.
    writeRaw("[usuario_Maria%2520Souza]\nversao=1\n" + kWindow.toLatin1() + "\\x=10\n" + kWindow.toLatin1() +
             "\\y=10\n" + kWindow.toLatin1() + "\\largura=1100\n" + kWindow.toLatin1() + "\\altura=500\n" +
             kWindow.toLatin1() + "\\maximizada=false\n" + kWindow.toLatin1() + "\\colunas\\descricao=300\n");
    UserSettings s(QStringLiteral("Maria Souza"));
    QCOMPARE(s.columnWidths(kWindow, kFields), (QHash<QString, int>{{QStringLiteral("descricao"), 300}}));
    QVERIFY(s.windowPlace(kWindow, kLeast));
    // The first write moves it to the name written once, the place and the older width kept.
    s.setColumnWidths(kWindow, {{QStringLiteral("_AC"), 60}});
    QSettings raw(storeFile(), QSettings::IniFormat);
    // A single group is left: the older one is removed, not copied.
    QCOMPARE(raw.childGroups(), QStringList{QStringLiteral("usuario_Maria Souza")});
    QCOMPARE(s.columnWidths(kWindow, kFields),
             (QHash<QString, int>{{QStringLiteral("descricao"), 300}, {QStringLiteral("_AC"), 60}}));
    QCOMPARE(s.windowPlace(kWindow, kLeast)->geometry, QRect(10, 10, 1100, 500));
    // Another user's older group is no one else's.
    QVERIFY(UserSettings(QStringLiteral("Maria%20Souza")).columnWidths(kWindow, kFields).isEmpty());
}

// Starts a GUI application, since judging a place needs screens to compare it with.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
