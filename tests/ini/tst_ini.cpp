// "Admin.ini" as the Windows deployment writes it: names in any case, blanks, quotes, repeated
// sections and keys, line ends, byte-order mark and the two encodings.
#include "data/IniFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

// Feeds IniFile with bytes in memory through fromBytes and with real files through load, and
// compares what readString and readInteger return. The _data functions build the tables, and QTest
// runs the function of the same name once for each row. A default such as <default>, which no row
// holds as a value, tells an absent key from an empty one. Across the tables names match in any
// case, and the first matching section and key decide.
class TestIni : public QObject {
    Q_OBJECT
private slots:
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void missingFileGivesTheProgramsDefaults_data();
    void missingFileGivesTheProgramsDefaults();
    void loadReadsTheFileAsItIs();
    void hostileInputs_data();
    void hostileInputs();
};

void TestIni::readString_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString def = QStringLiteral("<default>");
    // The file goes in as raw bytes, since its encoding is part of the test, while section and key
    // are decoded here.
    auto row = [](const char* name, const QByteArray& file, const char* section, const char* key,
                  const QString& expected) {
        QTest::newRow(name) << file << QString::fromUtf8(section) << QString::fromUtf8(key) << expected;
    };

    row("plain", "[LOCAL]\nSERVIDOR=db1\n", "LOCAL", "SERVIDOR", "db1");
    row("names in lower case", "[local]\nservidor=db1\n", "LOCAL", "SERVIDOR", "db1");
    row("names in mixed case", "[LoCaL]\nSerVidor=db1\n", "local", "servidor", "db1");
    row("blanks around value", "[LOCAL]\nSERVIDOR = \t db1 \t \n", "LOCAL", "SERVIDOR", "db1");
    row("blanks around key", "[LOCAL]\n \tSERVIDOR\t =db1\n", "LOCAL", "SERVIDOR", "db1");
    row("blanks inside value kept", "[LOCAL]\nBANCO=  meu  banco  \n", "LOCAL", "BANCO", "meu  banco");
    row("blanks around section header", "  [LOCAL]  \nBANCO=b\n", "LOCAL", "BANCO", "b");
    row("empty value is not the default", "[LOCAL]\nBANCO=\n", "LOCAL", "BANCO", "");

    row("double quotes removed", "[LOCAL]\nSENHA=\"abc\"\n", "LOCAL", "SENHA", "abc");
    row("single quotes removed", "[LOCAL]\nSENHA='abc'\n", "LOCAL", "SENHA", "abc");
    row("quotes after trimming", "[LOCAL]\nSENHA= \"abc\" \n", "LOCAL", "SENHA", "abc");
    // Trimming comes before the quotes are taken off, so blanks inside them survive: this is how a
    // value keeps its outer blanks.
    row("blanks inside quotes kept", "[LOCAL]\nSENHA=\" a b \"\n", "LOCAL", "SENHA", " a b ");
    row("empty quotes", "[LOCAL]\nSENHA=\"\"\n", "LOCAL", "SENHA", "");
    row("unmatched opening quote", "[LOCAL]\nSENHA=\"abc\n", "LOCAL", "SENHA", "\"abc");
    row("unmatched closing quote", "[LOCAL]\nSENHA=abc'\n", "LOCAL", "SENHA", "abc'");
    row("mixed quote pair kept", "[LOCAL]\nSENHA=\"abc'\n", "LOCAL", "SENHA", "\"abc'");
    // One character cannot be both ends of a pair, so a lone quote stays.
    row("lone quote", "[LOCAL]\nSENHA=\"\n", "LOCAL", "SENHA", "\"");
    row("only one pair removed", "[LOCAL]\nSENHA=\"\"abc\"\"\n", "LOCAL", "SENHA", "\"abc\"");
    row("quotes inside kept", "[LOCAL]\nSENHA=a\"b\"c\n", "LOCAL", "SENHA", "a\"b\"c");

    row("password with equals signs", "[LOCAL]\nSENHA==a=b=\n", "LOCAL", "SENHA", "=a=b=");
    row("password with semicolons", "[LOCAL]\nSENHA=a;b ; c\n", "LOCAL", "SENHA", "a;b ; c");
    // The file holds real backslashes here, not tabs or line ends. The last quote has no partner
    // at the start and stays.
    row("password with backslashes", "[LOCAL]\nSENHA=a\\tb\\n\\\"\n", "LOCAL", "SENHA", "a\\tb\\n\\\"");
    row("password of every kind", "[LOCAL]\nSENHA=\"p=ç;'\"x€\"\n", "LOCAL", "SENHA",
        QString::fromUtf8("p=ç;'\"x€"));

    row("missing section", "[OUTRO]\nSERVIDOR=x\n", "LOCAL", "SERVIDOR", def);
    row("key of another section", "[LOCAL]\nBANCO=b\n[OUTRO]\nSERVIDOR=x\n", "LOCAL", "SERVIDOR", def);
    row("key before any section", "SERVIDOR=x\n[LOCAL]\nBANCO=b\n", "LOCAL", "SERVIDOR", def);
    row("missing key", "[LOCAL]\nBANCO=b\n", "LOCAL", "SERVIDOR", def);
    row("empty file", "", "LOCAL", "SERVIDOR", def);
    row("repeated section: first counts", "[LOCAL]\nBANCO=a\n[OUTRO]\nX=1\n[local]\nBANCO=b\n", "LOCAL",
        "BANCO", "a");
    // The search ends with the first LOCAL, even when the key stands in the second and not in the
    // first.
    row("repeated section: its new keys ignored", "[LOCAL]\nBANCO=a\n[LOCAL]\nSERVIDOR=s\n", "LOCAL",
        "SERVIDOR", def);
    row("duplicated key: first counts", "[LOCAL]\nBANCO=a\nbanco=b\n", "LOCAL", "BANCO", "a");
    row("key without equals sign ignored", "[LOCAL]\nBANCO\nBANCO=b\n", "LOCAL", "BANCO", "b");
    row("only a key without equals sign", "[LOCAL]\nBANCO\n", "LOCAL", "BANCO", def);
    row("no inline comment", "[LOCAL]\nBANCO=fcp ; o banco\n", "LOCAL", "BANCO", "fcp ; o banco");
    row("comment line is no key", "[LOCAL]\n;BANCO=x\nBANCO=y\n", "LOCAL", "BANCO", "y");

    row("CRLF line ends", "[LOCAL]\r\nBANCO=x\r\nSERVIDOR=y\r\n", "LOCAL", "BANCO", "x");
    // The carriage return must be gone before quotes are matched, or the value would end in it and
    // keep both quotes.
    row("CRLF and quotes", "[LOCAL]\r\nSENHA=\"x\"\r\n", "LOCAL", "SENHA", "x");
    row("no final line end", "[LOCAL]\nBANCO=x", "LOCAL", "BANCO", "x");
    row("byte-order mark", "\xEF\xBB\xBF[LOCAL]\nBANCO=x\n", "LOCAL", "BANCO", "x");
    row("UTF-8 accents", "[LOCAL]\nBANCO=São Conceição\n", "LOCAL", "BANCO",
        QString::fromUtf8("São Conceição"));
    // 0xE3 followed by the letter o is not valid UTF-8, so the bytes are taken as Windows-1252.
    row("Windows-1252 accents", "[LOCAL]\nBANCO=S\xE3o Concei\xE7\xE3o\n", "LOCAL", "BANCO",
        QString::fromUtf8("São Conceição"));
    // 0x80 is the euro sign in Windows-1252, where Latin-1 has a control character; 0x81 is
    // unassigned there and comes through as U+0081.
    row("Windows-1252 0x80-0x9F", "[LOCAL]\nSENHA=\x80\x8A\x9C\x9F\x81\n", "LOCAL", "SENHA",
        QString::fromUtf8("€ŠœŸ\u0081"));
    // The mark does not settle the encoding: the bytes after it are not valid UTF-8 and are read
    // as Windows-1252.
    row("byte-order mark then Windows-1252", "\xEF\xBB\xBF[LOCAL]\nBANCO=S\xE3o\n", "LOCAL", "BANCO",
        QString::fromUtf8("São"));
    // 0xC3 opens a two-byte sequence that is cut short, so it too is read as Windows-1252, where
    // it is Ã.
    row("truncated UTF-8 at the end", "[LOCAL]\nBANCO=\xC3", "LOCAL", "BANCO", QString::fromUtf8("Ã"));
}

