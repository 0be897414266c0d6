// "Exportar lista…": the listed rows under the grid's titles, in the grid's column order,
// semicolon-separated, UTF-8 with a byte-order mark, decimal commas, a UF that has not adhered
// left empty; compared byte for byte with the expected files. Long lists show a progress bar.
#include "tests/bulk/BulkDriver.h"

#include "platform/db/Query.h"
#include "platform/widgets/Prompts.h"
#include "ui/fcp/FcpBulkActions.h"
#ifdef QUORVANE_XLSX
#include "ui/fcp/XlsxReader.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace {
// AL has not adhered and still has a row in fcpuf; MT shows in the general format in the grid.
const QString kFixture =
    ufRows({{QStringLiteral("AL"), QStringLiteral("N")}}) +
    QStringLiteral(
        "\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES (1, 'Caneta azul', '22011000'),"
        " (2, 'Água; com gás', '2201.10.00'), (3, 'Tela 15\"', 'N3'), (4, '=1+1 fórmula', '39269090'),"
        " (7891000100103, 'Código longo', '48202000');\n"
        "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('BA', '22011000', 1.5), ('MT', '22011000', 1.5),"
        " ('AL', '22011000', 2), ('CE', '39269090', 0), ('TO', 'N3', 0.123456), ('SC', '48202000', 2);");

// Where the user's settings would go (XDG_CONFIG_HOME), a folder of this test's own.
QString configHome;

// FCP_BULK_DATA must name the folder of the expected files. They are read without the Text flag,
// so CR LF stays as stored, and a missing file ends the whole program instead of failing one row.
QByteArray expected(const QString& name) {
    QFile f(QDir(QString::fromLocal8Bit(qgetenv("FCP_BULK_DATA"))).filePath(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(f.fileName()));
    return f.readAll();
}
} // namespace

// The tests share one pattern: a BulkDriver with its own tables and folder, an answer set for the
// file prompt, then the "actExportar" entry triggered. The trigger returns only when the export is
// over, so the file, the message boxes and the tables can be checked right after it. Anything that
// must act while a dialog is open has to be queued on a timer beforehand.
class TestExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void bytes_data();
    void bytes();
    void formulasKeptAsText_data();
    void formulasKeptAsText();
    void pendingValueIsSavedFirst();
    void cancelledDialogWritesNothing();
    void unwritableFolder();
    void fullDisk_data();
    void fullDisk();
    void realFileDialogsWriteOnlyTheChosenFile();
    void longListShowsProgress_data();
    void longListShowsProgress();
};

void TestExport::bytes_data() {
    QTest::addColumn<QString>("moveFirst"); // a column the user dragged to the front, or none
    QTest::addColumn<QString>("file");
    QTest::newRow("as listed") << ""
                               << "export_small.csv";
    QTest::newRow("NCM dragged to the front") << "ncm"
                                              << "export_ncm_first.csv";
}

void TestExport::bytes() {
    QFETCH(QString, moveFirst);
    QFETCH(QString, file);
    BulkDriver t(kFixture);
    if (!moveFirst.isEmpty()) {
        QHeaderView* h = t.g->horizontalHeader();
        // moveSection() takes positions on screen, while column() gives the model's index, hence
        // the step through visualIndex().
        h->moveSection(h->visualIndex(t.fx.column(moveFirst)), 0);
    }
    t.prompts.fileAnswer = QDir(t.dir.path()).filePath(QStringLiteral("lista.csv"));
    // The tables are dumped before and after: an export with no value pending must leave the
    // database as it was.
    const QString dump = t.dump();
    QVERIFY(t.trigger(QStringLiteral("descricao"), "actExportar"));
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    QCOMPARE(t.prompts.asked, QStringList{QStringLiteral("Exportar lista")});
    QCOMPARE(t.readFile(t.prompts.fileAnswer), expected(file));
    QCOMPARE(t.dump(), dump);
    // Only the chosen file was written.
    QCOMPARE(QDir(t.dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("lista.csv")});
}

