// A state's FCP table imported for one UF through the grid's context menu: the file as
// spreadsheets save it, the preview of what would change, the write in one transaction, and one
// percentage for every listed NCM of a UF. Checked against fcpuf on the real server.
#include "tests/bulk/BulkDriver.h"

#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/support/TcpRelay.h"
#include "ui/fcp/FcpBulkActions.h"
#include "ui/fcp/FcpBulkWrite.h"
#include "ui/fcp/FcpImportPreview.h"
#include "ui/fcp/FcpNcmView.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableView>
#include <QTest>
#include <QTimer>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {
// AL has not adhered. Product 1 carries its NCM with dots; 4 shares 2's NCM.
const QString kFixture = ufRows({{QStringLiteral("AL"), QStringLiteral("N")}}) +
                         QStringLiteral("\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES"
                                        " (1, 'Água', '2201.10.00'), (2, 'Caneta', '39269090'),"
                                        " (3, 'Caderno', '48202000'), (4, 'Caneta azul', '39269090');\n"
                                        "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('BA', '39269090', 1),"
                                        " ('BA', '48202000', 2), ('CE', '39269090', 1.5);");

// QStringEncoder writes no byte order mark unless asked to, so FF FE is put in front by hand; it
// is what marks the bytes as little-endian UTF-16.
QByteArray utf16le(const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(encoder(text));
}

// As some programs save "Unicode text": no byte-order mark.
QByteArray utf16WithoutMark(const QString& text, QStringConverter::Encoding order) {
    QStringEncoder encoder(order);
    return QByteArray(encoder(text));
}

// NCMs of chapters 01 to 09 (a spreadsheet drops their leading zero), a heading written two ways.
const QString kReachFixture =
    ufRows({}) +
    QStringLiteral("\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES"
                   " (1, 'Leite', '04012010'), (2, 'Leite B', '04012010'), (3, 'Café', '09012100'),"
                   " (4, 'Cerveja', '2203.00.00'), (5, 'Chope', '22030010'), (6, 'Água', '22011000');\n"
                   "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('BA', '04012010', 1), ('BA', '22011000', 0.5),"
                   " ('BA', '12345678', 0.5);");

struct Import : BulkDriver {
    explicit Import(const QString& fixture = kFixture) : BulkDriver(fixture) {}
    QString ba() {
        QStringList out;
        for (const QStringList& r :
             fx.db.rows(QStringLiteral("SELECT ncm, fcp FROM fcpuf WHERE uf = 'BA' ORDER BY ncm")))
            out.append(r[0] + u'=' + r[1]);
        return out.join(u';');
    }
    // Imports the file for BA; the preview is read, then Gravar (when it can) or Cancelar pressed.
    struct Seen {
        QString counts, added, changed, unchanged, refused, withoutProduct, lines, summary;
        bool canWrite = false;
        bool withoutProductOffAtFirst = false;
    };
    // Ticks "Gravar também os NCMs sem produto" before Gravar.
    bool alsoWithoutProduct = false;
    QString fileName = QStringLiteral("tabela.csv");
    // beforeGravar: what another clerk does while the preview shows.
    Seen import(const QByteArray& bytes, bool write = true, const std::function<void()>& beforeGravar = {}) {
        prompts.fileAnswer = writeFile(fileName, bytes);
        Seen seen;
        whenShown<FcpImportPreview>([this, &seen, write, beforeGravar](FcpImportPreview* p) {
            if (!p)
                return;
            if (beforeGravar)
                beforeGravar();
            seen.counts = QStringLiteral("%1/%2/%3/%4")
                              .arg(p->tblNovos->model()->rowCount())
                              .arg(p->tblAlterados->model()->rowCount())
                              .arg(p->tblIguais->model()->rowCount())
                              .arg(p->tblRecusadas->model()->rowCount());
            seen.added = rowsOf(p->tblNovos);
            seen.changed = rowsOf(p->tblAlterados);
            seen.unchanged = rowsOf(p->tblIguais);
            seen.refused = rowsOf(p->tblRecusadas);
            seen.withoutProduct = rowsOf(p->tblSemProduto);
            seen.lines = rowsOf(p->tblLinhas);
            seen.summary = p->lblResumo->text();
            seen.withoutProductOffAtFirst = !p->chkSemProduto->isChecked();
            if (alsoWithoutProduct)
                p->chkSemProduto->setChecked(true);
            seen.canWrite = p->btnGravar->isEnabled();
            (write && seen.canWrite ? p->btnGravar : p->btnCancelar)->click();
        });
        if (!trigger(QStringLiteral("_BA"), "actImportar"))
            qWarning("the import entry is greyed");
        return seen;
    }
};
} // namespace

class TestImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void tables_data();
    void tables();
    void cancelWritesNothing();
    void reach_data();
    void reach();
    void unchangedLinesAreNotWritten();
    void changedSincePreviewWritesNothing();
    void devicesAndPipesAreRefused_data();
    void devicesAndPipesAreRefused();
    void failureHalfwayWritesNothing_data();
    void failureHalfwayWritesNothing();
    void connectionCutHalfwayWritesNothing();
    void lockedReadFindsEveryChange_data();
    void lockedReadFindsEveryChange();
    void gridReadAgainKeepsTheCursor();
    void menuEntries();
    void menuUnderThePointer();
    void applyToAll_data();
    void applyToAll();
    void applyToAllChangedElsewhereWritesNothing_data();
    void applyToAllChangedElsewhereWritesNothing();
};

void TestImport::unchangedLinesAreNotWritten() {
    // 48202000 stays at 2 in the file, as stored: the preview lists it under "Ficam como estão".
    // Another clerk saves 0,2 there before Gravar; Gravar writes only what changes.
    Import i;
    const Import::Seen seen = i.import("39269090;1,5\n48202000;2\n", true, [&i] {
        i.fx.db.exec(QStringLiteral("UPDATE fcpuf SET fcp = 0.2 WHERE uf = 'BA' AND ncm = '48202000';"));
    });
    QCOMPARE(seen.counts, QStringLiteral("0/1/1/0"));
    QCOMPARE(i.ba(), QStringLiteral("39269090=1.5;48202000=0.2"));
    QVERIFY(i.fx.boxes.texts().isEmpty());
}

void TestImport::changedSincePreviewWritesNothing() {
    // Another clerk saves 0,7 in BA for 39269090 while the preview shows "Atual" 1 there.
    Import i;
    QString second; // the "Mudam" tab of the preview shown again
    std::function<void()> onSecond = [&] {
        FcpImportPreview* p = i.w->findChild<FcpImportPreview*>();
        if (!p || i.fx.boxes.texts().isEmpty()) {
            QTimer::singleShot(10, i.w, onSecond);
            return;
        }
        second = rowsOf(p->tblAlterados);
        p->btnCancelar->click();
    };
    const Import::Seen seen = i.import("39269090;1,5\n48202000;0,5\n", true, [&] {
        i.fx.db.exec(QStringLiteral("UPDATE fcpuf SET fcp = 0.7 WHERE uf = 'BA' AND ncm = '39269090';"));
        QTimer::singleShot(10, i.w, onSecond);
    });
    QCOMPARE(seen.changed, QStringLiteral("1|39269090|1|1,5\n2|48202000|2|0,5"));
    // Nothing written, the row named with what was shown and what is there now.
    QCOMPARE(i.ba(), QStringLiteral("39269090=0.7;48202000=2"));
    QCOMPARE(i.fx.boxes.texts(),
             QStringList{QStringLiteral("Desde a prévia, 1 percentual que seria gravado mudou no banco:\n"
                                        "NCM 39269090 em BA: a prévia mostrava 1, agora é 0,7\n"
                                        "Nenhum percentual foi gravado.\n"
                                        "A prévia será mostrada de novo com os valores atuais.")});
    // The preview shown again reads what is there now.
    QCOMPARE(second, QStringLiteral("1|39269090|0,7|1,5\n2|48202000|2|0,5"));
}

void TestImport::devicesAndPipesAreRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero");
    QTest::newRow("a pipe") << QStringLiteral("fifo");
}

void TestImport::devicesAndPipesAreRefused() {
    QFETCH(QString, path);
#ifdef Q_OS_WIN
    QSKIP("no such files on Windows");
#else
    Import i;
    if (path == QLatin1String("fifo")) {
        path = i.dir.filePath(path);
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    }
    i.prompts.fileAnswer = path;
    QVERIFY(i.trigger(QStringLiteral("_BA"), "actImportar"));
    QCOMPARE(i.fx.boxes.texts().size(), 1);
    QVERIFY2(i.fx.boxes.texts().first().contains(QStringLiteral("não é um arquivo comum")),
             qPrintable(i.fx.boxes.texts().first()));
    QCOMPARE(i.ba(), QStringLiteral("39269090=1;48202000=2"));
#endif
}

