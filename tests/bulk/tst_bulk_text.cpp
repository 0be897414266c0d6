// Text from files and the clipboard as spreadsheets write it: the decoding of a file whatever
// saved it, records and fields with quotes, the separator a file uses, and fields written so that
// they read back as they were.
#include "platform/db/DelimitedText.h"
#include "ui/fcp/FcpRules.h"

#include <QStringEncoder>
#include <QTest>

namespace {
// Encodes the text in the given byte order and puts bom before it; an empty bom gives a file
// without a mark. The encoder gets no flags, so it adds no mark of its own.
QByteArray utf16(const QString& text, QStringConverter::Encoding encoding, QByteArray bom) {
    QStringEncoder encoder(encoding);
    return bom + QByteArray(encoder(text));
}

// Records as "line:field|field" joined by " / ", to compare at a glance.
QString shown(const QList<DelimitedText::Record>& records) {
    QStringList out;
    for (const DelimitedText::Record& r : records)
        out.append(QString::number(r.line) + u':' + r.fields.join(u'|'));
    return out.join(QStringLiteral(" / "));
}
} // namespace

// Qt Test runs each slot once for every row of the slot named like it plus _data, and names the
// row when it fails. The functions under test are called directly, with no database or window, and
// no state passes from row to row.
class TestBulkText : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void split_data();
    void split();
    void separator_data();
    void separator();
    void fieldsReadBack_data();
    void fieldsReadBack();
    void ncmDigits_data();
    void ncmDigits();
    void ncmNumber_data();
    void ncmNumber();
};

void TestBulkText::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The dash and the euro sign are in Windows-1252 (0x96 and 0x80) but not as such in Latin-1,
    // so reading the Windows-1252 row as Latin-1 would fail.
    const QString accents = QStringLiteral("Ração;Açaí – 1,5 €");
    QTest::newRow("UTF-8 without a mark") << accents.toUtf8() << accents;
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") + accents.toUtf8() << accents;
    QTest::newRow("UTF-16 little endian") << utf16(accents, QStringConverter::Utf16LE, "\xFF\xFE") << accents;
    QTest::newRow("UTF-16 big endian") << utf16(accents, QStringConverter::Utf16BE, "\xFE\xFF") << accents;
    // Without a mark the byte order has to come from the content. The dash (U+2013) and the euro
    // sign (U+20AC) have a high byte other than zero, so the zero bytes do not fill every second
    // place.
    QTest::newRow("UTF-16 little endian without its mark")
        << utf16(accents, QStringConverter::Utf16LE, QByteArray()) << accents;
    QTest::newRow("UTF-16 big endian without its mark")
        << utf16(accents, QStringConverter::Utf16BE, QByteArray()) << accents;
    // "Ração;Açaí – 1,5 €" as a Brazilian Excel saves it: not valid UTF-8.
    QTest::newRow("Windows-1252") << QByteArray("Ra\xE7\xE3o;A\xE7"
                                                "a\xED \x96 1,5 \x80")
                                  << accents;
    // 0x81 has no character in Windows-1252 and is kept as U+0081 rather than lost. The literal is
    // cut in two because the b would otherwise be read as part of the hex escape.
    QTest::newRow("undefined Windows-1252 code") << QByteArray("a\x81"
                                                               "b")
                                                 << QStringLiteral("a\u0081b");
    QTest::newRow("plain ASCII") << QByteArray("22011000;1,5\r\n") << QStringLiteral("22011000;1,5\r\n");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestBulkText::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DelimitedText::decode(bytes), text);
}

void TestBulkText::split_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("records");
    QTest::newRow("CR LF, last line end adds nothing") << "a;1\r\nb;2\r\n"
                                                       << ";"
                                                       << "1:a|1 / 2:b|2";
    QTest::newRow("LF and lone CR") << "a\tb\nc\rd"
                                    << "\t"
                                    << "1:a|b / 2:c / 3:d";
    QTest::newRow("empty line between") << "a\n\nb"
                                        << ";"
                                        << "1:a / 2: / 3:b";
    QTest::newRow("empty fields kept") << ";x;\n"
                                       << ";"
                                       << "1:|x|";
    QTest::newRow("quoted separator") << "\"1,5\",x\n"
                                      << ","
                                      << "1:1,5|x";
    // Each doubled quote inside stands for one; of the three quotes before the semicolon, the last
    // closes the field.
    QTest::newRow("doubled quote") << "\"a \"\"b\"\"\";c"
                                   << ";"
                                   << "1:a \"b\"|c";
    QTest::newRow("line end inside quotes counts its line") << "\"a\nb\";1\nc;2"
                                                            << ";"
                                                            << "1:a\nb|1 / 3:c|2";
    QTest::newRow("text after the closing quote kept") << "\"a\"b;c"
                                                       << ";"
                                                       << "1:ab|c";
    // With no closing quote, the semicolon and the line end are both content: one record with one
    // field.
    QTest::newRow("unclosed quote runs to the end") << "\"a;b\nc"
                                                    << ";"
                                                    << "1:a;b\nc";
}

void TestBulkText::split() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QString, records);
    QCOMPARE(shown(DelimitedText::split(text, separator[0])), records);
}