void TestExport::formulasKeptAsText_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("field"); // as the file holds it
    QTest::newRow("=") << "=SOMA(A1)" << QByteArray("'=SOMA(A1)");
    QTest::newRow("+") << "+1" << QByteArray("'+1");
    QTest::newRow("-") << "-1+1" << QByteArray("'-1+1");
    QTest::newRow("@") << "@SOMA(A1)" << QByteArray("'@SOMA(A1)");
    QTest::newRow("a tab first") << "\t=1+1" << QByteArray("'\t=1+1");
    // The carriage return makes the field need quotes, and the apostrophe goes inside them, as
    // part of the content. The tab of the row before needs no quotes in a file separated by
    // semicolons.
    QTest::newRow("a carriage return first") << "\r=1+1" << QByteArray("\"'\r=1+1\"");
    QTest::newRow("inside, not first") << "Caneta =azul" << QByteArray("Caneta =azul");
}

void TestExport::formulasKeptAsText() {
    QFETCH(QString, description);
    QFETCH(QByteArray, field);
    // The description is pasted into the SQL between apostrophes, so the rows above must not
    // contain one.
    BulkDriver t(ufRows({}) + QStringLiteral("\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES "
                                             "(9, '%1', 'N9');")
                                  .arg(description));
    t.prompts.fileAnswer = QDir(t.dir.path()).filePath(QStringLiteral("lista.csv"));
    QVERIFY(t.trigger(QStringLiteral("descricao"), "actExportar"));
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    const QByteArray bytes = t.readFile(t.prompts.fileAnswer);
    // The line end and the code 9 before the field, and the NCM after it, pin the whole field, so
    // an extra character at either side would show.
    QVERIFY2(bytes.contains("\r\n9;" + field + ";N9;"), bytes.constData());
}

void TestExport::pendingValueIsSavedFirst() {
    BulkDriver t(kFixture);
    QVERIFY(t.go(2, QStringLiteral("_BA")));
    // No Enter follows the typing, so it is the export itself that has to get the value saved.
    t.keys(QStringLiteral("0,5"));
    t.prompts.fileAnswer = QDir(t.dir.path()).filePath(QStringLiteral("lista.csv"));
    QVERIFY(t.trigger(QStringLiteral("_BA"), "actExportar"));
    // The database holds the value with a point, the file below with a comma. This product's NCM
    // is written with dots and is a key apart from 22011000, which has its own 1.5 for BA.
    QCOMPARE(t.fx.stored(QStringLiteral("BA"), QStringLiteral("2201.10.00")), QStringLiteral("0.5"));
    const QByteArray bytes = t.readFile(t.prompts.fileAnswer);
    // Five semicolons after the NCM mean four empty fields before BA's 0,5.
    QVERIFY(bytes.contains("2;\"Água; com gás\";2201.10.00;;;;;0,5;"));

    // A value the cell refuses stops the export: nothing is asked, nothing is written.
    QFile::remove(t.prompts.fileAnswer);
    // Cleared so that the check below sees only prompts of the second export.
    t.prompts.asked.clear();
    QVERIFY(t.go(3, QStringLiteral("_BA")));
    t.keys(QStringLiteral("3"));
    // Still true although nothing is exported: trigger() tells that the entry was enabled, not how
    // the export went.
    QVERIFY(t.trigger(QStringLiteral("_BA"), "actExportar"));
    QCOMPARE(t.fx.boxes.texts(), QStringList{QStringLiteral("Valor deve ser até 2,00%")});
    QCOMPARE(t.prompts.asked, QStringList());
    QVERIFY(!QFile::exists(t.prompts.fileAnswer));
}