void TestImport::tables_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("counts"); // new/changed/unchanged/refused
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("ba"); // fcpuf of BA after Gravar

    const QString before = QStringLiteral("39269090=1;48202000=2");
    QTest::newRow("semicolon, header, dotted NCM reaches the deployment's text")
        << QByteArray("NCM;FCP\r\n2201.10.00;1,5\r\n39269090;1\r\n48202000;0,5\r\n") << "1/1/1/0"
        << ""
        << "2201.10.00=1.5;39269090=1;48202000=0.5";
    QTest::newRow("tab, UTF-8 mark, plain digits, an NCM no product carries is not written")
        << QByteArray("\xEF\xBB\xBF"
                      "22011000\t2\n9999.99.99\t0,25\n")
        << "1/0/0/0"
        << ""
        << "2201.10.00=2;39269090=1;48202000=2";
    QTest::newRow("comma separator takes the point")
        << QByteArray("ncm,percentual\n2201 10 00,1.25\n39269090,2.00\n") << "1/1/0/0"
        << ""
        << "2201.10.00=1.25;39269090=2;48202000=2";
    QTest::newRow("UTF-16 with its mark, accented title")
        << utf16le(QStringLiteral("NCM;Alíquota\r\n48202000;1,75\r\n")) << "0/1/0/0"
        << ""
        << "39269090=1;48202000=1.75";
    QTest::newRow("UTF-16 without a mark, little endian")
        << utf16WithoutMark(QStringLiteral("NCM;Alíquota\r\n48202000;1,75\r\n"), QStringConverter::Utf16LE)
        << "0/1/0/0"
        << ""
        << "39269090=1;48202000=1.75";
    QTest::newRow("UTF-16 without a mark, big endian")
        << utf16WithoutMark(QStringLiteral("48202000;1,75\r\n39269090;0,5\r\n"), QStringConverter::Utf16BE)
        << "0/2/0/0"
        << ""
        << "39269090=0.5;48202000=1.75";
    QTest::newRow("a title line and the column titles under it")
        << QByteArray("Tabela de FCP da Bahia - 2027\r\nNCM;Percentual\r\n39269090;1,5\r\n") << "0/1/0/0"
        << ""
        << "39269090=1.5;48202000=2";
    QTest::newRow("Windows-1252, per cent signs")
        << QByteArray("NCM;Percentual (at\xE9 2%)\r\n39269090;2%\r\nRa\xE7\xE3o;1\r\n") << "0/1/0/1"
        << "3|Ração;1|NCM inválido: só dígitos, pontos e espaços"
        << "39269090=2;48202000=2";
    QTest::newRow("refused lines, nothing to write")
        << QByteArray(
               "NCM;FCP\n;1\n39269090;abc\n48202000;2,01\n2201.10.00;-0,5\n12345678;\n2201.10.00;1.000,5\n"
               "1234567890123456;1\n")
        << "0/0/0/7"
        << "2|;1|sem NCM\n"
           "3|39269090;abc|'abc' is not a valid floating point value for field '_BA'\n"
           "4|48202000;2,01|Valor deve ser até 2,00%\n"
           "5|2201.10.00;-0,5|Valor não pode ser negativo\n"
           "6|12345678;|sem percentual\n"
           "7|2201.10.00;1.000,5|'1.000,5' is not a valid floating point value for field '_BA'\n"
           "8|1234567890123456;1|NCM com mais de 15 dígitos"
        << before;
    QTest::newRow("an NCM twice with two values is refused on both lines")
        << QByteArray("39269090;1,5\n48202000;1\n3926.90.90;0,5\n48202000;1\n") << "0/1/0/2"
        << "1|39269090;1,5|NCM repetido com outro valor (linhas 1 e 3)\n"
           "3|3926.90.90;0,5|NCM repetido com outro valor (linhas 1 e 3)"
        << "39269090=1;48202000=1";
    QTest::newRow("a leading zero makes another NCM, not the same one twice")
        << QByteArray("39269090;1,5\n039269090;0,5\n048202000;1\n") << "0/1/0/0"
        << ""
        << "39269090=1.5;48202000=2";
    QTest::newRow("a point in a semicolon file, as a typed cell takes it")
        << QByteArray("39269090;0.75\n") << "0/1/0/0"
        << ""
        << "39269090=0.75;48202000=2";
    QTest::newRow("blank lines and extra fields ignored")
        << QByteArray("\n39269090;0;descrição\n\n;;\n") << "0/1/0/0"
        << ""
        << "39269090=0;48202000=2";
}

void TestImport::tables() {
    QFETCH(QByteArray, file);
    QFETCH(QString, counts);
    QFETCH(QString, refused);
    QFETCH(QString, ba);
    Import t;
    // Taken before the import and compared after it, to show that a file imported for BA leaves
    // the rows of other UFs alone. The fixture has a single such row, for CE, so the unordered
    // GROUP_CONCAT is stable.
    const QString otherUfs =
        t.fx.db.scalar(QStringLiteral("SELECT GROUP_CONCAT(uf, ncm, fcp) FROM fcpuf WHERE uf <> 'BA'"));
    const Import::Seen seen = t.import(file);
    QCOMPARE(seen.counts, counts);
    QCOMPARE(seen.refused, refused);
    // Refused lines are reported in the preview's table and not in a message box, so this list is
    // empty for every row of the data.
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    QCOMPARE(t.ba(), ba);
    QCOMPARE(t.fx.db.scalar(QStringLiteral("SELECT GROUP_CONCAT(uf, ncm, fcp) FROM fcpuf WHERE uf <> 'BA'")),
             otherUfs);
}

