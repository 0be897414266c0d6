// Excel workbooks through the grid's context menu: the listing exported as .xlsx (cell types,
// formats, the title row) and read back, a state's table saved as .xlsx by a real spreadsheet,
// files that are no workbook, and the round trip of the export through LibreOffice (headless) as
// CSV and as XLSX, after which nothing in fcpuf may have changed.
#include "tests/bulk/BulkDriver.h"

#include "platform/widgets/Prompts.h"
#include "ui/fcp/FcpBulkActions.h"
#include "ui/fcp/FcpImportPreview.h"
#include "ui/fcp/XlsxReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <clocale>
#include <cstdio>

namespace {
// AL has not adhered (its row in fcpuf goes out empty). 04012010 and 09012100 are NCMs of
// chapters 01 to 09, whose leading zero a spreadsheet drops; one code has 13 digits, another more
// than a double shows in 15.
const QString kFixture =
    ufRows({{QStringLiteral("AL"), QStringLiteral("N")}}) +
    QStringLiteral(
        "\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES"
        " (7891000100103, 'Leite integral', '04012010'), (2, 'Leite B', '04012010'),"
        " (12345678901234567, 'Café', '09012100'), (4, 'Água; com gás', '2201.10.00'),"
        " (5, '=1+1 fórmula', '22030010'), (6, 'Caneta', '39269090');\n"
        "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('BA', '04012010', 1.5), ('BA', '09012100', 0.125),"
        " ('BA', '2201.10.00', 2), ('BA', '22030010', 0), ('MT', '04012010', 0.123456),"
        " ('AL', '04012010', 1), ('SC', '2201.10.00', 1.75);");

struct Workbooks : BulkDriver {
    Workbooks() : BulkDriver(kFixture) {}

    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    QString exportAs(const QString& name) {
        prompts.fileAnswer = path(name);
        if (!trigger(QStringLiteral("descricao"), "actExportar"))
            qWarning("the export entry is greyed");
        return prompts.fileAnswer;
    }

    struct Seen {
        QString counts; // new/changed/unchanged/refused/without product
        QString unchanged, lines, withoutProduct;
        bool canWrite = false;
    };
    // Imports the file for BA; Gravar when it can, else Cancelar.
    Seen importForBa(const QString& file) {
        prompts.fileAnswer = file;
        Seen seen;
        whenShown<FcpImportPreview>([&seen](FcpImportPreview* p) {
            if (!p)
                return;
            seen.counts = QStringLiteral("%1/%2/%3/%4/%5")
                              .arg(p->tblNovos->model()->rowCount())
                              .arg(p->tblAlterados->model()->rowCount())
                              .arg(p->tblIguais->model()->rowCount())
                              .arg(p->tblRecusadas->model()->rowCount())
                              .arg(p->tblSemProduto->model()->rowCount());
            seen.unchanged = rowsOf(p->tblIguais);
            seen.lines = rowsOf(p->tblLinhas);
            seen.withoutProduct = rowsOf(p->tblSemProduto);
            seen.canWrite = p->btnGravar->isEnabled();
            (seen.canWrite ? p->btnGravar : p->btnCancelar)->click();
        });
        if (!trigger(QStringLiteral("_BA"), "actImportar"))
            qWarning("the import entry is greyed");
        return seen;
    }

    // LibreOffice opens the file and saves it in the same format into out/, as a clerk's
    // spreadsheet does; a CSV is read as a Brazilian PC reads it (decimal comma). Returns the
    // saved file, or empty on failure (with the reason as a warning).
    QString throughSpreadsheet(const QString& file, const QString& saveAs) {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty()) {
            qWarning("soffice not found: scripts/test installs libreoffice-calc-nogui");
            return QString();
        }
        const QString out = path(QStringLiteral("out"));
        QDir().mkpath(out);
        QStringList args{QStringLiteral("-env:UserInstallation=") +
                             QUrl::fromLocalFile(path(QStringLiteral("perfil"))).toString(),
                         QStringLiteral("--headless"), QStringLiteral("--norestore")};
        if (file.endsWith(QLatin1String(".csv")))
            args << QStringLiteral("--infilter=CSV:59,34,76,1,,1046");
        args << QStringLiteral("--convert-to") << saveAs << QStringLiteral("--outdir") << out << file;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(soffice, args);
        if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning("soffice failed: %s", p.readAll().constData());
            return QString();
        }
        const QString saved =
            QDir(out).filePath(QFileInfo(file).completeBaseName() + u'.' + saveAs.section(u':', 0, 0));
        if (!QFile::exists(saved))
            qWarning("soffice wrote nothing: %s", p.readAll().constData());
        return saved;
    }
};