void TestExport::cancelledDialogWritesNothing() {
    BulkDriver t(kFixture);
    // The prompt now gives no file name. The export must end quietly: no file in the folder and no
    // error box, since giving up is not a failure.
    t.prompts.fileAnswer.clear();
    QVERIFY(t.trigger(QStringLiteral("descricao"), "actExportar"));
    QCOMPARE(QDir(t.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(t.fx.boxes.texts(), QStringList());
}

void TestExport::unwritableFolder() {
    BulkDriver t(kFixture);
    // Neither folder of this path exists, and the export is expected to fail rather than create
    // them.
    t.prompts.fileAnswer = QDir(t.dir.path()).filePath(QStringLiteral("não/existe/lista.csv"));
    QVERIFY(t.trigger(QStringLiteral("descricao"), "actExportar"));
    // The count is checked first because first() must not be called on an empty list. Only the
    // start of the text is compared, as the reason after the file name comes from the system.
    QCOMPARE(t.fx.boxes.boxes.size(), 1);
    QVERIFY2(t.fx.boxes.texts().first().startsWith(QStringLiteral("Não foi possível gravar o arquivo ") +
                                                   t.prompts.fileAnswer),
             qPrintable(t.fx.boxes.texts().first()));
}

void TestExport::fullDisk_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("CSV") << "lista.csv";
#ifdef QUORVANE_XLSX
    QTest::newRow("workbook") << "lista.xlsx";
#endif
}

// A disk of its own, filled up: the box says so in the user's words, and the file the clerk
// exported before stays as it was.
void TestExport::fullDisk() {
    QFETCH(QString, name);
#ifdef Q_OS_LINUX
    BulkDriver t(kFixture);
    const QString disk = QDir(t.dir.path()).filePath(QStringLiteral("disco"));
    QVERIFY(QDir().mkpath(disk));
    // A small tmpfs can be filled in a moment and leaves the machine's real disk alone. The guard
    // below is set up only after the mount has succeeded, so a skipped test unmounts nothing.
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("no tmpfs of the test's own can be mounted here (it needs root)");
    // Unmounts also when a failed check returns early. Being declared after the driver, it is
    // destroyed before it, so the disk is gone when the temporary folder is removed. MNT_DETACH
    // lets the unmount go through even if a file there is still open.
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(disk)};
    const QString old = QDir(disk).filePath(name);
    {
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 15 letters and blanks plus CR LF make 17 bytes. The block then closes the file, so its
        // content has its place on the disk before the rest is filled.
        QCOMPARE(f.write("exportado antes\r\n"), qint64(17));
    }
    {
        QFile filler(QDir(disk).filePath(QStringLiteral("ocupado")));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'x');
        // Unbuffered, so a full disk shows in the count write() returns. 64 KB is 16 such pages
        // and the old file takes one, so at most 15 more fit before the loop ends.
        while (filler.write(page) == page.size()) {
        }
    }
    t.prompts.fileAnswer = old;
    QVERIFY(t.trigger(QStringLiteral("descricao"), "actExportar"));
    QCOMPARE(t.fx.boxes.boxes.size(), 1);
    const QString text = t.fx.boxes.texts().first();
    QVERIFY2(text.startsWith(QStringLiteral("Não foi possível gravar o arquivo %1: não há espaço livre no "
                                            "disco (0 KB livres, ")
                                 .arg(old)),
             qPrintable(text));
    // The size needed depends on the format and the content, so only the words around that figure
    // are checked.
    QVERIFY2(text.endsWith(QStringLiteral(" KB necessários).")), qPrintable(text));
    QCOMPARE(t.readFile(old), QByteArray("exportado antes\r\n"));
    // The list must match exactly, so a temporary file left behind by the failed write would fail
    // the test.
    QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden),
             QStringList({name, QStringLiteral("ocupado")}));
#else
    QSKIP("a disk of the test's own is mounted on Linux only");
#endif
}

void TestExport::realFileDialogsWriteOnlyTheChosenFile() {
    BulkDriver t(kFixture);
    Prompts::install(nullptr); // the real dialogs, answered as the user would
    QStringList chosen;
    for (int round = 0; round < 2; ++round) {
        const QString file = QDir(t.dir.path()).filePath(QStringLiteral("escolhido-%1.csv").arg(round));
        // Queued before the trigger, which blocks while the dialog is open; the timer then fires
        // inside the dialog's own event loop.
        QTimer::singleShot(0, t.w, [&chosen, file] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            chosen.append(dialog->windowTitle());
            // Typed into the name box, as the user does.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name)
                return;
            name->setText(file);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the cast still runs the file dialog's own version, with its handling of the name
            // typed.
            static_cast<QDialog*>(dialog)->accept();
        });
        QVERIFY(t.trigger(QStringLiteral("descricao"), "actExportar"));
        QCOMPARE(t.readFile(file), expected(QStringLiteral("export_small.csv")));
    }
    // An import whose dialog is cancelled reads nothing and writes nothing either.
    QTimer::singleShot(0, t.w, [&chosen] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            chosen.append(dialog->windowTitle());
            dialog->reject();
        }
    });
    QVERIFY(t.trigger(QStringLiteral("_BA"), "actImportar"));
    // Put back before the checks below, because a failed check returns at once.
    Prompts::install(&t.prompts);
    // Titles are noted only inside the timers, so this also proves that each of the three dialogs
    // really opened, and in this order.
    QCOMPARE(chosen, QStringList({QStringLiteral("Exportar lista"), QStringLiteral("Exportar lista"),
                                  QStringLiteral("Importar tabela de FCP de BA")}));
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    // The dialogs kept no history, folder or column widths of their own anywhere.
    QCOMPARE(QDir(configHome).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    QCOMPARE(QDir(t.dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("escolhido-0.csv"), QStringLiteral("escolhido-1.csv")}));
}