void TestImport::reach_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("tick"); // "Gravar também os NCMs sem produto"
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("lines"); // the "Linhas" tab
    QTest::addColumn<QString>("withoutProduct");
    QTest::addColumn<QString>("ba");
    QTest::addColumn<bool>("canWrite"); // Gravar, once the box is as the row says

    // As a spreadsheet saves the export: 04012010 and 09012100 lost their zero. 4012011 is no NCM
    // of the deployment with or without one; 12345678 no product carries (fcpuf has it at 0,5).
    const QByteArray zeros("4012010;1,5\n9012100;2\n12345678;0,25\n4012011;1\n");
    const QString zeroLines = QStringLiteral("1|4012010|1,5|zero à esquerda restaurado: 04012010|2\n"
                                             "2|9012100|2|zero à esquerda restaurado: 09012100|1\n"
                                             "3|12345678|0,25|nenhum produto (ver Sem produto)|0\n"
                                             "4|4012011|1|nenhum produto (ver Sem produto)|0");
    const QString zeroWithout = QStringLiteral("3|12345678|0,5|0,25\n4|4012011||1");
    QTest::newRow("leading zeros put back, NCMs without product left alone")
        << zeros << false << "1/1/0/0" << zeroLines << zeroWithout
        << "04012010=1.5;09012100=2;12345678=0.5;22011000=0.5" << true;
    QTest::newRow("leading zeros put back, NCMs without product written when ticked")
        << zeros << true << "1/1/0/0" << zeroLines << zeroWithout
        << "04012010=1.5;09012100=2;12345678=0.25;22011000=0.5;4012011=1" << true;
    // Only an NCM without product: Gravar waits for the box.
    QTest::newRow("nothing but an NCM without product, box off")
        << QByteArray("12345678;0,25\n") << false << "0/0/0/0"
        << "1|12345678|0,25|nenhum produto (ver Sem produto)|0"
        << "1|12345678|0,5|0,25"
        << "04012010=1;12345678=0.5;22011000=0.5" << false;
    QTest::newRow("nothing but an NCM without product, ticked")
        << QByteArray("12345678;0,25\n") << true << "0/0/0/0"
        << "1|12345678|0,25|nenhum produto (ver Sem produto)|0"
        << "1|12345678|0,5|0,25"
        << "04012010=1;12345678=0.25;22011000=0.5" << true;

    // A state's table by chapter, heading and subheading, dotted or not, with a title line. The
    // NCM 22030010 has a line of its own, which wins over 22.03; 22 then reaches only 22011000.
    // 87 covers no NCM: under Sem produto, and never written as an NCM, ticked or not.
    const QByteArray headings("NCM;FCP\n22;1\n22.03;2\n2203.00.10;0,5\n87;1\n0901.21;1,25\n");
    const QString headingLines = QStringLiteral("2|22|1|22011000 (1 NCM); 2 com linha própria|1\n"
                                                "3|2203|2|2203.00.00 (1 NCM); 1 com linha própria|1\n"
                                                "4|22030010|0,5|22030010|1\n"
                                                "5|87|1|nenhum produto (ver Sem produto)|0\n"
                                                "6|090121|1,25|09012100 (1 NCM)|1");
    const QString after =
        QStringLiteral("04012010=1;09012100=1.25;12345678=0.5;22011000=1;2203.00.00=2;22030010=0.5");
    QTest::newRow("headings expanded, a longer line wins")
        << headings << false << "3/1/0/0" << headingLines << "5|87||1" << after << true;
    QTest::newRow("a heading without product is never written")
        << headings << true << "3/1/0/0" << headingLines << "5|87||1" << after << true;
}

void TestImport::reach() {
    QFETCH(QByteArray, file);
    QFETCH(bool, tick);
    QFETCH(QString, counts);
    QFETCH(QString, lines);
    QFETCH(QString, withoutProduct);
    QFETCH(QString, ba);
    QFETCH(bool, canWrite);
    Import t(kReachFixture);
    t.alsoWithoutProduct = tick;
    const Import::Seen seen = t.import(file);
    QCOMPARE(seen.counts, counts);
    QCOMPARE(seen.lines, lines);
    QCOMPARE(seen.withoutProduct, withoutProduct);
    QVERIFY(seen.withoutProductOffAtFirst);
    QCOMPARE(seen.canWrite, canWrite);
    QVERIFY2(seen.summary.endsWith(QStringLiteral(" Sem produto: %1.").arg(withoutProduct.count(u'\n') + 1)),
             qPrintable(seen.summary));
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    QCOMPARE(t.ba(), ba);
}

void TestImport::cancelWritesNothing() {
    Import t;
    const QString dump = t.dump();
    const Import::Seen seen = t.import("2201.10.00;1,5\n39269090;0,5\n", false);
    QCOMPARE(seen.counts, QStringLiteral("1/1/0/0"));
    // The changed table shows the line in the file, the NCM, the stored value and the new one; the
    // added table has no stored value to show.
    QCOMPARE(seen.changed, QStringLiteral("2|39269090|1|0,5"));
    QCOMPARE(seen.added, QStringLiteral("1|2201.10.00|1,5"));
    // Shows that Gravar was available, so nothing was written because Cancelar was pressed and not
    // because the button was disabled.
    QVERIFY(seen.canWrite);
    QCOMPARE(t.dump(), dump);
    QCOMPARE(t.fx.boxes.texts(), QStringList());
}