// The cell of the row whose description is this, under the title.
QString cell(const XlsxReader::Sheet& sheet, const QString& description, const QString& title) {
    const QStringList& titles = sheet.rows.value(0).fields;
    const qsizetype descricao = titles.indexOf(QStringLiteral("Descrição"));
    const qsizetype column = titles.indexOf(title);
    for (const DelimitedText::Record& r : sheet.rows)
        if (r.fields.value(descricao) == description)
            return r.fields.value(column);
    return QStringLiteral("(no row)");
}
} // namespace

class TestXlsx : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void exportedWorkbook();
    void typeChosenInTheDialog();
    void brazilianLocaleKeepsThePoint();
    void notAWorkbook_data();
    void notAWorkbook();
    void stateTableSavedBySpreadsheet();
    void roundTripThroughSpreadsheet_data();
    void roundTripThroughSpreadsheet();
};

void TestXlsx::exportedWorkbook() {
    Workbooks t;
    const QString dump = t.dump();
    const QString file = t.exportAs(QStringLiteral("lista.xlsx"));
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    QCOMPARE(QDir(t.dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("lista.xlsx")});
    const QByteArray bytes = t.readFile(file);

    // As a spreadsheet shows the cells.
    const XlsxReader::Sheet sheet = XlsxReader::firstSheet(bytes);
    QCOMPARE(sheet.error, QString());
    QCOMPARE(sheet.rows.size(), 7);
    QVERIFY2(sheet.rows[0].fields.join(u';').startsWith(QStringLiteral("Cod.Prod.;Descrição;NCM;AC;AL;AM")),
             qPrintable(sheet.rows[0].fields.join(u';')));
    const QString leite = QStringLiteral("Leite integral");
    QCOMPARE(cell(sheet, leite, QStringLiteral("Cod.Prod.")), QStringLiteral("7891000100103"));
    QCOMPARE(cell(sheet, leite, QStringLiteral("NCM")), QStringLiteral("04012010"));
    QCOMPARE(cell(sheet, leite, QStringLiteral("BA")), QStringLiteral("1.50"));     // ##0.00#
    QCOMPARE(cell(sheet, leite, QStringLiteral("MT")), QStringLiteral("0.123456")); // general
    QCOMPARE(cell(sheet, leite, QStringLiteral("AL")), QString());                  // not adhered
    QCOMPARE(cell(sheet, QStringLiteral("Café"), QStringLiteral("BA")), QStringLiteral("0.125"));
    QCOMPARE(cell(sheet, QStringLiteral("Café"), QStringLiteral("Cod.Prod.")),
             QStringLiteral("12345678901234568"));
    QCOMPARE(cell(sheet, QStringLiteral("Água; com gás"), QStringLiteral("NCM")),
             QStringLiteral("2201.10.00"));
    QCOMPARE(cell(sheet, QStringLiteral("Água; com gás"), QStringLiteral("SC")), QStringLiteral("1.75"));
    QCOMPARE(cell(sheet, QStringLiteral("=1+1 fórmula"), QStringLiteral("BA")), QStringLiteral("0.00"));

    // The cells' types as stored: the NCM a text, the 13-digit code a number, the code a double
    // cannot show in 15 digits a text; the percentages numbers in the grid's format.
    const QString xml =
        QString::fromUtf8(XlsxReader::part(bytes, QStringLiteral("xl/worksheets/sheet1.xml")));
    const QString styles = QString::fromUtf8(XlsxReader::part(bytes, QStringLiteral("xl/styles.xml")));
    auto cellXml = [&xml](const QString& text) {
        const QRegularExpression re(QStringLiteral("<c r=\"[A-Z]+[0-9]+\"[^>]*>(?:(?!</c>).)*") +
                                    QRegularExpression::escape(text) + QStringLiteral("(?:(?!</c>).)*</c>"));
        return re.match(xml).captured(0);
    };
    QVERIFY2(cellXml(QStringLiteral("<t>04012010</t>")).contains(QStringLiteral("t=\"inlineStr\"")) ||
                 cellXml(QStringLiteral(">04012010<")).contains(QStringLiteral("t=\"s\"")),
             qPrintable(cellXml(QStringLiteral("04012010"))));
    QVERIFY2(!cellXml(QStringLiteral("<v>7891000100103</v>")).isEmpty(), qPrintable(xml.left(2000)));
    QVERIFY(!cellXml(QStringLiteral("<v>7891000100103</v>")).contains(QStringLiteral(" t=")));
    QVERIFY(cellXml(QStringLiteral(">12345678901234568<")).contains(QStringLiteral(" t=")));
    QVERIFY2(styles.contains(QStringLiteral("formatCode=\"##0.00#\"")), qPrintable(styles));
    // The title row bold, kept in view, with the filter buttons; the columns as wide as the grid's.
    QVERIFY(styles.contains(QStringLiteral("<b/>")));
    QVERIFY2(xml.contains(QRegularExpression(QStringLiteral("<pane [^>]*ySplit=\"1\"[^>]*state=\"frozen\""))),
             qPrintable(xml.left(1500)));
    QVERIFY(xml.contains(QRegularExpression(QStringLiteral("<autoFilter ref=\"A1:[A-Z]+7\""))));
    const QRegularExpressionMatch widths =
        QRegularExpression(QStringLiteral("<col min=\"2\" max=\"2\" width=\"([0-9.]+)\"")).match(xml);
    QVERIFY2(widths.hasMatch(), qPrintable(xml.left(1500)));
    QCOMPARE(qRound(widths.captured(1).toDouble() * 7),
             t.g->columnWidth(t.g->logicalColumnOfField(QStringLiteral("descricao"))));

    // Read back for BA, the file changes nothing: every NCM as it is.
    const Workbooks::Seen seen = t.importForBa(file);
    QCOMPARE(seen.counts, QStringLiteral("0/0/4/1/0"));
    QVERIFY(!seen.canWrite);
    QCOMPARE(t.dump(), dump);
    QCOMPARE(t.fx.boxes.texts(), QStringList());
}

