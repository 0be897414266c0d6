// The query's in-memory records on their own: codes for few-valued columns, the switch to plain
// values once a column holds more distinct values than a code can name, nulls and texts. No
// server is involved: rows are written the way a result's reading writes them.
#include "platform/db/DbError.h"
#include "platform/db/RecordStore.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
quint64 bitsOf(double v) {
    quint64 bits;
    std::memcpy(&bits, &v, sizeof v);
    return bits;
}

// A store of one column of this type with `rows` all-null rows, added one by one as a result's
// reading adds them, or all at once.
RecordStore storeOf(FieldType type, int rows, bool atOnce = false) {
    RecordStore store({type});
    if (atOnce)
        store.appendRows(rows);
    else
        for (int r = 0; r < rows; ++r)
            store.appendRow();
    return store;
}
} // namespace

class TestRecordStore : public QObject {
    Q_OBJECT
private slots:
    void numbersReadBackExactly_data();
    void numbersReadBackExactly();
    void codesGiveWayToPlainValues_data();
    void codesGiveWayToPlainValues();
    void rowsComeAndGoAroundTheOthers_data();
    void rowsComeAndGoAroundTheOthers();
    void nullsAreNotValues();
    void texts_data();
    void texts();
    void numbersConvertToTheColumnsType();
};

void TestRecordStore::numbersReadBackExactly_data() {
    QTest::addColumn<double>("value");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative zero") << -0.0;
    QTest::newRow("a percentage") << 1.5;
    QTest::newRow("not exact in binary") << 0.1;
    QTest::newRow("tiny") << std::numeric_limits<double>::denorm_min();
    QTest::newRow("huge") << std::numeric_limits<double>::max();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
}

void TestRecordStore::numbersReadBackExactly() {
    // Codes tell values apart by their bits: 0 and -0 are two codes, a NaN finds its own code.
    QFETCH(double, value);
    RecordStore store = storeOf(FieldType::Float, 4);
    store.setFloat(0, 0, 0.0);
    store.setFloat(1, 0, value);
    store.setFloat(2, 0, -0.0);
    store.setFloat(3, 0, value);
    QVERIFY(store.isCoded(0));
    QCOMPARE(bitsOf(store.floatAt(1, 0)), bitsOf(value));
    QCOMPARE(bitsOf(store.floatAt(3, 0)), bitsOf(value));
    QCOMPARE(bitsOf(store.floatAt(0, 0)), bitsOf(0.0));
    QCOMPARE(bitsOf(store.floatAt(2, 0)), bitsOf(-0.0));
    if (!std::isnan(value))
        QCOMPARE(store.value(1, 0), QVariant(value));
}

void TestRecordStore::codesGiveWayToPlainValues_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("distinct");
    QTest::addColumn<bool>("coded");
    QTest::addColumn<bool>("atOnce");
    const int limit = int(PackedColumn<double>::kMaxCodes);
    for (bool atOnce : {false, true}) {
        const char* how = atOnce ? ", rows added at once" : "";
        auto row = [&](const char* name) { return QByteArray(name) + how; };
        QTest::newRow(row("numbers: one value").constData()) << int(FieldType::Float) << 1 << true << atOnce;
        QTest::newRow(row("numbers: as many values as codes").constData())
            << int(FieldType::Float) << limit << true << atOnce;
        QTest::newRow(row("numbers: one value more").constData())
            << int(FieldType::Float) << limit + 1 << false << atOnce;
        QTest::newRow(row("numbers: many more").constData())
            << int(FieldType::Float) << 5000 << false << atOnce;
        QTest::newRow(row("integers: as many values as codes").constData())
            << int(FieldType::Integer) << limit << true << atOnce;
        QTest::newRow(row("integers: one value more").constData())
            << int(FieldType::Integer) << limit + 1 << false << atOnce;
    }
}

void TestRecordStore::codesGiveWayToPlainValues() {
    // Each distinct value is written to three rows, and the first rows are written again after the
    // last value: every row must read back what it was given, before and after the switch.
    QFETCH(int, type);
    QFETCH(int, distinct);
    QFETCH(bool, coded);
    QFETCH(bool, atOnce);
    const auto fieldType = FieldType(type);
    const int rows = distinct * 3;
    RecordStore store = storeOf(fieldType, rows, atOnce);
    // Rows 3k, 3k+1 and 3k+2 share the k-th value; the integers go below zero too. The first value
    // is zero, which a new (null) row holds already: its code counts among the distinct values.
    auto valueOf = [&](int row) {
        const int k = row / 3;
        return fieldType == FieldType::Float ? 0.25 * k : double(k % 2 ? k : -k);
    };
    auto write = [&](int row) {
        if (fieldType == FieldType::Float)
            store.setFloat(row, 0, valueOf(row));
        else
            store.setInt(row, 0, qint64(valueOf(row)));
    };
    for (int r = 0; r < rows; ++r)
        write(r);
    QCOMPARE(store.isCoded(0), coded);
    for (int r = 0; r < 6 && r < rows; ++r)
        write(r);
    QCOMPARE(store.isCoded(0), coded);
    // Rows added at once after the others, to codes or to plain values, come in null and zero.
    store.appendRows(2);
    QCOMPARE(store.rows(), rows + 2);
    QVERIFY(store.isNull(rows, 0) && store.isNull(rows + 1, 0));
    QCOMPARE(store.floatAt(rows + 1, 0), 0.0);
    for (int r = 0; r < rows; ++r) {
        const double want = valueOf(r);
        if (store.floatAt(r, 0) != want)
            QFAIL(qPrintable(
                QStringLiteral("row %1: %2 instead of %3").arg(r).arg(store.floatAt(r, 0)).arg(want)));
    }
}