void TestImport::failureHalfwayWritesNothing_data() {
    QTest::addColumn<int>("failingLine");
    QTest::newRow("the 50th line, in the first statement") << 50;
    QTest::newRow("line 1 050, after two statements went through") << 1050;
}

void TestImport::failureHalfwayWritesNothing() {
    QFETCH(int, failingLine);
    Import t;
    // The server refuses one row in the middle; every row before it was already sent.
    t.fx.db.exec(
        QStringLiteral("CREATE TRIGGER falha BEFORE INSERT ON fcpuf FOR EACH ROW IF NEW.ncm = '%1' THEN "
                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'linha recusada pelo servidor'; END IF;")
            .arg(10000000 + failingLine));
    QByteArray file;
    for (int i = 1; i <= 1200; ++i)
        file += QByteArray::number(10000000 + i) + ";1,5\n";
    file += "39269090;0,5\n"; // an existing row would change too
    const QString dump = t.dump();
    t.alsoWithoutProduct = true; // no product carries the 1 200 NCMs
    const Import::Seen seen = t.import(file);
    QCOMPARE(seen.counts, QStringLiteral("0/1/0/0"));
    QCOMPARE(seen.withoutProduct.count(u'\n') + 1, 1200);
    QCOMPARE(t.dump(), dump);
    QCOMPARE(t.fx.boxes.texts(),
             QStringList{QStringLiteral("linha recusada pelo servidor.\nNenhum percentual foi gravado.")});
    // The session is usable afterwards, and out of any transaction: a cell's save lands at once.
    QVERIFY(t.go(3, QStringLiteral("_BA")));
    t.keys(QStringLiteral("1{Enter}"));
    QCOMPARE(t.fx.stored(QStringLiteral("BA"), QStringLiteral("48202000")), QStringLiteral("1"));
}

// Calls writeFcp directly on a TestDatabase, without grid or preview, because the connection has
// to pass through the relay that cuts it.
void TestImport::connectionCutHalfwayWritesNothing() {
    TestDatabase db;
    const QString fixture =
        QStringLiteral("INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('BA', '00000007', 1), ('CE', 'N1', 2);");
    db.exec(fixture);
    QList<FcpWrite> writes;
    // The numbers are padded to eight digits, so i = 7 gives 00000007, which the fixture already
    // holds. The batch thus mixes new rows with an existing one, and ends with a value being
    // cleared.
    for (int i = 1; i <= 1600; ++i)
        writes.append({QStringLiteral("BA"), QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')), 1.5});
    writes.append({QStringLiteral("CE"), QStringLiteral("N1"), std::nullopt});
    TcpRelay relay;

    // A first, whole write tells how many bytes the server sends for it.
    Connection whole;
    whole.setSettings(relay.withRelay(db.settings()));
    whole.open();
    // Counted from after open, so the bytes of the login are not part of the measure.
    const std::int64_t start = relay.serverBytes();
    writeFcp(whole, writes);
    const std::int64_t bytes = relay.serverBytes() - start;
    // 1600 rows for BA, one of them the fixture's own, plus CE's N1: a write without a value
    // leaves its row in place.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fcpuf")), QStringLiteral("1601"));
    whole.close();
    // Puts the table back as it was before the first write, so the second one starts from the same
    // rows and half of the measured bytes falls inside it.
    db.exec(QStringLiteral("DELETE FROM fcpuf;\n") + fixture);
    const QString before = db.dumpTables();

    // The same write, cut when half of those bytes have come back: halfway through its statements.
    Connection cut;
    cut.setSettings(relay.withRelay(db.settings()));
    cut.open();
    relay.cutAfterServerBytes(bytes / 2);
    try {
        writeFcp(cut, writes);
        QFAIL("the write went through a cut connection");
    } catch (const DbError& e) {
        QVERIFY(isConnectionLost(e.code()));
        // Just the ending is compared, since the text before it describes the lost connection.
        QVERIFY2(e.text().endsWith(QStringLiteral("\nNenhum percentual foi gravado.")), qPrintable(e.text()));
    }
    QCOMPARE(relay.cut(), 1);
    QCOMPARE(db.dumpTables(), before);
    // The next write opens a new session and lands whole.
    relay.cutAfterServerBytes(-1);
    // The same Connection object is used without another open. Three new NCMs, 00000001 to
    // 00000003, and the two fixture rows make 5.
    writeFcp(cut, writes.mid(0, 3));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fcpuf")), QStringLiteral("5"));
}

void TestImport::lockedReadFindsEveryChange_data() {
    // How many rows BA holds, and how many of them the write was shown: a few are looked up one
    // by one, most of a UF read in one scan of its rows, a part of a large UF looked up in batches.
    // The NCMs as fcpuf keeps them and as the preview showed them: the rows read under lock are
    // matched to the shown ones as the server compares them, letters in either case.
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("storedAs");
    QTest::addColumn<QString>("shownAs");
    QTest::newRow("a few rows") << 20 << 10 << QString() << QString();
    QTest::newRow("most of the UF") << 1200 << 1000 << QString() << QString();
    QTest::newRow("a part of a large UF") << 5000 << 600 << QString() << QString();
    QTest::newRow("most of the UF, another case")
        << 1200 << 1000 << QStringLiteral("NCM.") << QStringLiteral("ncm.");
    QTest::newRow("a part of a large UF, another case")
        << 5000 << 600 << QStringLiteral("Ncm.") << QStringLiteral("nCM.");
}

void TestImport::lockedReadFindsEveryChange() {
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(QString, storedAs);
    QFETCH(QString, shownAs);
    TestDatabase db;
    auto ncm = [&](int i) { return storedAs + QString::number(10000000 + i); };
    auto shownNcm = [&](int i) { return shownAs + QString::number(10000000 + i); };
    QString rows;
    for (int i = 0; i < stored; ++i)
        rows += QStringLiteral("%1('BA', '%2', 1)").arg(i ? ", " : "", ncm(i));
    db.exec(QStringLiteral("INSERT INTO fcpuf (uf, ncm, fcp) VALUES %1, ('CE', '%2', 1);").arg(rows, ncm(1)));
    // The shown rows, spread over the UF's, and one the preview showed without a row.
    const int step = qMax(1, stored / shown);
    QList<FcpWrite> writes;
    QList<FcpShown> seen;
    for (int i = 0; writes.size() < shown - 1; i += step) {
        writes.append({QStringLiteral("BA"), shownNcm(i), 2.5});
        seen.append({QStringLiteral("BA"), shownNcm(i), 1.0});
    }
    const QString absent = shownAs + QStringLiteral("99999999");
    writes.append({QStringLiteral("BA"), absent, 2.5});
    seen.append({QStringLiteral("BA"), absent, std::nullopt});

    // Another clerk changes a shown row and adds the absent one; a row not shown and the same NCM
    // in another UF change too, which stops nothing.
    db.exec(QStringLiteral("UPDATE fcpuf SET fcp = 0.7 WHERE uf = 'BA' AND ncm = '%1';\n"
                           "UPDATE fcpuf SET fcp = 0.3 WHERE uf = 'BA' AND ncm = '%2';\n"
                           "UPDATE fcpuf SET fcp = 0.3 WHERE uf = 'CE' AND ncm = '%3';\n"
                           "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('BA', '%4', 0.9);")
                .arg(ncm(step * (shown / 2 - 1)), ncm(stored - 1), ncm(1),
                     storedAs + QStringLiteral("99999999")));
    const QString before = db.dumpTables();
    Connection connection;
    connection.setSettings(db.settings());
    connection.open();
    try {
        writeFcp(connection, writes, &seen);
        QFAIL("the write went over rows changed since the preview");
    } catch (const FcpConflictError& e) {
        auto text = [](const std::optional<double>& v) {
            return v ? QString::number(*v) : QStringLiteral("-");
        };
        QStringList found;
        for (const FcpConflict& c : e.conflicts())
            found.append(QStringLiteral("%1 %2 %3>%4").arg(c.uf, c.ncm, text(c.shown), text(c.now)));
        QCOMPARE(found, (QStringList{QStringLiteral("BA %1 1>0.7").arg(shownNcm(step * (shown / 2 - 1))),
                                     QStringLiteral("BA %1 ->0.9").arg(absent)}));
    }
    QCOMPARE(db.dumpTables(), before);

    // Shown as they are now, the same rows are written, every one of them.
    seen.last().fcp = 0.9;
    seen[shown / 2 - 1].fcp = 0.7;
    writeFcp(connection, writes, &seen);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fcpuf WHERE uf = 'BA' AND fcp = 2.5")),
             QString::number(shown));
}

void TestImport::gridReadAgainKeepsTheCursor() {
    Import t;
    // The cursor is put on another row and another UF than those the import changes, so staying
    // there is not a side effect of the write.
    QVERIFY(t.go(3, QStringLiteral("_CE")));
    t.import("2201.10.00;1,5\n39269090;0,5\n");
    QCOMPARE(t.codeAt(t.g->currentRow()), 3);
    QCOMPARE(t.currentField(), QStringLiteral("_CE"));
    QCOMPARE(t.fx.cellText(t.rowOf(1), QStringLiteral("_BA")), QStringLiteral("1,50"));
    // Product 4 shares NCM 39269090 with product 2, so it shows the new value as well.
    QCOMPARE(t.fx.cellText(t.rowOf(4), QStringLiteral("_BA")), QStringLiteral("0,50"));
    QCOMPARE(t.fx.boxes.texts(), QStringList());
}

void TestImport::menuEntries() {
    Import t;
    struct Expect {
        const char* field;
        const char* import;
        const char* apply;
        bool writing;
    };
    // A UF that has adhered is named and can be written, AL is named but greyed, and a product
    // column names no UF and is greyed too.
    const Expect cases[] = {
        {"_BA", "Importar tabela de FCP de BA…", "Aplicar um percentual a todos os NCMs listados em BA…",
         true},
        {"_AL", "Importar tabela de FCP de AL…", "Aplicar um percentual a todos os NCMs listados em AL…",
         false},
        {"descricao", "Importar tabela de FCP…", "Aplicar um percentual a todos os NCMs listados…", false},
    };
    for (const Expect& e : cases) {
        const auto menu = t.menu(QLatin1String(e.field));
        QAction* import = menu->findChild<QAction*>(QStringLiteral("actImportar"));
        QAction* apply = menu->findChild<QAction*>(QStringLiteral("actAplicar"));
        QCOMPARE(import->text(), QString::fromUtf8(e.import));
        QCOMPARE(apply->text(), QString::fromUtf8(e.apply));
        QCOMPARE(import->isEnabled(), e.writing);
        QCOMPARE(apply->isEnabled(), e.writing);
        QVERIFY(menu->findChild<QAction*>(QStringLiteral("actCopiar"))->isEnabled());
        QVERIFY(menu->findChild<QAction*>(QStringLiteral("actExportar"))->isEnabled());
    }
    // A greyed entry asks for no file.
    QVERIFY(!t.trigger(QStringLiteral("_AL"), "actImportar"));
    // No question was recorded, so the file dialog was not reached.
    QCOMPARE(t.prompts.asked, QStringList());
}

void TestImport::menuUnderThePointer() {
    Import t;
    QVERIFY(t.go(1, QStringLiteral("_BA")));
    QStringList seen;
    int menus = 0;
    // Reads the menu once it shows (the event loop turns a few times first) and closes it.
    std::function<void(int)> readPopup = [&](int turnsLeft) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (turnsLeft > 0)
                QTimer::singleShot(0, t.w, [&, turnsLeft] { readPopup(turnsLeft - 1); });
            return;
        }
        ++menus;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                seen.append(a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (cinza)")));
        menu->close();
    };
    // The right button over AL's column of another row, through the window as the window system
    // delivers it: the cursor goes there, and one menu speaks of AL.
    const QRect cell = t.g->visualRect(t.g->model()->index(t.rowOf(3), t.fx.column(QStringLiteral("_AL"))));
    QTimer::singleShot(0, t.w, [&] { readPopup(50); });
    QTest::mouseClick(t.w->windowHandle(), Qt::RightButton, {}, t.g->viewport()->mapTo(t.w, cell.center()));
    QCOMPARE(menus, 1);
    QCOMPARE(seen.value(0), QStringLiteral("Importar tabela de FCP de AL… (cinza)"));
    QCOMPARE(t.codeAt(t.g->currentRow()), 3);
    QCOMPARE(t.currentField(), QStringLiteral("_AL"));
    // The menu key, as the window system delivers it to the grid: the cursor's column.
    seen.clear();
    QVERIFY(t.go(2, QStringLiteral("_CE")));
    QTimer::singleShot(0, t.w, [&] { readPopup(50); });
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1), t.g->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(t.g, &key);
    QCOMPARE(menus, 2);
    QCOMPARE(seen,
             QStringList({QStringLiteral("Importar tabela de FCP de CE…"),
                          QStringLiteral("Aplicar um percentual a todos os NCMs listados em CE…"),
                          QStringLiteral("Copiar"), QStringLiteral("Exportar lista…"),
                          // without the history installed in this database
                          QStringLiteral("Histórico de CE neste NCM… (cinza)"),
                          QStringLiteral("Histórico de CE… (cinza)"), QStringLiteral("Um NCM por linha")}));
}