void TestXlsx::typeChosenInTheDialog() {
    // The real save dialog: choosing the workbook type renames the suggested file, and the export
    // writes what the name says.
#ifdef Q_OS_WIN
    QSKIP("Windows shows its own file dialog, which the test cannot answer");
#endif
    Workbooks t;
    Prompts::install(nullptr);
    QString named;
    QTimer::singleShot(0, t.w, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* types = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
        auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!types || !name)
            return;
        // As the user picks it: the key moves to the next type, the workbook's.
        QTest::keyClick(types, Qt::Key_Down);
        if (types->currentText() != QLatin1String("Pastas de trabalho do Excel (*.xlsx)"))
            qWarning("the type chosen is %s", qPrintable(types->currentText()));
        named = name->text();
        name->setText(t.path(named));
        static_cast<QDialog*>(dialog)->accept();
    });
    QVERIFY(t.trigger(QStringLiteral("descricao"), "actExportar"));
    Prompts::install(&t.prompts);
    QCOMPARE(named, QStringLiteral("fcp-ncm-uf.xlsx"));
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    QCOMPARE(XlsxReader::firstSheet(t.readFile(t.path(named))).rows.size(), 7);
}

void TestXlsx::brazilianLocaleKeepsThePoint() {
#ifdef Q_OS_WIN
    QSKIP("the Windows build writes numbers without the C library's locale");
#else
    // A Brazilian desktop's C locale writes 1.5 as "1,5" with printf: the workbook's numbers must
    // not follow it. The locale is made for the test from the machine's definitions.
    Workbooks t;
    const QString locales = t.path(QStringLiteral("locales"));
    QVERIFY(QDir().mkpath(locales));
    QProcess make;
    make.start(QStringLiteral("localedef"),
               {QStringLiteral("-i"), QStringLiteral("pt_BR"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                locales + QStringLiteral("/pt_BR.UTF-8")});
    QVERIFY(make.waitForFinished(60000));
    qputenv("LOCPATH", QFile::encodeName(locales));
    const char* before = setlocale(LC_NUMERIC, nullptr);
    const QByteArray previous = before ? QByteArray(before) : QByteArray("C");
    QVERIFY2(setlocale(LC_NUMERIC, "pt_BR.UTF-8"), "localedef made no pt_BR locale");
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const QString file = t.exportAs(QStringLiteral("lista.xlsx"));
    setlocale(LC_NUMERIC, previous.constData());
    qunsetenv("LOCPATH");
    QCOMPARE(QByteArray(probe), QByteArray("1,5")); // the locale was in force
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    const XlsxReader::Sheet sheet = XlsxReader::firstSheet(t.readFile(file));
    QCOMPARE(cell(sheet, QStringLiteral("Leite integral"), QStringLiteral("BA")), QStringLiteral("1.50"));
    QCOMPARE(cell(sheet, QStringLiteral("Leite integral"), QStringLiteral("MT")), QStringLiteral("0.123456"));
#endif
}

void TestXlsx::notAWorkbook_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty: the first half of an exported workbook
    QTest::addColumn<QString>("reason");
    QTest::newRow("a text file named .xlsx")
        << "tabela.xlsx" << QByteArray("NCM;FCP\n39269090;1\n") << "não é um arquivo zip";
    QTest::newRow("a zip with no workbook in it")
        << "vazio.xlsx" << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')
        << "não tem pasta de trabalho (xl/workbook.xml)";
    QTest::newRow("a workbook cut in half, named .csv") << "cortado.csv" << QByteArray() << "danificado";
}