void TestIni::readString() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(IniFile::fromBytes(file).readString(section, key, QStringLiteral("<default>")), expected);
}

void TestIni::readInteger_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("def");
    QTest::addColumn<int>("expected");

    // Section, key and the default 0 are fixed here, so a row that expects 0 from a text such as
    // abc expects the default.
    auto port = [](const char* name, const QByteArray& value, int expected) {
        QTest::newRow(name) << QByteArray("[LOCAL]\nPORTA=" + value + "\n") << 0 << expected;
    };
    port("digits", "3306", 3306);
    port("blanks around", " \t3306 \t", 3306);
    port("plus sign", "+3306", 3306);
    port("minus sign", "-1", -1);
    port("leading zeros", "0003306", 3306);
    port("zero", "0", 0);
    port("quoted digits", "\"3307\"", 3307);
    port("largest int", "2147483647", INT_MAX);
    port("smallest int", "-2147483648", INT_MIN);
    port("letters", "abc", 0);
    port("digits then letters", "3306abc", 0);
    // 0x0CEA is 3306 in hexadecimal; getting the default shows that the prefix is not understood
    // as a number.
    port("hexadecimal", "0x0CEA", 0);
    port("empty", "", 0);
    port("blank after sign", "+ 3306", 0);
    port("blank between digits", "33 06", 0);
    port("sign alone", "-", 0);
    port("two signs", "--1", 0);
    port("decimal point", "3306.0", 0);
    port("decimal comma", "3306,0", 0);
    // Two Arabic-Indic threes in UTF-8: digits to Unicode, but not to this reader.
    port("non-ASCII digits", "\xD9\xA3\xD9\xA3", 0);
    // One past INT_MAX gives the default; it is neither cut to INT_MAX nor wrapped round to
    // INT_MIN.
    port("just above int", "2147483648", 0);
    port("just below int", "-2147483649", 0);
    port("huge", QByteArray(200, '9'), 0);

    // The default is 7 here, so it cannot be mistaken for a 0 from a failed conversion.
    QTest::newRow("missing key gives the default") << QByteArray("[LOCAL]\n") << 7 << 7;
    QTest::newRow("no integer gives the default") << QByteArray("[LOCAL]\nPORTA=x\n") << 7 << 7;
    QTest::newRow("name case") << QByteArray("[Local]\nPorta=3308\n") << 0 << 3308;
    QTest::newRow("first of two") << QByteArray("[LOCAL]\nPORTA=1\nPORTA=2\n") << 0 << 1;
}