void TestImport::applyToAll_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QString>("ba");
    QTest::addColumn<QString>("shown"); // BA as the grid shows it, rows in code order

    // Products 2 and 4 share an NCM, so four listed products make three NCMs; the answer 1,5 is
    // shown with two decimals.
    const QString question = QStringLiteral("Gravar 1,50 em BA para 3 NCMs de 4 produtos listados?");
    QTest::newRow("written for every listed NCM")
        << "1,5" << true << question << "2201.10.00=1.5;39269090=1.5;48202000=1.5"
        << "1,50|1,50|1,50|1,50";
    // The grid as the fixture leaves it: product 1 has no value for BA, which gives the empty
    // first cell.
    QTest::newRow("not confirmed") << "1,5" << false << question << "39269090=1;48202000=2"
                                   << "|1,00|2,00|1,00";
    // The confirmation is set to yes, yet the refusal is the only box: the value is checked before
    // the question is asked.
    QTest::newRow("above 2,00 refused as in a cell") << "2,5" << true << "Valor deve ser até 2,00%"
                                                     << "39269090=1;48202000=2"
                                                     << "|1,00|2,00|1,00";
    QTest::newRow("not a number refused as in a cell")
        << "1.000,5" << true << "'1.000,5' is not a valid floating point value for field '_BA'"
        << "39269090=1;48202000=2"
        << "|1,00|2,00|1,00";
    // Zero is stored like any other percentage, including a new row for 2201.10.00, which had
    // none.
    QTest::newRow("zero passes") << "0" << true << "Gravar 0,00 em BA para 3 NCMs de 4 produtos listados?"
                                 << "2201.10.00=0;39269090=0;48202000=0"
                                 << "0,00|0,00|0,00|0,00";
}