void TestXlsx::notAWorkbook() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    Workbooks t;
    if (bytes.isEmpty()) {
        const QByteArray whole = t.readFile(t.exportAs(QStringLiteral("lista.xlsx")));
        bytes = whole.left(whole.size() / 2);
    }
    const QString dump = t.dump();
    t.prompts.fileAnswer = t.writeFile(name, bytes);
    QVERIFY(t.trigger(QStringLiteral("_BA"), "actImportar"));
    QVERIFY(!t.w->findChild<FcpImportPreview*>());
    QCOMPARE(t.fx.boxes.texts().size(), 1);
    const QString text = t.fx.boxes.texts().first();
    QVERIFY2(text.startsWith(
                 QStringLiteral("O arquivo %1 não é uma planilha do Excel (.xlsx) legível: ").arg(name)),
             qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QCOMPARE(t.dump(), dump);
}

void TestXlsx::stateTableSavedBySpreadsheet() {
#ifdef Q_OS_WIN
    QSKIP("LibreOffice runs on the Linux side only");
#else
    // A state's table by chapter, heading and subheading under a title, as published in CSV and
    // saved as a workbook by a spreadsheet: 22 and 0401 become numbers (0401 loses its zero),
    // the dotted ones stay texts, the percentages numbers ("1,25%" a percentage cell of 0,0125).
    Workbooks t;
    const QString csv = t.writeFile(QStringLiteral("tabela-ba.csv"),
                                    QByteArray("Tabela de FCP da Bahia\r\nNCM;Descrição;Alíquota FCP\r\n"
                                               "22;Bebidas;1\r\n22.03;Cervejas;2\r\n2203.00.10;Chope;0,5\r\n"
                                               "0401;Leite;1,5\r\n87;Veículos;1\r\n0901.21;Café;1,25%\r\n"));
    const QString xlsx = t.throughSpreadsheet(csv, QStringLiteral("xlsx"));
    QVERIFY(QFile::exists(xlsx));
    const Workbooks::Seen seen = t.importForBa(xlsx);
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    QCOMPARE(seen.counts, QStringLiteral("0/3/1/0/1"));
    QCOMPARE(seen.lines, QStringLiteral("3|22|1|2201.10.00 (1 NCM); 1 com linha própria|1\n"
                                        "4|2203|2|nenhum NCM (0 NCMs); 1 com linha própria|0\n"
                                        "5|22030010|0,5|22030010|1\n"
                                        "6|401|1,5|zero à esquerda restaurado: 0401; 04012010 (1 NCM)|2\n"
                                        "7|87|1|nenhum produto (ver Sem produto)|0\n"
                                        "8|090121|1,25|09012100 (1 NCM)|1"));
    QCOMPARE(seen.withoutProduct, QStringLiteral("7|87||1"));
    QCOMPARE(t.fx.db.scalar(QStringLiteral(
                 "SELECT GROUP_CONCAT(ncm, '=', fcp ORDER BY ncm SEPARATOR ';') FROM fcpuf WHERE uf = 'BA'")),
             QStringLiteral("04012010=1.5;09012100=1.25;2201.10.00=1;22030010=0.5"));
#endif
}

void TestXlsx::roundTripThroughSpreadsheet_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("saveAs");   // LibreOffice's --convert-to
    QTest::addColumn<QString>("zeroLost"); // what the spreadsheet made of 04012010
    QTest::newRow("CSV") << "lista.csv"
                         << "csv:Text - txt - csv (StarCalc):59,34,76"
                         << ";4012010;";
    QTest::newRow("XLSX") << "lista.xlsx"
                          << "xlsx"
                          << "";
}

void TestXlsx::roundTripThroughSpreadsheet() {
#ifdef Q_OS_WIN
    QSKIP("LibreOffice runs on the Linux side only");
#else
    QFETCH(QString, name);
    QFETCH(QString, saveAs);
    QFETCH(QString, zeroLost);
    Workbooks t;
    const QString dump = t.dump();
    const QString saved = t.throughSpreadsheet(t.exportAs(name), saveAs);
    QVERIFY(QFile::exists(saved));
    if (!zeroLost.isEmpty()) // the fault the import mends is there
        QVERIFY(t.readFile(saved).contains(zeroLost.toUtf8()));
    const Workbooks::Seen seen = t.importForBa(saved);
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    // Nothing new, nothing changed, nothing without product; the NCM with no BA value refused.
    QCOMPARE(seen.counts, QStringLiteral("0/0/4/1/0"));
    QVERIFY(seen.unchanged.contains(QStringLiteral("|04012010|1,5")));
    QVERIFY(seen.unchanged.contains(QStringLiteral("|2201.10.00|2")));
    QVERIFY(!seen.canWrite);
    QCOMPARE(t.dump(), dump);
#endif
}

int main(int argc, char** argv) {
    // The file dialog's settings go to a folder of the test's own, never the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    TestXlsx test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_xlsx.moc"