void TestIni::readInteger() {
    QFETCH(QByteArray, file);
    QFETCH(int, def);
    QFETCH(int, expected);
    QCOMPARE(IniFile::fromBytes(file).readInteger("LOCAL", "PORTA", def), expected);
}

void TestIni::missingFileGivesTheProgramsDefaults_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("no file") << QStringLiteral("Admin.ini");
    // The path resolves to the temporary folder itself, which exists but cannot be read as a file.
    QTest::newRow("a folder") << QStringLiteral(".");
}

void TestIni::missingFileGivesTheProgramsDefaults() {
    QFETCH(QString, path);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const IniFile ini = IniFile::load(QDir(dir.path()).filePath(path));
    QCOMPARE(ini.readInteger("LOCAL", "PORTA", 0), 0);
    QCOMPARE(ini.readString("LOCAL", "SERVIDOR", ""), QString());
    QCOMPARE(ini.readString("LOCAL", "BANCO", ""), QString());
    QCOMPARE(ini.readString("LOCAL", "USUARIO", "root"), QStringLiteral("root"));
    QCOMPARE(ini.readString("LOCAL", "SENHA", ""), QString());
}

void TestIni::loadReadsTheFileAsItIs() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = QDir(dir.path()).filePath("Admin.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One file joins several cases of the tables. BANCO under Geral must not be taken for the one
    // under Local, and the single byte 0xE9 makes the text Windows-1252 in spite of its mark. The
    // password loses its single quotes, keeps its semicolon and has no line end after it.
    file.write("\xEF\xBB\xBF[Geral]\r\nBANCO=outro\r\n[Local]\r\nporta = 3310\r\nServidor=10.0.0.5\r\n"
               "banco=fcp\r\nusuario=fiscal\r\nsenha='S\xE9nh@;1'");
    file.close();

    const IniFile ini = IniFile::load(path);
    QCOMPARE(ini.readInteger("LOCAL", "PORTA", 0), 3310);
    QCOMPARE(ini.readString("LOCAL", "SERVIDOR", ""), QStringLiteral("10.0.0.5"));
    QCOMPARE(ini.readString("LOCAL", "BANCO", ""), QStringLiteral("fcp"));
    QCOMPARE(ini.readString("LOCAL", "USUARIO", "root"), QStringLiteral("fiscal"));
    QCOMPARE(ini.readString("LOCAL", "SENHA", ""), QString::fromUtf8("Sénh@;1"));
}