void TestImport::applyToAll() {
    QFETCH(QString, answer);
    QFETCH(bool, confirm);
    QFETCH(QString, boxes);
    QFETCH(QString, ba);
    QFETCH(QString, shown);
    Import t;
    // Both answers are set before the trigger, since the prompt and the confirmation come up while
    // it runs.
    t.prompts.textAnswer = answer;
    t.fx.boxes.confirmAnswer = confirm;
    QVERIFY(t.trigger(QStringLiteral("_BA"), "actAplicar"));
    QCOMPARE(t.fx.boxes.texts().join(u'|'), boxes);
    QCOMPARE(t.ba(), ba);
    QStringList cells;
    // Cells are looked up by product code, so the expected text does not depend on how the grid is
    // sorted.
    for (int code = 1; code <= 4; ++code)
        cells.append(t.fx.cellText(t.rowOf(code), QStringLiteral("_BA")));
    QCOMPARE(cells.join(u'|'), shown);
}

void TestImport::applyToAllChangedElsewhereWritesNothing_data() {
    // Another clerk's connection saves after this window's listing was read, before "Aplicar".
    QTest::addColumn<bool>("ncmView");
    QTest::addColumn<QString>("elsewhere");
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QString>("ba");
    QTest::addColumn<QString>("shown"); // BA as the product view shows it, rows in code order

    const QString question = QStringLiteral("Gravar 1,50 em BA para 3 NCMs de 4 produtos listados?|");
    const QString head =
        QStringLiteral("Desde a leitura da lista, 1 percentual que seria gravado mudou no banco:\n");
    const QString tail =
        QStringLiteral("\nNenhum percentual foi gravado.\nA grade mostra agora os valores atuais.");
    QTest::newRow("a listed NCM changed")
        << false << "UPDATE fcpuf SET fcp = 0.3 WHERE uf = 'BA' AND ncm = '39269090';"
        << question + head + "NCM 39269090 em BA: a grade mostrava 1, agora é 0,3" + tail
        << "39269090=0.3;48202000=2"
        << "|0,30|2,00|0,30";
    QTest::newRow("a row saved where the grid showed none")
        << false << "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('BA', '2201.10.00', 0.5);"
        << question + head + "NCM 2201.10.00 em BA: a grade mostrava vazio, agora é 0,5" + tail
        << "2201.10.00=0.5;39269090=1;48202000=2"
        << "0,50|1,00|2,00|1,00";
    QTest::newRow("one row per NCM") << true
                                     << "UPDATE fcpuf SET fcp = 0.3 WHERE uf = 'BA' AND ncm = '48202000';"
                                     << question + head +
                                            "NCM 48202000 em BA: a grade mostrava 2, agora é 0,3" + tail
                                     << "39269090=1;48202000=0.3"
                                     << "|1,00|0,30|1,00";
    QTest::newRow("another UF changed: written")
        << false << "UPDATE fcpuf SET fcp = 0.3 WHERE uf = 'CE' AND ncm = '39269090';" << question.chopped(1)
        << "2201.10.00=1.5;39269090=1.5;48202000=1.5"
        << "1,50|1,50|1,50|1,50";
}

void TestImport::applyToAllChangedElsewhereWritesNothing() {
    QFETCH(bool, ncmView);
    QFETCH(QString, elsewhere);
    QFETCH(QString, boxes);
    QFETCH(QString, ba);
    QFETCH(QString, shown);
    Import t;
    if (ncmView)
        t.w->ncmView()->setOn(true);
    t.fx.db.exec(elsewhere);
    t.prompts.textAnswer = QStringLiteral("1,5");
    t.fx.boxes.confirmAnswer = true;
    QVERIFY(t.trigger(QStringLiteral("_BA"), "actAplicar"));
    QCOMPARE(t.fx.boxes.texts().join(u'|'), boxes);
    QCOMPARE(t.ba(), ba);
    QCOMPARE(t.w->ncmView()->isOn(), ncmView);
    if (ncmView)
        t.w->ncmView()->setOn(false);
    QStringList cells;
    for (int code = 1; code <= 4; ++code)
        cells.append(t.fx.cellText(t.rowOf(code), QStringLiteral("_BA")));
    QCOMPARE(cells.join(u'|'), shown);
}

QTEST_MAIN(TestImport)
#include "tst_import.moc"