void TestBulkText::separator_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::newRow("tab wins") << "a;b\tc,d"
                              << "\t";
    // Two commas against one semicolon: rank decides, not the count, since decimal commas can
    // outnumber the separators.
    QTest::newRow("semicolon before comma") << "2201,10;1,5"
                                            << ";";
    QTest::newRow("comma alone") << "22011000,1.5"
                                 << ",";
    // The semicolon would win over the comma if it stood outside the quotes.
    QTest::newRow("quoted ones do not count") << "\"a;b\",1.5"
                                              << ",";
    QTest::newRow("none: semicolon") << "22011000"
                                     << ";";
}

void TestBulkText::separator() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QCOMPARE(QString(DelimitedText::detectSeparator(text)), separator);
}

void TestBulkText::fieldsReadBack_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "Caneta azul"
                           << "Caneta azul";
    QTest::newRow("separator") << "Água; com gás"
                               << "\"Água; com gás\"";
    // A quote in the text forces quoting: the three at the end are the inner one, doubled, and the
    // closing one.
    QTest::newRow("quote") << "Tela 15\""
                           << "\"Tela 15\"\"\"";
    QTest::newRow("line end") << "a\r\nb"
                              << "\"a\r\nb\"";
    QTest::newRow("edge blanks") << " a "
                                 << "\" a \"";
    QTest::newRow("empty") << ""
                           << "";
}

void TestBulkText::fieldsReadBack() {
    QFETCH(QString, field);
    QFETCH(QString, written);
    QString out;
    DelimitedText::appendField(out, field, u';');
    QCOMPARE(out, written);
    // A second field is added so that the split must find where the first ends, also when that one
    // is empty. Just one record may come back, even for the field that holds a line end.
    const QList<DelimitedText::Record> back = DelimitedText::split(out + QStringLiteral(";end"), u';');
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.first().fields, QStringList({field, QStringLiteral("end")}));
}

// Dots and blanks are dropped, but a letter or a hyphen makes the whole result empty, so
// 2201-10-00 does not pass for 22011000.
void TestBulkText::ncmDigits_data() {
    QTest::addColumn<QString>("ncm");
    QTest::addColumn<QString>("digits");
    QTest::newRow("dotted") << "2201.10.00"
                            << "22011000";
    QTest::newRow("blanks") << " 2201 10 00 "
                            << "22011000";
    QTest::newRow("plain") << "22011000"
                           << "22011000";
    QTest::newRow("letters") << "N1"
                             << "";
    QTest::newRow("hyphen") << "2201-10-00"
                            << "";
    QTest::newRow("dots only") << ".."
                               << "";
}

void TestBulkText::ncmDigits() {
    QFETCH(QString, ncm);
    QFETCH(QString, digits);
    QCOMPARE(FcpRules::ncmDigits(ncm), digits);
}

void TestBulkText::ncmNumber_data() {
    // Two NCMs, whether they have one key (FcpRules::ncmKey), and whether the first is kept as a
    // number: a number stands for a key in the import's hashes and must never join two keys.
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::addColumn<bool>("number");
    // Read as plain integers both would be 401, so the number must also tell the leading zero. The
    // next row asks the same of 000 and 00, where the value alone says nothing.
    QTest::newRow("a leading zero") << "0401"
                                    << "401" << false << true;
    QTest::newRow("zeros alone") << "000"
                                 << "00" << false << true;
    QTest::newRow("trailing blanks") << "22011000  "
                                     << "22011000" << true << true;
    // Fifteen digits still make a number, and the last digit must count in it; with sixteen, in
    // the next row, there is no number and the key alone has to serve.
    QTest::newRow("fifteen digits") << "123456789012345"
                                    << "123456789012346" << false << true;
    QTest::newRow("sixteen digits") << "1234567890123456"
                                    << "123456789012345" << false << false;
    QTest::newRow("dotted") << "2201.10.00"
                            << "22011000" << false << false;
    QTest::newRow("empty") << ""
                           << "0" << false << false;
    // U+0663 is a digit three to Unicode, so a test such as QChar::isDigit would accept it; here
    // it must give no number.
    QTest::newRow("digits of another script") << QStringLiteral("\u0663") << "3" << false << false;
}

void TestBulkText::ncmNumber() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QFETCH(bool, number);
    const std::optional<quint64> na = FcpRules::ncmNumber(a);
    QCOMPARE(na.has_value(), number);
    QCOMPARE(FcpRules::ncmKey(a) == FcpRules::ncmKey(b), same);
    // The server's bytes give the same number as the text.
    const QByteArray bytes = a.toUtf8();
    // The optionals themselves are compared, so text and bytes must agree on having no number as
    // well as on its value.
    QCOMPARE(FcpRules::ncmNumber(bytes.constData(), size_t(bytes.size())), na);
    const std::optional<quint64> nb = FcpRules::ncmNumber(b);
    // The numbers must be equal exactly when the keys are. Where either text has no number there
    // is nothing to compare, and the key check above stands alone.
    if (na && nb)
        QCOMPARE(*na == *nb, same);
}

QTEST_GUILESS_MAIN(TestBulkText)
#include "tst_bulk_text.moc"