void TestIni::hostileInputs_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expectedBanco");
    constexpr int size = 10 * 1024 * 1024;

    QByteArray random(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run, and size / 4 words of four bytes fill the
    // uninitialised array to its end.
    QRandomGenerator(20240229).fillRange(reinterpret_cast<quint32*>(random.data()), size / 4);
    QTest::newRow("10 MB of random bytes") << QByteArray("[LOCAL]\nBANCO=b\n" + random) << "b";

    QTest::newRow("one 10 MB line") << QByteArray("[LOCAL]\nBANCO=" + QByteArray(size, 'a'))
                                    << QString(size, 'a');
    QTest::newRow("10 MB of equals signs") << QByteArray("[LOCAL]\n" + QByteArray(size, '=')) << "<default>";
    QTest::newRow("10 MB of empty lines") << QByteArray("[LOCAL]\n" + QByteArray(size, '\n')) << "<default>";

    QByteArray sections;
    QByteArray keys = "[LOCAL]\n";
    // Both texts grow in step until sections reaches 10 MB, after about 757,000 turns; with six
    // digits in i a turn adds 14 bytes to sections and 10 to keys.
    for (int i = 0; sections.size() < size; ++i) {
        sections += "[S" + QByteArray::number(i) + "]\nK=v\n";
        keys += "K" + QByteArray::number(i) + "=v\n";
    }
    // What is asked for stands last, so the lookup has to get past everything before it.
    QTest::newRow("a million sections") << QByteArray(sections + "[LOCAL]\nBANCO=b\n") << "b";
    QTest::newRow("a million keys") << QByteArray(keys + "BANCO=b\n") << "b";
    // The repeated piece is 16 bytes long, so size / 16 gives 655,360 copies, 10 MB in all; the
    // section before them still decides.
    QTest::newRow("a million repeated sections")
        << QByteArray("[LOCAL]\nBANCO=b\n" + QByteArray("[local]\nBANCO=x\n").repeated(size / 16)) << "b";
}

void TestIni::hostileInputs() {
    QFETCH(QByteArray, file);
    QFETCH(QString, expectedBanco);
    const IniFile ini = IniFile::fromBytes(file);
    QCOMPARE(ini.readString("LOCAL", "BANCO", "<default>"), expectedBanco);
    // No row holds an integer under BANCO, so the default must come back, even from 10 MB of the
    // letter a.
    QCOMPARE(ini.readInteger("LOCAL", "BANCO", -5), -5);
}

QTEST_GUILESS_MAIN(TestIni)
#include "tst_ini.moc"