void TestRecordStore::rowsComeAndGoAroundTheOthers_data() {
    QTest::addColumn<int>("distinct");
    QTest::newRow("coded column") << 10;
    QTest::newRow("plain column") << 1000;
}

void TestRecordStore::rowsComeAndGoAroundTheOthers() {
    // A number, a text and an integer column: a row inserted in the middle comes in all null, and
    // removing it leaves every other row as it was.
    QFETCH(int, distinct);
    RecordStore store({FieldType::Float, FieldType::String, FieldType::Integer});
    const int rows = distinct * 2;
    for (int r = 0; r < rows; ++r) {
        store.appendRow();
        store.setFloat(r, 0, r % distinct);
        const QByteArray text = QByteArray::number(r);
        store.setText(r, 1, text.constData(), size_t(text.size()));
        store.setInt(r, 2, r);
    }
    const int middle = rows / 2;
    store.insertRow(middle);
    QCOMPARE(store.rows(), rows + 1);
    for (int f = 0; f < 3; ++f)
        QVERIFY(store.isNull(middle, f));
    QCOMPARE(store.textAt(middle + 1, 1), QString::number(middle));
    store.setFloat(middle, 0, 0.5);
    store.removeRow(middle);
    QCOMPARE(store.rows(), rows);
    for (int r = 0; r < rows; ++r) {
        QCOMPARE(store.floatAt(r, 0), double(r % distinct));
        QCOMPARE(store.textAt(r, 1), QString::number(r));
        QCOMPARE(store.intAt(r, 2), qint64(r));
    }
    store.shrink();
    QCOMPARE(store.textAt(rows - 1, 1), QString::number(rows - 1));
}

void TestRecordStore::nullsAreNotValues() {
    RecordStore store({FieldType::Float, FieldType::String, FieldType::Integer});
    store.appendRow();
    store.appendRow();
    for (int f = 0; f < 3; ++f) {
        QVERIFY(store.isNull(0, f));
        QVERIFY(store.value(0, f).isNull());
    }
    QVERIFY(store.textAt(0, 1).isNull());

    // A value, then null, then the same value again: null is a state beside the value, not a code.
    store.setFloat(1, 0, 2.0);
    store.setNull(1, 0);
    QVERIFY(store.isNull(1, 0));
    QVERIFY(store.value(1, 0).isNull());
    store.setValue(1, 0, QVariant(2.0));
    QCOMPARE(store.value(1, 0), QVariant(2.0));
    store.setValue(1, 0, QVariant());
    QVERIFY(store.isNull(1, 0));

    // An empty text is a value, not null.
    store.setValue(1, 1, QStringLiteral(""));
    QVERIFY(!store.isNull(1, 1));
    QVERIFY(!store.textAt(1, 1).isNull());
    QCOMPARE(store.textAt(1, 1), QString(""));
}

void TestRecordStore::texts_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("flag") << QStringLiteral("S");
    QTest::newRow("two bytes") << QStringLiteral("SC");
    QTest::newRow("one accented letter (two bytes)") << QStringLiteral("Á");
    QTest::newRow("three bytes") << QStringLiteral("ABC");
    QTest::newRow("description with accents") << QStringLiteral("XÍCARA PRETO 220V AÇAÍ");
    QTest::newRow("quotes and backslash") << QStringLiteral("'\"\\%_");
    QTest::newRow("longer than a fetch buffer") << QString(300, u'ç');
    QTest::newRow("an inner NUL") << QString::fromUtf8("a\0b", 3);
}

void TestRecordStore::texts() {
    // Each text beside others that share its first bytes, written twice (short texts are shared).
    QFETCH(QString, text);
    RecordStore store({FieldType::String});
    const QStringList others{QStringLiteral("N"), text + u'x', text.left(1), QStringLiteral("")};
    QStringList written;
    for (const QString& t : {text, others[0], others[1], text, others[2], others[3], text}) {
        store.appendRow();
        store.setValue(store.rows() - 1, 0, t);
        written.append(t);
    }
    for (int r = 0; r < store.rows(); ++r) {
        QCOMPARE(store.textAt(r, 0), written[r]);
        QCOMPARE(store.value(r, 0), QVariant(written[r]));
    }
    // Rewriting one row leaves the rows that shared its text alone.
    store.setValue(0, 0, QStringLiteral("changed"));
    QCOMPARE(store.textAt(0, 0), QStringLiteral("changed"));
    QCOMPARE(store.textAt(3, 0), text);
    QCOMPARE(store.textAt(6, 0), text);
}

void TestRecordStore::numbersConvertToTheColumnsType() {
    RecordStore store({FieldType::Float, FieldType::Integer});
    store.appendRow();
    store.setInt(0, 0, 7);
    store.setFloat(0, 1, 2.9);
    QCOMPARE(store.value(0, 0), QVariant(7.0));
    QCOMPARE(store.value(0, 1), QVariant(qlonglong(2)));
    QCOMPARE(store.floatAt(0, 1), 2.0);
    store.setValue(0, 1, QVariant(QStringLiteral("41")));
    QCOMPARE(store.intAt(0, 1), qint64(41));
}

QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_record_store.moc"