void TestExport::longListShowsProgress_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("name");
    QTest::newRow("written whole") << false << "lista.csv";
    QTest::newRow("cancelled: nothing written") << true << "lista.csv";
    // In a build without QUORVANE_XLSX the .xlsx rows run too, and fall through to the text checks
    // at the end of the test.
    QTest::newRow("workbook written whole") << false << "lista.xlsx";
    QTest::newRow("workbook cancelled: nothing written") << true << "lista.xlsx";
}

void TestExport::longListShowsProgress() {
    QFETCH(bool, cancel);
    QFETCH(QString, name);
    // seq_1_to_N is a table MariaDB makes up on the fly, with the numbers 1 to N. It gives exactly
    // LongList products, each with its own NCM of 8 digits: product 12 gets 00000012.
    BulkDriver t(ufRows() +
                 QStringLiteral("\nINSERT INTO produto (codigoproduto, descricao, ncm) SELECT seq, "
                                "CONCAT('Produto ', seq), LPAD(seq, 8, '0') FROM seq_1_to_%1;")
                     .arg(FcpBulkActions::LongList));
    t.prompts.fileAnswer = QDir(t.dir.path()).filePath(name);
    bool shown = false;
    // Must be queued before the export starts, since it runs when the export lets the event loop
    // turn. It may be handed a null pointer when no progress dialog is found, hence the tests of
    // p.
    t.whenShown<QProgressDialog>([&](QProgressDialog* p) {
        shown = p && p->isVisible() && p->maximum() == FcpBulkActions::LongList;
        if (p && cancel)
            p->cancel();
    });
    QVERIFY(t.trigger(QStringLiteral("descricao"), "actExportar"));
    // Stays false if the callback never ran, or if the bar was hidden or did not count up to
    // LongList.
    QVERIFY(shown);
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    // The dialog must be gone from the window, not merely hidden, after a cancelled export as well
    // as a finished one.
    QVERIFY(!t.w->findChild<QProgressDialog*>());
    if (cancel) {
        QCOMPARE(QDir(t.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        return;
    }
    const QByteArray bytes = t.readFile(t.prompts.fileAnswer);
#ifdef QUORVANE_XLSX
    if (name.endsWith(QLatin1String(".xlsx"))) {
        const XlsxReader::Sheet sheet = XlsxReader::firstSheet(bytes);
        // One row more than the products, for the titles.
        QCOMPARE(sheet.rows.size(), FcpBulkActions::LongList + 1);
        // The first three fields are code, description and NCM. The three zeros written here match
        // LPAD's 8 places only while LongList has five digits, and so do those of the text check
        // below.
        QCOMPARE(sheet.rows.last().fields.mid(0, 3),
                 QStringList({QString::number(FcpBulkActions::LongList),
                              QStringLiteral("Produto %1").arg(FcpBulkActions::LongList),
                              QStringLiteral("000%1").arg(FcpBulkActions::LongList)}));
        return;
    }
#endif
    // The title line and every product end in CR LF, the last one too, and no field here holds a
    // line end, so the count gives the number of lines.
    QCOMPARE(bytes.count("\r\n"), FcpBulkActions::LongList + 1);
    // The 27 semicolons after the NCM are 27 empty fields, as fcpuf got no rows in this test.
    QVERIFY(bytes.endsWith(QByteArray("\r\n") + QByteArray::number(FcpBulkActions::LongList) + ";Produto " +
                           QByteArray::number(FcpBulkActions::LongList) + ";000" +
                           QByteArray::number(FcpBulkActions::LongList) + QByteArray(27, ';') + "\r\n"));
}

// Written out instead of QTEST_MAIN so that the settings folder is in place before the
// QApplication exists. The temporary folder is declared first and so outlives the application and
// the test; configHome keeps its path for the check that nothing was written there.
int main(int argc, char** argv) {
    // Set before anything reads it: Qt's settings take their folder from it once.
    QTemporaryDir config;
    configHome = config.path();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    QApplication app(argc, argv);
    TestExport test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_export.moc"
