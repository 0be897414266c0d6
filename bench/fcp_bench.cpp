// The benchmark: what the users of the main window wait for, measured with the program's own code
// (the data module, Filtra's statement and query, the grid model and DbGrid offscreen, the save)
// against a private MariaDB server, and set beside a yardstick measured in the same run.
//
//     fcp_bench --empty DB0 --small DB10000 --large DB100000 [--runs R] [--literal-runs R]
//               [--saves R] [--only save|memory|paint|bulk|listing|ncm|compare|start]
//               [--deployment DB:N:with|without[:uniform|retail|retail-fcpuf]]...
//
// --only runs one measurement alone, for a profiler (perf record, valgrind --tool=callgrind);
// "listing" runs the listing table alone on the deployments named by --deployment (a database,
// its number of products, whether produto has the (code, NCM) index, and the generator's shape of
// its data). "compare" prints the listing's, the start-up's and the saves' figures as tab-separated
// lines, for scripts/bench --wine to set beside the Windows build's; "start" only shows an empty
// window and ends at its first paint.
//
// The databases are loaded by scripts/bench (sql/schema.sql, then fcp_bench_gen). The server is
// found through FCP_TEST_HOST, FCP_TEST_PORT, FCP_TEST_USER and FCP_TEST_PASSWORD. Progress goes to
// standard error; standard output gets one Markdown table of medians, with min and max beside.
//
// No figure here is a pass or fail of the build: the table says which bars are met.
#include "data/UDM.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/widgets/DbGrid.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/Prompts.h"
#include "tests/support/ReferenceListing.h"
#include "ui/fcp/FcpBulkActions.h"
#include "ui/fcp/FcpBulkWrite.h"
#include "ui/fcp/FcpImportPreview.h"
#include "ui/fcp/FcpListing.h"
#include "ui/fcp/FcpListingLoader.h"
#include "ui/fcp/FcpNcmView.h"
#include "ui/fcp/FcpRules.h"
#include "ui/fcp/UFcpUPProd.h"

#include <mysql.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#if defined(Q_OS_WIN)
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>
#else
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <vector>

namespace {

// The save's statement, as the window sends it: the same text reuses the connection's prepared
// statement, so the bare round trip below is exactly the one the window makes.
const QString kSaveSql = fcpSaveSql();

void progress(const QString& text) {
    std::fprintf(stderr, "fcp_bench: %s\n", qPrintable(text));
    std::fflush(stderr);
}

[[noreturn]] void fail(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

// A message box would block the run: every box is printed and counts as a failure of the run.
class PrintingBoxes : public MessageBoxes {
public:
    void showError(const QString& caption, const QString& text) override {
        record(caption + QStringLiteral(": ") + text);
    }
    void showRefusal(const QString& text) override { record(QStringLiteral("ERRO: ") + text); }
    bool confirm(const QString& title, const QString& text) override {
        // "Aplicar" asks once before it writes: the run that measures it answers yes.
        if (acceptApply && title == QLatin1String("Aplicar percentual"))
            return true;
        record(title + QStringLiteral("? ") + text);
        return false;
    }
    bool acceptApply = false;
    bool ask(const QString& caption, const QString& text) override {
        record(caption + QStringLiteral("? ") + text);
        return false;
    }
    int shown = 0;

private:
    void record(const QString& text) {
        ++shown;
        progress(QStringLiteral("message box: ") + text);
    }
};

// The file dialogs answer with the benchmark's own files.
class FilePrompts : public Prompts {
public:
    QString openFileName(const QString&, const QString&) override { return file; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return file; }
    std::optional<QString> askText(const QString&, const QString&) override {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    }
    QString file;
    QString text; // the percentage "Aplicar" asks for
};

class Sample {
public:
    void add(double v) { m_values.push_back(v); }
    bool empty() const { return m_values.empty(); }
    double median() const {
        std::vector<double> v = m_values;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double min() const { return *std::min_element(m_values.begin(), m_values.end()); }
    double max() const { return *std::max_element(m_values.begin(), m_values.end()); }
    size_t size() const { return m_values.size(); }

private:
    std::vector<double> m_values;
};

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

QString number(double v) {
    if (v >= 100)
        return QString::number(v, 'f', 0);
    if (v >= 10)
        return QString::number(v, 'f', 1);
    if (v >= 1)
        return QString::number(v, 'f', 2);
    return QString::number(v, 'f', 3);
}

QString ms(const Sample& s) {
    return QStringLiteral("%1 ms (%2–%3)").arg(number(s.median()), number(s.min()), number(s.max()));
}

QString mib(double bytes) {
    return QStringLiteral("%1 MiB").arg(QString::number(bytes / 1048576.0, 'f', 1));
}

long residentBytes() {
#if defined(Q_OS_WIN)
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        fail(QStringLiteral("cannot read the process's memory counters"));
    return long(counters.WorkingSetSize);
#else
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read /proc/self/statm"));
    const QList<QByteArray> parts = f.readAll().simplified().split(' ');
    return parts.value(1).toLong() * sysconf(_SC_PAGESIZE);
#endif
}

ConnectionSettings serverSettings() {
    ConnectionSettings s;
    s.server = qEnvironmentVariable("FCP_TEST_HOST", QStringLiteral("127.0.0.1"));
    s.port = qEnvironmentVariableIntValue("FCP_TEST_PORT");
    s.user = qEnvironmentVariable("FCP_TEST_USER", QStringLiteral("root"));
    s.password = qEnvironmentVariable("FCP_TEST_PASSWORD");
    if (s.port == 0)
        fail(QStringLiteral("FCP_TEST_PORT is not set: run scripts/bench"));
    return s;
}

// The command-line client, with the account in an option file (never on the command line).
class Client {
public:
    explicit Client(const QTemporaryDir& dir) : m_cnf(dir.filePath(QStringLiteral("client.cnf"))) {
        const ConnectionSettings s = serverSettings();
        QFile f(m_cnf);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("cannot write ") + m_cnf);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        f.write(QStringLiteral("[client]\nhost=%1\nport=%2\nuser=%3\npassword=%4\nprotocol=TCP\n")
                    .arg(s.server)
                    .arg(s.port)
                    .arg(s.user, s.password)
                    .toUtf8());
    }

    // Runs the statement with --batch; returns the wall time of the whole client process. With
    // bytes, the output is counted instead of going to /dev/null.
    double run(const QString& database, const QString& sql, qint64* bytes = nullptr) const {
        QProcess p;
        const QStringList args{QStringLiteral("--defaults-file=") + m_cnf, QStringLiteral("--batch"),
                               QStringLiteral("--default-character-set=utf8mb4"),
                               QStringLiteral("--database=") + database, QStringLiteral("--execute=") + sql};
        if (!bytes)
            p.setStandardOutputFile(QProcess::nullDevice());
        qint64 count = 0;
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("mariadb"), args);
        if (!p.waitForStarted(30000))
            fail(QStringLiteral("the mariadb client did not start"));
        if (bytes) {
            while (p.state() != QProcess::NotRunning) {
                p.waitForReadyRead(1000);
                count += p.readAllStandardOutput().size();
            }
        }
        p.waitForFinished(-1);
        const double elapsed = msSince(t);
        if (bytes) {
            count += p.readAllStandardOutput().size();
            *bytes = count;
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            fail(QStringLiteral("mariadb client failed: ") +
                 QString::fromLocal8Bit(p.readAllStandardError()));
        return elapsed;
    }

private:
    QString m_cnf;
};

// A plain Connector/C session for the server times: the text protocol, rows read and dropped,
// so that what is measured is the server's work and the transfer, the same for both statements.
class RawSession {
public:
    explicit RawSession(const QString& database) {
        const ConnectionSettings s = serverSettings();
        m_mysql = mysql_init(nullptr);
        unsigned int protocol = MYSQL_PROTOCOL_TCP;
        mysql_optionsv(m_mysql, MYSQL_OPT_PROTOCOL, &protocol);
        mysql_optionsv(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (!mysql_real_connect(m_mysql, s.server.toUtf8().constData(), s.user.toUtf8().constData(),
                                s.password.toUtf8().constData(), database.toUtf8().constData(),
                                unsigned(s.port), nullptr, 0))
            fail(QStringLiteral("connect: ") + QString::fromUtf8(mysql_error(m_mysql)));
    }
    ~RawSession() { mysql_close(m_mysql); }

    void exec(const QString& sql) {
        const QByteArray text = sql.toUtf8();
        if (mysql_real_query(m_mysql, text.constData(), text.size()) != 0)
            fail(QStringLiteral("query: ") + QString::fromUtf8(mysql_error(m_mysql)));
    }
    // The rows the last statement changed.
    qint64 affected() { return qint64(mysql_affected_rows(m_mysql)); }

    double run(const QString& sql, qint64* rows) {
        const QByteArray text = sql.toUtf8();
        QElapsedTimer t;
        t.start();
        if (mysql_real_query(m_mysql, text.constData(), text.size()) != 0)
            fail(QStringLiteral("query: ") + QString::fromUtf8(mysql_error(m_mysql)));
        MYSQL_RES* result = mysql_use_result(m_mysql);
        if (!result)
            fail(QStringLiteral("result: ") + QString::fromUtf8(mysql_error(m_mysql)));
        qint64 n = 0;
        while (mysql_fetch_row(result))
            ++n;
        const bool broken = mysql_errno(m_mysql) != 0;
        mysql_free_result(result);
        if (broken)
            fail(QStringLiteral("fetch: ") + QString::fromUtf8(mysql_error(m_mysql)));
        *rows = n;
        return msSince(t);
    }

private:
    MYSQL* m_mysql = nullptr;
};

struct Row {
    QString figure;
    QString n;
    QString ours;
    QString yardstick;
    QString ratio;
    QString bar;
    bool met;
};

// One deployment of the listing's table: a database, its products, and whether produto has the
// (code, NCM) index or single-column indexes only.
struct Deployment {
    QString database;
    long products = 0;
    bool codeNcmIndex = true;
    QString shape = QStringLiteral("uniform"); // fcp_bench_gen's
    bool uniform() const { return shape == QLatin1String("uniform"); }
    bool bigFcpuf() const { return shape == QLatin1String("retail-fcpuf"); }
    QString label() const {
        QString text =
            QLocale(QLocale::Portuguese, QLocale::Brazil).toString(qlonglong(products)).replace(u'.', u' ');
        if (shape == QLatin1String("retail"))
            text += QStringLiteral(", retail");
        else if (bigFcpuf())
            text += QStringLiteral(", retail, 1 000 000 fcpuf rows");
        return text + (codeNcmIndex ? QStringLiteral(", (code, NCM) index")
                                    : QStringLiteral(", single-column indexes"));
    }
};

// Every field of every row, sorted: the listing's rows as a whole, to set beside the server's.
QStringList allRows(const Query& query) {
    QStringList rows;
    rows.reserve(query.recordCount());
    for (int r = 0; r < query.recordCount(); ++r) {
        QStringList values;
        for (const Field* f : query.fields()) {
            const QVariant v = query.valueAt(r, f->index());
            values.append(v.isNull() ? QStringLiteral("NULL") : v.toString());
        }
        rows.append(values.join(u'|'));
    }
    rows.sort();
    return rows;
}

// The plain reads of what the listing needs, the yardstick of every listing figure.
const QString kPlainProducts = QStringLiteral("SELECT codigoproduto, descricao, ncm FROM produto");
const QString kPlainFcpuf = QStringLiteral("SELECT uf, ncm, fcp FROM fcpuf");
const QString kGroupedProducts = QStringLiteral(
    "SELECT codigoproduto, MIN(descricao) AS descricao, ncm FROM produto"
    " WHERE codigoproduto IS NOT NULL AND codigoproduto <> '' AND ncm <> '' GROUP BY codigoproduto, ncm");
const QString kAdheredValues = QStringLiteral("SELECT UF.Sigla, fcpuf.ncm, fcpuf.fcp FROM UF JOIN fcpuf ON "
                                              "UF.Sigla = fcpuf.uf WHERE UF.UF_Aderiu_FCP = BINARY 'S'");

class Bench {
public:
    Bench(const QString& empty, const QString& small, const QString& large, int runs, int literalRuns,
          int saves, QList<Deployment> deployments)
        : m_empty(empty), m_small(small), m_large(large), m_runs(runs), m_literalRuns(literalRuns),
          m_saves(saves), m_client(m_dir), m_deployments(std::move(deployments)) {}

    // Work by NCM on each deployment alone: "--only ncm".
    void runNcm() {
        openWindow(m_empty);
        for (const Deployment& d : m_deployments) {
            useDatabase(d.database);
            measureNcmWorkAt(d.label());
        }
        closeWindow();
        printListingTable();
    }

    // The listing on each deployment alone: "--only listing".
    void runListing() {
        openWindow(m_empty);
        measureDeployments();
        closeWindow();
        printListingTable();
    }

    // One measurement alone at the large size, for a profiler: "perf record fcp_bench ... --only save
    // --saves 5000", "--only memory" or "--only paint".
    void runOnly(const QString& which) {
        openWindow(which == QLatin1String("memory") ? m_empty : m_large);
        if (which == QLatin1String("memory"))
            measureMemory();
        else if (which == QLatin1String("bulk")) {
            filtra();
            measureBulk();
        } else if (which == QLatin1String("history")) {
            measureHistory();
        } else if (which == QLatin1String("paint")) {
            measurePaint({{m_window.get(), &m_large100}});
            std::printf("repaint %s, Ctrl+End %s, Ctrl+Home %s\n", qPrintable(ms(m_large100.paint)),
                        qPrintable(ms(m_large100.down)), qPrintable(ms(m_large100.up)));
        } else {
            // The first save after each Filtra, as in the full run: the client's read of the
            // listing comes between them there too.
            const QString sql = fcpListingSql(true);
            Sample firstSave, firstBare;
            for (int i = 0; i < m_runs; ++i) {
                filtra();
                m_client.run(m_large, sql);
                firstSave.add(leaveEditedCell(i % 2 ? '2' : '1'));
                firstBare.add(firstBareSave(m_large));
            }
            measureSave(firstSave, firstBare);
        }
        closeWindow();
        for (const Row& r : m_rows)
            std::printf("%s: %s vs %s (%s)\n", qPrintable(r.figure), qPrintable(r.ours),
                        qPrintable(r.yardstick), qPrintable(r.ratio));
    }

    // The figures that scripts/bench --wine sets beside the same program's built for Windows and run
    // under Wine, against the same server and data: "--only compare". One line a figure, tab-separated
    // (figure, deployment, median, min, max in ms), for the script to join. Nothing here needs the
    // mariadb command-line client, which a Windows run does not have.
    void runCompare() {
        openWindow(m_empty);
        auto line = [](const QString& figure, const QString& where, const Sample& m) {
            // UTF-8 on both builds (qPrintable would give Windows' ANSI code page), for the join.
            std::printf("%s\t%s\t%.3f\t%.3f\t%.3f\n", figure.toUtf8().constData(), where.toUtf8().constData(),
                        m.median(), m.min(), m.max());
            std::fflush(stdout);
        };
        {
            Sample empty;
            useDatabase(m_empty);
            measureStart();
            for (int i = 0; i < m_runs; ++i)
                empty.add(measureStart().painted);
            line(QStringLiteral("window made to rows painted, empty deployment"), QStringLiteral("0"), empty);
        }
        for (const Deployment& d : m_deployments) {
            const QString label = d.label();
            progress(QStringLiteral("the listing on %1").arg(label));
            useDatabase(d.database);
            const int runs = d.products >= 1000000 ? std::max(1, m_runs / 2) : m_runs;
            RawSession one(d.database);
            auto plainRead = [&] {
                qint64 n = 0;
                return one.run(kPlainProducts, &n) + one.run(kPlainFcpuf, &n);
            };
            plainRead();
            filtra();
            const int listed = m_window->myqryFCP->recordCount();
            Sample plain, listing, painted;
            for (int i = 0; i < runs; ++i) {
                plain.add(plainRead());
                listing.add(filtra());
            }
            measureStart();
            for (int i = 0; i < runs; ++i) {
                const Start s = measureStart();
                if (s.rows != listed)
                    fail(QStringLiteral("the new window lists %1 rows, Filtra %2").arg(s.rows).arg(listed));
                painted.add(s.painted);
            }
            line(QStringLiteral("floor: plain read of produto and fcpuf (Connector/C)"), label, plain);
            line(QStringLiteral("`Filtra` without a filter, end to end (%1 rows)").arg(listed), label,
                 listing);
            line(QStringLiteral("window made to rows painted (as at launch)"), label, painted);
            {
                // The loader alone, into a query of the listing's fields with no grid over it: what
                // of Filtra is the reads and the grouping, and what the model and the window.
                Sample alone;
                FcpListingLoader loader(Dm->MyConnection1, false);
                for (int i = 0; i < runs; ++i) {
                    auto q = listingQuery();
                    QElapsedTimer t;
                    t.start();
                    loader.open(*q);
                    alone.add(msSince(t));
                    if (q->recordCount() != listed)
                        fail(QStringLiteral("the loader alone lists %1 rows, Filtra %2")
                                 .arg(q->recordCount())
                                 .arg(listed));
                }
                line(QStringLiteral("the listing's loader alone, into a query with no grid"), label, alone);
            }
        }
        {
            // No server: the heap and hash work of a listing's size (100 000 short strings into a
            // hash map, looked up again, freed), the C++ runtime's and the heap's own speed.
            Sample heap;
            for (int i = 0; i < m_runs; ++i) {
                QElapsedTimer t;
                t.start();
                std::unordered_map<std::string, int> map;
                for (int k = 0; k < 100000; ++k)
                    map.emplace("NCM-" + std::to_string(k * 7919) + "-product description", k);
                long long sum = 0;
                for (int k = 0; k < 100000; ++k)
                    sum += map.at("NCM-" + std::to_string(k * 7919) + "-product description");
                if (sum != 4999950000LL)
                    fail(QStringLiteral("the hash map lost a value"));
                map.clear();
                heap.add(msSince(t));
            }
            line(QStringLiteral("no server: 100 000 strings into a hash map, looked up, freed"),
                 QStringLiteral("—"), heap);
        }
        progress(QStringLiteral("leaving an edited cell at 100 000 products"));
        useDatabase(m_large);
        filtra();
        Sample firstSave;
        for (int i = 0; i < m_runs; ++i) {
            filtra();
            firstSave.add(leaveEditedCell(i % 2 ? '2' : '1'));
        }
        const Saves saves = timeSaves();
        const Sample &leave = saves.leave, &check = saves.check, &bare = saves.bare;
        const QString at = QStringLiteral("100 000");
        line(QStringLiteral("save: check and save (`dbgrdCFPColExit`)"), at, check);
        line(QStringLiteral("save: the whole Enter key"), at, leave);
        line(QStringLiteral("save: the first Enter after each `Filtra`"), at, firstSave);
        line(QStringLiteral("save: one bare round trip of the same prepared statement"), at, bare);
        closeWindow();
    }

    // The large deployment with the history loaded: run() then measures the history's cost too.
    void setHistoryDatabase(const QString& database) { m_history = database; }

    void run() {
        openWindow(m_empty);

        // Memory first, while the heap holds nothing but an empty window.
        measureMemory();

        measureAt(m_large, QStringLiteral("100 000"), m_large100);
        measureBulk();
        if (!m_history.isEmpty())
            measureHistory();
        measureAt(m_small, QStringLiteral("10 000"), m_small10);

        progress(QStringLiteral("painting at 100 000 and 10 000 products"));
        useDatabase(m_large);
        filtra();
        useDatabase(m_small);
        auto second = std::make_unique<TfrmFCP_NCM_UF>(); // lists the 10 000 as it is created
        second->show();
        if (!QTest::qWaitForWindowExposed(second.get()))
            fail(QStringLiteral("the second window was never exposed"));
        checkBoxes();
        measurePaint({{m_window.get(), &m_large100}, {second.get(), &m_small10}});
        second.reset();

        measureDeployments();

        closeWindow();
        printTable();
        printListingTable();
    }

private:
    struct AtSize {
        Sample filtra, client, paint, down, up, server, literal;
        qint64 rows = 0;
    };

    // The data module on this database and the main window over it, shown.
    void openWindow(const QString& database) {
        MessageBoxes::install(&m_boxes);
        openDataModule(database);
        m_window = std::make_unique<TfrmFCP_NCM_UF>();
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            fail(QStringLiteral("the main window was never exposed"));
        checkBoxes();
    }

    void closeWindow() {
        m_window.reset();
        delete Dm;
        Dm = nullptr;
        MessageBoxes::install(nullptr);
    }

    void openDataModule(const QString& database) {
        const QString path = m_dir.filePath(QStringLiteral("Admin.ini"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("cannot write ") + path);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const ConnectionSettings s = serverSettings();
        f.write(QStringLiteral("[LOCAL]\nSERVIDOR=%1\nPORTA=%2\nBANCO=%3\nUSUARIO=%4\nSENHA=%5\n")
                    .arg(s.server)
                    .arg(s.port)
                    .arg(database, s.user, s.password)
                    .toUtf8());
        f.close();
        Dm = new TDm(nullptr, path);
        Dm->DataModuleCreate();
    }

    // The window keeps its query on Dm's connection: pointing that connection at another database
    // moves the window there without building a new one.
    void useDatabase(const QString& database) {
        ConnectionSettings s = Dm->MyConnection1->settings();
        s.database = database;
        Dm->MyConnection1->close();
        Dm->MyConnection1->setSettings(s);
        Dm->MyConnection1->open();
    }

    void checkBoxes() {
        if (m_boxes.shown)
            fail(QStringLiteral("a message box was shown (see above)"));
    }

    DbGrid* grid() const { return m_window->dbgrdCFP; }

    // What the event loop does between two keys of a user: closed editors go, pending paints run.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    double filtra(const QString& filter = QString()) {
        m_window->edtFiltro->setText(filter);
        QElapsedTimer t;
        t.start();
        m_window->Filtra(); // the model has reset by the time it returns
        const double elapsed = msSince(t);
        checkBoxes();
        return elapsed;
    }

    void measureMemory() {
        progress(QStringLiteral("memory of one Filtra at 100 000 products"));
        filtra();
        grid()->repaint();
        const long before = residentBytes();
        useDatabase(m_large);
        std::vector<long> after;
        for (int i = 0; i < 3; ++i) {
            filtra();
            grid()->repaint();
            after.push_back(residentBytes());
            progress(QStringLiteral("  Filtra %1: %2 resident, %3 rows")
                         .arg(i + 1)
                         .arg(mib(double(after.back())))
                         .arg(m_window->myqryFCP->recordCount()));
        }
        qint64 tsv = 0;
        m_client.run(m_large, fcpListingSql(true), &tsv);
        const double added = double(after[0] - before);
        m_rows.append(
            {QStringLiteral("resident memory added by one `Filtra` vs the result as tab-separated text"),
             QStringLiteral("100 000"), mib(added), mib(double(tsv)), ratio(added / double(tsv)),
             QStringLiteral("≤ 2 ×"), added <= 2 * double(tsv)});
        double worst = 0;
        for (size_t i = 1; i < after.size(); ++i)
            worst = std::max(worst, std::abs(double(after[i] - after[0])));
        m_rows.append({QStringLiteral(
                           "resident memory after the 2nd and 3rd `Filtra` vs after the 1st (whole process)"),
                       QStringLiteral("100 000"),
                       QStringLiteral("%1, %2").arg(mib(double(after[1])), mib(double(after[2]))),
                       mib(double(after[0])),
                       QStringLiteral("%1 % of the process, %2 % of what one Filtra adds")
                           .arg(QString::number(100 * worst / double(after[0]), 'f', 1),
                                QString::number(100 * worst / added, 'f', 1)),
                       QStringLiteral("within 5 %"), worst <= 0.05 * added});
    }

    void measureAt(const QString& database, const QString& label, AtSize& at) {
        useDatabase(database);
        const QString sql = fcpListingSql(true);

        progress(QStringLiteral("Filtra and the client at %1 products").arg(label));
        filtra(); // warm the server's buffers and the client's caches alike
        m_client.run(database, sql);
        Sample firstSave;
        for (int i = 0; i < m_runs; ++i) {
            at.filtra.add(filtra());
            at.client.add(m_client.run(database, sql));
            if (&at == &m_large100)
                firstSave.add(leaveEditedCell(i % 2 ? '2' : '1'));
        }
        at.rows = m_window->myqryFCP->recordCount();

        progress(QStringLiteral("server time of both statements at %1 products").arg(label));
        {
            RawSession session(database);
            const QString literal = referenceListingSql(true);
            qint64 rows = 0, literalRows = 0;
            session.run(sql, &rows);
            for (int i = 0; i < m_runs; ++i)
                at.server.add(session.run(sql, &rows));
            for (int i = 0; i < m_literalRuns; ++i) {
                at.literal.add(session.run(literal, &literalRows));
                progress(QStringLiteral("  literal statement: %1 ms").arg(number(at.literal.max())));
            }
            if (rows != literalRows || rows != at.rows)
                fail(QStringLiteral("the statements disagree: %1 rows, the literal one %2, the query %3")
                         .arg(rows)
                         .arg(literalRows)
                         .arg(at.rows));
        }

        if (&at == &m_large100) {
            progress(QStringLiteral("leaving an edited cell at %1 products").arg(label));
            Sample firstBare;
            for (int i = 0; i < m_runs; ++i)
                firstBare.add(firstBareSave(database));
            measureSave(firstSave, firstBare);
            progress(QStringLiteral("a filter by one NCM at %1 products").arg(label));
            measureNarrow();
        }
    }

    // Paints and jumps in each window in turn, so that a slower spell of a shared machine falls
    // on both sizes alike and their ratio holds.
    void measurePaint(const std::vector<std::pair<TfrmFCP_NCM_UF*, AtSize*>>& windows) {
        for (const auto& [w, at] : windows) {
            w->SemDigitacao = true;
            if (!w->dbgrdCFP->requestMove(0, 0))
                fail(QStringLiteral("cannot move to the first cell"));
            for (int i = 0; i < 10; ++i)
                w->dbgrdCFP->repaint();
        }
        const int runs = 30;
        for (int i = 0; i < runs; ++i)
            for (const auto& [w, at] : windows) {
                settle();
                QElapsedTimer t;
                t.start();
                w->dbgrdCFP->repaint();
                at->paint.add(msSince(t));
            }
        for (int i = 0; i < runs + 2; ++i)
            for (const auto& [w, at] : windows) {
                DbGrid* g = w->dbgrdCFP;
                const int last = g->model()->rowCount() - 1;
                settle();
                QElapsedTimer t;
                t.start();
                QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
                g->repaint();
                const double down = msSince(t);
                if (g->currentRow() != last)
                    fail(QStringLiteral("Ctrl+End did not reach the last row"));
                settle();
                t.start();
                QTest::keyClick(g, Qt::Key_Home, Qt::ControlModifier);
                g->repaint();
                const double up = msSince(t);
                if (g->currentRow() != 0)
                    fail(QStringLiteral("Ctrl+Home did not reach the first row"));
                if (i >= 2) { // the first jumps lay out the far end of the header
                    at->down.add(down);
                    at->up.add(up);
                }
            }
        checkBoxes();
    }

    // The first adhered UF column of row 0.
    int adheredColumn() const {
        for (int c = 3; c < 30; ++c)
            if (m_window->ufAdhered(SiglasUF[c], 0))
                return c;
        fail(QStringLiteral("no UF has adhered"));
    }

    // Goes back to the adhered cell of the first row and types a digit there, as a user does,
    // then lets the event loop run: the editor is open and the row is being edited.
    void typeIntoAdheredCell(char digit) {
        DbGrid* g = grid();
        const int column = adheredColumn();
        settle();
        m_window->SemDigitacao = true; // back to the cell without saving the one the last Enter reached
        if (!g->requestMove(0, g->horizontalHeader()->visualIndex(column)))
            fail(QStringLiteral("cannot move to the adhered cell"));
        QTest::keyClick(g, digit);
        settle();
        QLineEdit* editor = g->editor();
        if (!editor || editor->text() != QLatin1Char(digit) || m_window->SemDigitacao)
            fail(QStringLiteral("typing did not open the cell editor"));
    }

    // Times the Enter after a typed digit: the text stored, the check and save, the editor
    // closed and the move to the next column. pauseMs: a user's pause between the digit and Enter.
    double leaveEditedCell(char digit, int pauseMs = 0) {
        typeIntoAdheredCell(digit);
        if (pauseMs > 0)
            QThread::msleep(pauseMs);
        DbGrid* g = grid();
        const int column = g->currentLogicalColumn();
        QElapsedTimer t;
        t.start();
        QTest::keyClick(g->editor(), Qt::Key_Return);
        const double elapsed = msSince(t);
        checkBoxes();
        if (g->currentLogicalColumn() == column)
            fail(QStringLiteral("Enter did not leave the cell"));
        return elapsed;
    }

    // Times the same Enter with nothing typed: the editor opened with F2 on the adhered cell, then
    // Enter. Nothing is checked or saved, so this is the grid's own part of an Enter: the editor
    // closed (the focus back to the grid), the move to the next column.
    double leaveUntouchedCell(int pauseMs = 0) {
        DbGrid* g = grid();
        const int column = adheredColumn();
        settle();
        m_window->SemDigitacao = true;
        if (!g->requestMove(0, g->horizontalHeader()->visualIndex(column)))
            fail(QStringLiteral("cannot move to the adhered cell"));
        QTest::keyClick(g, Qt::Key_F2);
        settle();
        if (pauseMs > 0)
            QThread::msleep(pauseMs);
        QLineEdit* editor = g->editor();
        if (!editor || editor->isModified() || !m_window->SemDigitacao)
            fail(QStringLiteral("F2 did not open the cell editor untouched"));
        QElapsedTimer t;
        t.start();
        QTest::keyClick(editor, Qt::Key_Return);
        const double elapsed = msSince(t);
        checkBoxes();
        if (g->currentLogicalColumn() == column || g->isEditorOpen())
            fail(QStringLiteral("Enter did not leave the cell"));
        return elapsed;
    }

    // Times the check and save alone: the window's column-exit handler on the typed cell.
    double checkAndSave(char digit) {
        typeIntoAdheredCell(digit);
        grid()->storeEditorText();
        QElapsedTimer t;
        t.start();
        m_window->dbgrdCFPColExit();
        const double elapsed = msSince(t);
        checkBoxes();
        grid()->closeEditor();
        return elapsed;
    }

    // Times one bare round trip of the save's statement, in the same state as the two above (a
    // digit typed, the event loop just run), so that caches and the server's thread are alike.
    double bareSave(const QString& uf, const QString& ncm, int pauseMs = 0) {
        typeIntoAdheredCell('2');
        if (pauseMs > 0)
            QThread::msleep(pauseMs);
        QElapsedTimer t;
        t.start();
        Dm->MyConnection1->execute(kSaveSql, {uf, ncm, 2.0});
        const double elapsed = msSince(t);
        grid()->closeEditor();
        return elapsed;
    }

    // A bare round trip of the save's statement in the state the first save after a Filtra meets
    // (Filtra, then the client's read of the listing, then a digit typed): the server's own part of
    // that save. The window's Enter writes 1 first, so that the bare write changes the value.
    double firstBareSave(const QString& database) {
        leaveEditedCell('1');
        filtra();
        m_client.run(database, fcpListingSql(true));
        const int column = adheredColumn();
        m_window->myqryFCP->setRecNo(0);
        return bareSave(SiglasUF[column], m_window->myqryFCPncm->asString());
    }

    struct Saves {
        Sample leave, check, bare, untouched, leavePaused, barePaused, untouchedPaused;
    };

    // The whole Enter and the bare round trip after a user's pause of 300 ms between the digit and
    // Enter, with no Filtra and no other read: what the wait alone does to the next round trip.
    void timeSavesAfterPause(const QString& uf, const QString& ncm, Saves& saves) {
        for (int i = 0; i < 11; ++i) {
            saves.leavePaused.add(leaveEditedCell('1', 300));
            saves.barePaused.add(bareSave(uf, ncm, 300));
            saves.untouchedPaused.add(leaveUntouchedCell(300));
        }
    }

    void measureSave(const Sample& firstSave, const Sample& firstBare) {
        const Saves saves = timeSaves();
        appendSaveRows(saves, firstSave, firstBare);
    }

    Saves timeSaves() {
        const int column = adheredColumn();
        const QString uf = SiglasUF[column];
        m_window->myqryFCP->setRecNo(0);
        const QString ncm = m_window->myqryFCPncm->asString();
        Saves saves;
        Sample &leave = saves.leave, &check = saves.check, &bare = saves.bare;
        timeSavesAfterPause(uf, ncm, saves);
        // Each write changes the stored value, the window's to 1 and the bare one back to 2: an
        // update that writes the value already there is cheaper for the server, and would flatter
        // whichever side wrote second.
        for (int i = 0; i < 4; ++i) { // warm: the first save after a Filtra indexes the rows by NCM
            leaveEditedCell('1');
            bareSave(uf, ncm);
        }
        for (int i = 0; i < m_saves; ++i) {
            leave.add(leaveEditedCell('1'));
            bare.add(bareSave(uf, ncm));
            check.add(checkAndSave('1'));
            bare.add(bareSave(uf, ncm));
            saves.untouched.add(leaveUntouchedCell());
        }
        // The last write must be the window's, and it must have reached the table.
        leaveEditedCell('1');
        const double last = 1;
        Query q(Dm->MyConnection1);
        q.setSql(QStringLiteral("SELECT fcp FROM fcpuf WHERE uf = :uf AND ncm = :ncm"));
        q.addField(QStringLiteral("fcp"), FieldType::Float);
        q.setParam(QStringLiteral("uf"), uf);
        q.setParam(QStringLiteral("ncm"), ncm);
        q.open();
        if (q.isEmpty() || q.fields().first()->asFloat() != last)
            fail(QStringLiteral("the typed value did not reach fcpuf"));
        q.close();
        return saves;
    }

    void appendSaveRows(const Saves& saves, const Sample& firstSave, const Sample& firstBare) {
        const Sample &leave = saves.leave, &check = saves.check, &bare = saves.bare;

        m_rows.append({QStringLiteral("leaving an edited cell: the check and save (`dbgrdCFPColExit`) vs one "
                                      "bare round trip of the same prepared insert-or-update"),
                       QStringLiteral("100 000"), ms(check), ms(bare), ratio(check.median() / bare.median()),
                       QStringLiteral("≤ 1.2 ×"), check.median() <= 1.2 * bare.median()});
        m_rows.append({QStringLiteral("the same with the whole Enter key around it (store the text, check "
                                      "and save, close the editor, move to the next column)"),
                       QStringLiteral("100 000"), ms(leave), ms(bare), ratio(leave.median() / bare.median()),
                       QStringLiteral("≤ 1.2 ×"), leave.median() <= 1.2 * bare.median()});
        if (!firstSave.empty())
            m_rows.append({QStringLiteral("the same, first save after each `Filtra`"),
                           QStringLiteral("100 000"), ms(firstSave), ms(bare),
                           ratio(firstSave.median() / bare.median()), QStringLiteral("≤ 1.2 ×"),
                           firstSave.median() <= 1.2 * bare.median()});
        if (!saves.untouched.empty())
            m_rows.append(
                {QStringLiteral("the grid's own part of the Enter: the same Enter with nothing typed "
                                "(F2, Enter: no check, no save; yardstick: the bare round trip above)"),
                 QStringLiteral("100 000"), ms(saves.untouched), ms(bare),
                 ratio(saves.untouched.median() / bare.median()), QStringLiteral("—"), true});
        // Why the row of the first save misses: the server's part. The same bare round trip, first after each
        // Filtra, or after the program sat idle, with nothing of the window in it.
        if (!firstBare.empty()) {
            m_rows.append(
                {QStringLiteral("the server's part of it: the bare round trip alone, first after each "
                                "`Filtra` (yardstick: the bare round trip above)"),
                 QStringLiteral("100 000"), ms(firstBare), ms(bare),
                 ratio(firstBare.median() / bare.median()), QStringLiteral("—"), true});
            if (!firstSave.empty())
                m_rows.append(
                    {QStringLiteral("the first save after each `Filtra` vs that first bare round trip "
                                    "(the same state)"),
                     QStringLiteral("100 000"), ms(firstSave), ms(firstBare),
                     ratio(firstSave.median() / firstBare.median()), QStringLiteral("—"), true});
        }
        // The round trip as a user meets it: after a pause between the digit and Enter.
        if (!saves.barePaused.empty()) {
            m_rows.append(
                {QStringLiteral("the bare round trip after a pause of 300 ms between the digit and the "
                                "statement, no `Filtra` (yardstick: the bare round trip above)"),
                 QStringLiteral("100 000"), ms(saves.barePaused), ms(bare),
                 ratio(saves.barePaused.median() / bare.median()), QStringLiteral("—"), true});
            m_rows.append(
                {QStringLiteral("the whole Enter after the same pause vs that bare round trip (the same "
                                "state)"),
                 QStringLiteral("100 000"), ms(saves.leavePaused), ms(saves.barePaused),
                 ratio(saves.leavePaused.median() / saves.barePaused.median()), QStringLiteral("—"), true});
            m_rows.append(
                {QStringLiteral("the grid's own part after the same pause (F2, a pause, Enter: no save) vs "
                                "that bare round trip"),
                 QStringLiteral("100 000"), ms(saves.untouchedPaused), ms(saves.barePaused),
                 ratio(saves.untouchedPaused.median() / saves.barePaused.median()), QStringLiteral("—"),
                 true});
        }
    }

    void measureNarrow() {
        m_window->myqryFCP->setRecNo(0);
        const QString ncm = m_window->myqryFCPncm->asString();
        Sample narrow, literal;
        filtra(ncm);
        for (int i = 0; i < 11; ++i)
            narrow.add(filtra(ncm));
        const int rows = m_window->myqryFCP->recordCount();
        if (rows < 1)
            fail(QStringLiteral("the filter by NCM found nothing"));
        // The literal statement through the same query, for scale.
        Query q(Dm->MyConnection1);
        for (Field* f : m_window->myqryFCP->fields())
            q.addField(f->fieldName(), f->type(), f->size());
        q.setSql(referenceListingSql(false));
        q.setParam(QStringLiteral("codigo"), ncm);
        q.open();
        for (int i = 0; i < 11; ++i) {
            QElapsedTimer t;
            t.start();
            q.open();
            literal.add(msSince(t));
        }
        if (q.recordCount() != rows)
            fail(QStringLiteral("the filter by NCM: %1 rows, the literal statement %2")
                     .arg(rows)
                     .arg(q.recordCount()));
        q.close();
        m_rows.append(
            {QStringLiteral(
                 "`Filtra` by one NCM, end to end (literal statement through the same query beside it)"),
             QStringLiteral("100 000"), ms(narrow), ms(literal), ratio(narrow.median() / literal.median()),
             QStringLiteral("≤ 50 ms"), narrow.median() <= 50});
        filtra();
    }

    // The export of the whole listing and the import of a state's table of 10 000 lines, each
    // end to end through the context menu's actions (file dialogs answered, the preview accepted
    // as it shows).
    void measureBulk() {
        FcpBulkActions* bulk = m_window->findChild<FcpBulkActions*>();
        FilePrompts prompts;
        Prompts::install(&prompts);
        const int rows = m_window->myqryFCP->recordCount();
        const QString label = QStringLiteral("100 000");

        progress(QStringLiteral("exporting %1 rows").arg(rows));
        prompts.file = m_dir.filePath(QStringLiteral("lista.csv"));
        Sample exportList, client;
        bulk->exportList();
        for (int i = 0; i < m_runs; ++i) {
            QFile::remove(prompts.file);
            QElapsedTimer t;
            t.start();
            bulk->exportList();
            exportList.add(msSince(t));
            client.add(m_client.run(m_large, fcpListingSql(true)));
        }
        checkBoxes();
        const qint64 size = QFileInfo(prompts.file).size();
        if (size < rows * 30)
            fail(QStringLiteral("the export wrote %1 bytes for %2 rows").arg(size).arg(rows));
        m_rows.append(
            {QStringLiteral("\"Exportar lista…\" of the whole listing (%1 rows, %2), progress bar and "
                            "file included, vs `mariadb --batch` of the listing into /dev/null")
                 .arg(rows)
                 .arg(mib(double(size))),
             label, ms(exportList), ms(client), ratio(exportList.median() / client.median()),
             QStringLiteral("< 1000 ms"), exportList.max() < 1000});

#ifdef QUORVANE_XLSX
        // The same listing as an Excel workbook.
        prompts.file = m_dir.filePath(QStringLiteral("lista.xlsx"));
        Sample exportBook;
        for (int i = 0; i < m_runs; ++i) {
            QFile::remove(prompts.file);
            QElapsedTimer t;
            t.start();
            bulk->exportList();
            exportBook.add(msSince(t));
        }
        checkBoxes();
        const qint64 bookSize = QFileInfo(prompts.file).size();
        if (bookSize < rows * 10)
            fail(QStringLiteral("the workbook has %1 bytes for %2 rows").arg(bookSize).arg(rows));
        m_rows.append({QStringLiteral("\"Exportar lista…\" as .xlsx (%1 rows, %2), vs the CSV export")
                           .arg(rows)
                           .arg(mib(double(bookSize))),
                       label, ms(exportBook), ms(exportList),
                       ratio(exportBook.median() / exportList.median()), QStringLiteral("< 2000 ms"),
                       exportBook.max() < 2000});
#endif

        // "Aplicar um percentual a todos os NCMs listados" over the whole listing: the confirmation
        // answered, one transaction of every listed NCM, every row of the grid told the value.
        {
            const QString uf = SiglasUF[adheredColumn()];
            Sample apply, refilter;
            m_boxes.acceptApply = true;
            for (int i = 0; i < m_runs; ++i) {
                prompts.text = i % 2 ? QStringLiteral("1,25") : QStringLiteral("0,75");
                progress(QStringLiteral("applying %1 to the %2 listed rows in %3")
                             .arg(prompts.text)
                             .arg(rows)
                             .arg(uf));
                QElapsedTimer t;
                t.start();
                bulk->applyToAll(uf);
                apply.add(msSince(t));
                checkBoxes();
                refilter.add(filtra());
            }
            m_boxes.acceptApply = false;
            prompts.text.clear();
            m_rows.append({QStringLiteral("\"Aplicar um percentual a todos os NCMs listados\" over the whole "
                                          "listing (%1 rows), end to end (one transaction, every row shown "
                                          "with the value) vs `Filtra` alone")
                               .arg(rows),
                           label, ms(apply), ms(refilter), ratio(apply.median() / refilter.median()),
                           QStringLiteral("—"), true});
        }

        // A state's table of 10 000 NCMs, then of 100 000, as the listing carries them, written with
        // dots; past the listing's own NCMs, NCMs that no product has, as a whole state's table has.
        const QString uf = SiglasUF[adheredColumn()];
        for (const int lines : {10000, 100000}) {
            QByteArray table = "NCM;FCP\r\n";
            QStringList ncms;
            QSet<QString> seen;
            const int ncmField = m_window->myqryFCPncm->index();
            for (int r = 0; r < rows && ncms.size() < lines; ++r) {
                const QString ncm = m_window->myqryFCP->textAt(r, ncmField);
                if (FcpRules::ncmDigits(ncm).size() == 8 && !seen.contains(ncm)) {
                    seen.insert(ncm);
                    ncms.append(ncm);
                }
            }
            for (int i = 0; ncms.size() < lines; ++i) {
                const QString ncm = QStringLiteral("9%1").arg(i, 7, 10, QLatin1Char('0'));
                if (!seen.contains(ncm)) {
                    seen.insert(ncm);
                    ncms.append(ncm);
                }
            }
            const bool large = lines > 10000;
            Sample import, write, oneByOne, serverPart;
            filtra();
            const long residentBefore = residentBytes();
            for (int i = 0; i < (large ? 3 : m_runs + 1); ++i) {
                QByteArray file = table;
                // Each run changes every stored value, so that no run writes what is already there.
                const QByteArray fcp = i % 2 ? "1,5" : "0,5";
                for (const QString& ncm : ncms)
                    file += (ncm.left(4) + u'.' + ncm.mid(4, 2) + u'.' + ncm.mid(6)).toLatin1() + ';' + fcp +
                            "\r\n";
                prompts.file = m_dir.filePath(QStringLiteral("tabela.csv"));
                QFile f(prompts.file);
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(file) != file.size())
                    fail(QStringLiteral("cannot write ") + prompts.file);
                f.close();
                file = QByteArray();
                progress(QStringLiteral("importing a table of %1 lines for %2").arg(ncms.size()).arg(uf));
                int written = 0;
                QTimer accept;
                acceptPreview(accept, [&](FcpImportPreview* preview) {
                    written =
                        preview->tblNovos->model()->rowCount() + preview->tblAlterados->model()->rowCount() +
                        preview->tblIguais->model()->rowCount() + preview->tblSemProduto->model()->rowCount();
                });
                QElapsedTimer t;
                t.start();
                bulk->importTable(uf);
                const double elapsed = msSince(t);
                checkBoxes();
                if (written != ncms.size())
                    fail(QStringLiteral("the preview showed %1 changes for %2 lines")
                             .arg(written)
                             .arg(ncms.size()));
                if (i > 0)
                    import.add(elapsed);
                if (large) {
                    serverPart.add(serverOwnImport(uf, ncms, i % 2 ? 0.75 : 0.25));
                    continue;
                }

                // The write alone, and the same rows saved one statement at a time as cells are.
                QList<FcpWrite> writes;
                for (const QString& ncm : ncms)
                    writes.append({uf, ncm, i % 2 ? 0.25 : 0.75});
                t.start();
                writeFcp(*Dm->MyConnection1, writes);
                write.add(msSince(t));
                if (i == 1) {
                    t.start();
                    for (const FcpWrite& w : writes)
                        Dm->MyConnection1->execute(kSaveSql, {w.uf, w.ncm, *w.fcp + 0.5});
                    oneByOne.add(msSince(t));
                }
            }
            const long residentAfter = residentBytes();
            Sample refilter;
            for (int i = 0; i < m_runs; ++i)
                refilter.add(filtra());
            const QString what =
                QStringLiteral("importing a state's table of %1 lines, end to end (file read, preview, "
                               "one transaction, `Filtra` again) vs `Filtra` alone")
                    .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(lines).replace(u'.', u' '));
            m_rows.append({what, label, ms(import), ms(refilter), ratio(import.median() / refilter.median()),
                           large ? QStringLiteral("≤ 2 ×") : QStringLiteral("—"),
                           !large || import.median() <= 2 * refilter.median()});
            if (large) {
                // The server's own part of that import alone: beside Filtra, it is what no client can
                // take off; the import's time past it is the program's.
                m_rows.append(
                    {QStringLiteral("the server's own part of that import: the UF's rows read under lock "
                                    "and the same 100 000 rows updated, one transaction, through a "
                                    "plain session (text statements of 500 rows), vs `Filtra` alone"),
                     label, ms(serverPart), ms(refilter), ratio(serverPart.median() / refilter.median()),
                     QStringLiteral("(≤ 2 × for the whole import)"),
                     serverPart.median() <= 2 * refilter.median()});
                const double beyond = import.median() - serverPart.median();
                m_rows.append(
                    {QStringLiteral("the program's part of that import (end to end less the server's own "
                                    "part above, `Filtra` again included) vs `Filtra` alone"),
                     label, QStringLiteral("%1 ms").arg(number(beyond)), ms(refilter),
                     ratio(beyond / refilter.median()), QStringLiteral("—"), true});
                // What the imports leave resident beside the listing read before them.
                const double kept = double(residentAfter - residentBefore);
                m_rows.append({QStringLiteral("resident memory kept after 2 imports of 100 000 lines vs the "
                                              "process after `Filtra` before them"),
                               label, mib(kept), mib(double(residentBefore)),
                               ratio(kept / double(residentBefore)), QStringLiteral("≤ 10 MiB"),
                               kept <= 10.0 * 1024 * 1024});
                continue;
            }
            m_rows.append(
                {QStringLiteral("the import's write alone (10 000 rows, one transaction) vs the same "
                                "rows saved one statement at a time, as cells are"),
                 label, ms(write), ms(oneByOne), ratio(write.median() / oneByOne.median()),
                 QStringLiteral("—"), true});
        }
        Prompts::install(nullptr);
    }

    // Answers the import's preview once it shows: the reads before it may turn the event loop (the
    // wait on the server), so `timer` looks for it until it is there. NCMs that no product has are
    // written only when asked for, and these tables have them: they are asked for. `count` reads
    // the preview's tables before "Gravar"; a preview with nothing to write is cancelled uncounted,
    // and the caller's count fails the run.
    void acceptPreview(QTimer& timer, const std::function<void(FcpImportPreview*)>& count) {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, m_window.get(), [this, &timer, count] {
            FcpImportPreview* preview = m_window->findChild<FcpImportPreview*>();
            if (!preview || !preview->isVisible())
                return;
            timer.stop();
            preview->chkSemProduto->setChecked(true);
            if (!preview->btnGravar->isEnabled()) {
                preview->btnCancelar->click();
                return;
            }
            count(preview);
            preview->btnGravar->click();
        });
        timer.start();
    }

    // The floor of an import's transaction: what the server does for it with no program around,
    // through a plain session of the text protocol. The UF's rows read and locked as the import
    // reads them before writing, then the rows the import just wrote (the listing's NCM texts and
    // the digits of the others, as it writes them) each set to another value, 500 to a statement,
    // and the commit. Every row must change.
    double serverOwnImport(const QString& uf, const QStringList& ncms, double value) {
        RawSession session(m_large);
        QElapsedTimer t;
        t.start();
        session.exec(QStringLiteral("START TRANSACTION"));
        qint64 read = 0;
        session.run(QStringLiteral("SELECT ncm, fcp FROM fcpuf WHERE uf = '%1' FOR UPDATE").arg(uf), &read);
        qint64 changed = 0;
        constexpr int kRows = 500;
        for (qsizetype from = 0; from < ncms.size(); from += kRows) {
            QString sql = QStringLiteral("UPDATE fcpuf SET fcp = %1 WHERE uf = '%2' AND ncm IN (")
                              .arg(QString::number(value), uf);
            for (qsizetype i = from; i < qMin(from + kRows, ncms.size()); ++i) {
                // The benchmark's own NCMs: digits and dots only.
                if (!std::all_of(ncms[i].cbegin(), ncms[i].cend(),
                                 [](QChar c) { return c.isDigit() || c == u'.'; }))
                    fail(QStringLiteral("unexpected NCM text ") + ncms[i]);
                sql += (i > from ? QStringLiteral(",'") : QStringLiteral("'")) + ncms[i] + u'\'';
            }
            session.exec(sql + u')');
            changed += session.affected();
        }
        session.exec(QStringLiteral("COMMIT"));
        const double elapsed = msSince(t);
        if (changed != ncms.size() || read < changed)
            fail(QStringLiteral("the server's own import changed %1 of %2 rows (%3 read)")
                     .arg(changed)
                     .arg(ncms.size())
                     .arg(read));
        return elapsed;
    }

    // The history's cost (sql/history.sql): a state's table of 100 000 lines imported end to end,
    // every value changing, into the 100 000 deployment without the history and into the same
    // deployment with it, alternately; and the one history row per changed value checked.
    void measureHistory() {
        FcpBulkActions* bulk = m_window->findChild<FcpBulkActions*>();
        FilePrompts prompts;
        Prompts::install(&prompts);
        prompts.file = m_dir.filePath(QStringLiteral("tabela-100000.csv"));
        constexpr int kLines = 100000;
        QStringList ncms;
        for (int i = 0; i < kLines; ++i)
            ncms.append(QStringLiteral("8%1").arg(i, 7, 10, QLatin1Char('0')));
        Sample without, with;
        for (int i = 0; i < m_runs + 1; ++i) {
            QByteArray file = "NCM;FCP\r\n";
            const QByteArray fcp = i % 2 ? "1,5" : "0,5";
            for (const QString& ncm : ncms)
                file += ncm.toLatin1() + ';' + fcp + "\r\n";
            QFile f(prompts.file);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(file) != file.size())
                fail(QStringLiteral("cannot write ") + prompts.file);
            f.close();
            for (const QString& database : {m_large, m_history}) {
                progress(QStringLiteral("importing %1 lines into %2").arg(kLines).arg(database));
                useDatabase(database);
                filtra();
                const qint64 before = database == m_history ? historyRows() : 0;
                // What the preview says will change: lines already holding that value are no write.
                qint64 changing = -1;
                QTimer accept;
                acceptPreview(accept, [&](FcpImportPreview* preview) {
                    changing = preview->tblNovos->model()->rowCount() +
                               preview->tblAlterados->model()->rowCount() +
                               preview->tblSemProduto->model()->rowCount();
                });
                QElapsedTimer t;
                t.start();
                bulk->importTable(SiglasUF[adheredColumn()]);
                const double elapsed = msSince(t);
                checkBoxes();
                if (changing < kLines * 99 / 100)
                    fail(QStringLiteral("the preview showed %1 changes for %2 lines")
                             .arg(changing)
                             .arg(kLines));
                if (database == m_history && historyRows() - before != changing)
                    fail(QStringLiteral("the import left %1 history rows for %2 changed values")
                             .arg(historyRows() - before)
                             .arg(changing));
                if (i > 0)
                    (database == m_history ? with : without).add(elapsed);
            }
        }
        Prompts::install(nullptr);
        m_rows.append(
            {QStringLiteral("importing a state's table of 100 000 lines, every value changing, end to "
                            "end: with the history (sql/history.sql, 100 000 rows added) vs without"),
             QStringLiteral("100 000"), ms(with), ms(without), ratio(with.median() / without.median()),
             QStringLiteral("≤ 1.5 ×"), with.median() <= 1.5 * without.median()});
    }

    qint64 historyRows() {
        Query q(Dm->MyConnection1);
        Field* n = q.addField(QStringLiteral("n"), FieldType::Integer);
        q.setSql(QStringLiteral("SELECT COUNT(*) AS n FROM historico_fcp"));
        q.open();
        return qint64(q.valueAt(0, n->index()).toLongLong());
    }

    QString m_history; // the large deployment with sql/history.sql loaded; empty: not measured

    static QString ratio(double r) {
        return QString::number(r, 'f', 2) + QStringLiteral(" ×");
    }

    // The query of the listing's fields, for the server's statement through the same record store.
    std::unique_ptr<Query> listingQuery() const {
        auto q = std::make_unique<Query>(Dm->MyConnection1);
        for (Field* f : m_window->myqryFCP->fields())
            q->addField(f->fieldName(), f->type(), f->size());
        return q;
    }

    // The listing on every deployment: Filtra as it is now, the server's statement as the window
    // ran it before, the other designs tried, and the yardsticks, all in the same run.
    void measureDeployments() {
        for (const Deployment& d : m_deployments) {
            const QString label = d.label();
            progress(QStringLiteral("the listing on %1").arg(label));
            useDatabase(d.database);
            const int runs = d.products >= 1000000 ? std::max(1, m_runs / 2) : m_runs;
            Sample plain, listing, before, fitted, split, twoReads, literal;
            FcpListingLoader twoConnections(Dm->MyConnection1, true);
            qint64 rows = 0;
            RawSession one(d.database), two(d.database);
            auto plainRead = [&] {
                qint64 n = 0;
                return one.run(kPlainProducts, &n) + one.run(kPlainFcpuf, &n);
            };
            plainRead(); // warm the buffer pool alike for all
            // The memory of this listing alone: the one before emptied, and its pages given back.
            filtra(QStringLiteral("\x01"));
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
            const long residentBefore = residentBytes();
            filtra();
            const long residentAfter = residentBytes();
            grid()->repaint();
            if (!m_window->listingLoader().handedToServer().isEmpty())
                progress(QStringLiteral("  handed to the server: ") +
                         m_window->listingLoader().handedToServer());
            const int listed = m_window->myqryFCP->recordCount();
            {
                // Every row as the server's statement gives it, once a deployment.
                auto q = listingQuery();
                q->setSql(fcpListingSql(true));
                QElapsedTimer t;
                t.start();
                q->open();
                before.add(msSince(t));
                const QStringList expected = allRows(*q);
                q.reset();
                if (allRows(*m_window->myqryFCP) != expected)
                    fail(QStringLiteral("Filtra's rows differ from the server's statement's on ") + label);
            }
            // Fitted: room for the grouping and the pivot in memory, about 1 KiB a product.
            const qint64 fit = std::max<qint64>(16 << 20, qint64(d.products) * 1024);
            for (int i = 0; i < runs; ++i) {
                plain.add(plainRead());
                listing.add(filtra());
                // The designs set aside were measured on the uniform data; the other shapes time the
                // listing against its floor.
                if (!d.uniform())
                    continue;
                if (i > 0) {
                    auto q = listingQuery();
                    q->setSql(fcpListingSql(true));
                    QElapsedTimer t;
                    t.start();
                    q->open();
                    before.add(msSince(t));
                    if (q->recordCount() != listed)
                        fail(QStringLiteral("the server's statement lists %1 rows, Filtra %2")
                                 .arg(q->recordCount())
                                 .arg(listed));
                }
                {
                    auto q = listingQuery();
                    QElapsedTimer t;
                    t.start();
                    twoConnections.open(*q);
                    twoReads.add(msSince(t));
                    if (q->recordCount() != listed || !twoConnections.handedToServer().isEmpty())
                        fail(QStringLiteral("the reads on two connections list %1 rows, Filtra %2")
                                 .arg(q->recordCount())
                                 .arg(listed));
                }
                two.exec(
                    QStringLiteral("SET SESSION tmp_table_size = %1, max_heap_table_size = %1").arg(fit));
                fitted.add(two.run(fcpListingSql(true), &rows));
                two.exec(
                    QStringLiteral("SET SESSION tmp_table_size = DEFAULT, max_heap_table_size = DEFAULT"));
                {
                    // The products grouped by the server on one connection while the other reads
                    // the adhered percentages: the two transfers only, before any join.
                    QElapsedTimer t;
                    t.start();
                    auto b = std::async(std::launch::async, [&] {
                        qint64 n = 0;
                        two.run(kAdheredValues, &n);
                    });
                    qint64 n = 0;
                    one.run(kGroupedProducts, &n);
                    b.get();
                    split.add(msSince(t));
                }
            }
            if (d.products <= 100000 && d.uniform())
                for (int i = 0; i < m_literalRuns; ++i) {
                    qint64 n = 0;
                    literal.add(one.run(referenceListingSql(true), &n));
                    if (n != listed)
                        fail(QStringLiteral("the literal statement lists %1 rows, Filtra %2")
                                 .arg(n)
                                 .arg(listed));
                }
            const double y = plain.median();
            auto add = [&](const QString& what, const Sample& m, const QString& bar, bool met) {
                m_listingRows.append({what, label, ms(m), ms(plain), ratio(m.median() / y), bar, met});
            };
            // A large fcpuf is read whole by the floor too, but most of it is for no product.
            const double bar = d.bigFcpuf() ? 2 : 1.5;
            add(QStringLiteral("`Filtra` without a filter, end to end (%1 rows)").arg(listed), listing,
                QStringLiteral("≤ %1 ×").arg(bar) +
                    (d.products >= 1000000 ? QStringLiteral(", ≤ 5 s") : QString()),
                listing.median() <= bar * y && (d.products < 1000000 || listing.median() <= 5000));
            add(QStringLiteral("before: the server's grouping statement through the same query (its rows are "
                               "Filtra's)"),
                before, QStringLiteral("(what `Filtra` ran)"), true);
            if (d.uniform()) {
                add(QStringLiteral(
                        "tried: the same reads and join, the two reads on two connections at once"),
                    twoReads, QStringLiteral("(rejected: the program keeps to its one connection)"), true);
                add(QStringLiteral("tried: that statement with a fitted temporary-table limit (%1 MiB), "
                                   "server and transfer")
                        .arg(fit >> 20),
                    fitted, QStringLiteral("(rejected)"), true);
                add(QStringLiteral("tried: products grouped by the server and the percentages, on two "
                                   "connections at once, "
                                   "transfers only"),
                    split, QStringLiteral("(rejected)"), true);
                if (!literal.empty())
                    m_listingRows.append(
                        {QStringLiteral(
                             "`Filtra` without a filter vs the literal statement (server and transfer)"),
                         label, ms(listing), ms(literal),
                         QStringLiteral("%1 × faster")
                             .arg(QString::number(literal.median() / listing.median(), 'f', 1)),
                         QStringLiteral("≥ 20 × faster"), literal.median() >= 20 * listing.median()});
            }
            {
                qint64 tsv = 0;
                m_client.run(
                    d.database,
                    QStringLiteral("SET SESSION tmp_table_size = %1, max_heap_table_size = %1; ").arg(fit) +
                        fcpListingSql(true),
                    &tsv);
                const double added = double(residentAfter - residentBefore);
                m_listingRows.append(
                    {QStringLiteral("resident memory added by the first `Filtra` vs the result as "
                                    "tab-separated text"),
                     label, mib(added), mib(double(tsv)), ratio(added / double(tsv)), QStringLiteral("≤ 1 ×"),
                     added <= double(tsv)});
            }
            measureStartAt(d, label, y);
            measureNarrowAt(label);
            measureNcmWorkAt(label);
        }
    }

    // Work by NCM on the listing without a filter: a heading filter of a few thousand products,
    // switching to the view of one row per NCM and back, and the memory of that view beside the
    // product view's.
    void measureNcmWorkAt(const QString& label) {
        progress(QStringLiteral("work by NCM on %1").arg(label));
        filtra(QStringLiteral("\x01"));
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        const long residentEmpty = residentBytes();
        filtra();
        const long residentProducts = residentBytes();
        FcpNcmView* view = m_window->ncmView();
        QElapsedTimer t;
        t.start();
        view->setOn(true);
        const double firstSwitch = msSince(t);
        const long residentNcms = residentBytes();
        const int ncms = grid()->model()->rowCount();
        Sample toNcm, toProducts;
        toNcm.add(firstSwitch);
        for (int i = 0; i < 5; ++i) {
            t.start();
            view->setOn(false);
            toProducts.add(msSince(t));
            t.start();
            view->setOn(true);
            toNcm.add(msSince(t));
        }
        view->setOn(false);
        m_listingRows.append(
            {QStringLiteral("switch to one row per NCM (%1 NCMs) / back to one per product").arg(ncms), label,
             ms(toNcm) + QStringLiteral(" / ") + ms(toProducts), QStringLiteral("—"), QStringLiteral("—"),
             QStringLiteral("≤ 500 ms"), toNcm.max() <= 500 && toProducts.max() <= 500});
        const double products = double(residentProducts - residentEmpty);
        const double withNcms = double(residentNcms - residentEmpty);
        m_listingRows.append(
            {QStringLiteral("resident memory of the listing in the NCM view vs the product view"), label,
             mib(withNcms), mib(products), ratio(withNcms / products), QStringLiteral("≤ 1.2 ×"),
             withNcms <= 1.2 * products});

        // The shortest heading of the middle row's NCM that lists a few thousand products.
        m_window->myqryFCP->setRecNo(m_window->myqryFCP->recordCount() / 2);
        const QString ncm = m_window->myqryFCPncm->asString();
        QString heading;
        int found = 0;
        for (int digits = 2; digits <= 6 && digits <= ncm.size(); ++digits) {
            heading = ncm.left(digits) + u'*';
            filtra(heading);
            found = m_window->myqryFCP->recordCount();
            if (found <= 5000)
                break;
        }
        Sample headed;
        for (int i = 0; i < 11; ++i)
            headed.add(filtra(heading));
        m_listingRows.append(
            {QStringLiteral("`Filtra` by a heading, \"%1\" (%2 rows)").arg(heading).arg(found), label,
             ms(headed), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("≤ 50 ms"),
             headed.median() <= 50});
        // For scale, the next shorter heading, about ten times as many products.
        if (heading.size() > 3) {
            const QString wider = heading.left(heading.size() - 2) + u'*';
            Sample widerRuns;
            filtra(wider);
            for (int i = 0; i < 3; ++i)
                widerRuns.add(filtra(wider));
            m_listingRows.append({QStringLiteral("`Filtra` by a heading, \"%1\" (%2 rows), for scale")
                                      .arg(wider)
                                      .arg(m_window->myqryFCP->recordCount()),
                                  label, ms(widerRuns), QStringLiteral("—"), QStringLiteral("—"),
                                  QStringLiteral("—"), true});
        }
        filtra();
    }

    struct Start {
        double firstPaint = -1; // the window first drawn
        double longest = 0;     // the longest pause in its event handling
        double created = 0;     // the listing in the window
        double painted = 0;     // its rows painted
        int rows = 0;
    };

    // A window made as the program makes it at start-up (shown as soon as its components exist),
    // on the database in use: when it is first drawn, the longest pause between two turns of a
    // 10 ms timer while its creation handler reads the listing, and when its rows are painted.
    Start measureStart() {
        struct PaintWatch : QObject {
            QElapsedTimer clock;
            double firstPaint = -1;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint && firstPaint < 0)
                    firstPaint = msSince(clock);
                return false;
            }
        } watch;
        Start start;
        double lastTick = 0;
        QTimer ticks;
        ticks.setInterval(10);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const double now = msSince(watch.clock);
            start.longest = std::max(start.longest, now - lastTick);
            lastTick = now;
        });
        watch.clock.start();
        ticks.start();
        auto w = std::make_unique<TfrmFCP_NCM_UF>(nullptr, [&](QWidget* window) {
            window->installEventFilter(&watch);
            window->show();
        });
        start.created = msSince(watch.clock);
        start.longest = std::max(start.longest, start.created - lastTick);
        ticks.stop();
        w->repaint();
        start.painted = msSince(watch.clock);
        start.firstPaint = watch.firstPaint;
        start.rows = w->myqryFCP->recordCount();
        checkBoxes();
        w.reset();
        return start;
    }

    // The start-up on deployment `d`, beside its floor and the start of a window with no rows.
    void measureStartAt(const Deployment& d, const QString& label, double floor) {
        if (!m_emptyStart) {
            useDatabase(m_empty);
            measureStart();
            m_emptyStart = measureStart();
            useDatabase(d.database);
        }
        const Start s = measureStart();
        m_listingRows.append(
            {QStringLiteral("start-up: window first drawn, and the longest pause in its event "
                            "handling while the first listing (%1 rows) loads")
                 .arg(s.rows),
             label, QStringLiteral("%1 ms, %2 ms").arg(number(s.firstPaint), number(s.longest)),
             QStringLiteral("listing in the window after %1 ms").arg(number(s.created)), QStringLiteral("—"),
             QStringLiteral("drawn ≤ 100 ms, pauses ≤ 200 ms"),
             s.firstPaint >= 0 && s.firstPaint <= 100 && s.longest <= 200});
        const double empty = m_emptyStart->painted;
        m_listingRows.append(
            {QStringLiteral("start-up: launch to painted rows, less an empty window's (%1 ms), vs the floor")
                 .arg(number(empty)),
             label, QStringLiteral("%1 ms").arg(number(s.painted)),
             QStringLiteral("%1 ms").arg(number(floor)), ratio((s.painted - empty) / floor),
             QStringLiteral("≤ 1.5 × the floor + the empty window's"), s.painted <= 1.5 * floor + empty});
    }

    // Narrow filters on the listing just read: one NCM, one code, a description's start.
    void measureNarrowAt(const QString& label) {
        m_window->myqryFCP->setRecNo(m_window->myqryFCP->recordCount() / 2);
        const QString ncm = m_window->myqryFCPncm->asString();
        const QString code = m_window->myqryFCPcodigoproduto->displayText();
        const QString description = m_window->myqryFCPdescricao->asString();
        for (const auto& [what, filter] : {std::pair{QStringLiteral("one NCM"), ncm},
                                           {QStringLiteral("one code"), code},
                                           {QStringLiteral("a description's start"), description}}) {
            Sample narrow;
            filtra(filter);
            for (int i = 0; i < 11; ++i)
                narrow.add(filtra(filter));
            const int found = m_window->myqryFCP->recordCount();
            m_listingRows.append({QStringLiteral("`Filtra` by %1 (%2 rows)").arg(what).arg(found), label,
                                  ms(narrow), QStringLiteral("—"), QStringLiteral("—"),
                                  QStringLiteral("≤ 50 ms"), narrow.median() <= 50});
        }
        filtra();
    }

    void printListingTable() const {
        if (m_listingRows.isEmpty())
            return;
        std::printf("\n| listing figure | deployment | measured: median (min–max) | yardstick: plain read of "
                    "produto and "
                    "fcpuf, median (min–max) | ratio | bar | met |\n");
        std::printf("|---|---|---|---|---|---|---|\n");
        for (const Row& r : m_listingRows)
            std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", qPrintable(r.figure), qPrintable(r.n),
                        qPrintable(r.ours), qPrintable(r.yardstick), qPrintable(r.ratio), qPrintable(r.bar),
                        r.met ? "yes" : "**no**");
    }

    void printTable() {
        const AtSize& l = m_large100;
        const AtSize& s = m_small10;
        std::vector<Row> rows;
        rows.push_back(
            {QStringLiteral(
                 "server time, the server's listing statement (run where memory cannot settle a case) vs the "
                 "literal statement (empty filter)"),
             QStringLiteral("100 000"), ms(l.server), ms(l.literal),
             QStringLiteral("%1 × faster")
                 .arg(QString::number(l.literal.median() / l.server.median(), 'f', 1)),
             QStringLiteral("≥ 5 × faster"), l.literal.median() >= 5 * l.server.median()});
        rows.push_back({QStringLiteral("the same"), QStringLiteral("10 000"), ms(s.server), ms(s.literal),
                        QStringLiteral("%1 × faster")
                            .arg(QString::number(s.literal.median() / s.server.median(), 'f', 1)),
                        QStringLiteral("(≥ 5 × at 100 000)"), s.literal.median() >= 5 * s.server.median()});
        for (const AtSize* at : {&l, &s})
            rows.push_back({QStringLiteral("`Filtra` end to end vs `mariadb --batch` of the server's listing "
                                           "statement into /dev/null (%1 rows)")
                                .arg(at->rows),
                            at == &l ? QStringLiteral("100 000") : QStringLiteral("10 000"), ms(at->filtra),
                            ms(at->client), ratio(at->filtra.median() / at->client.median()),
                            QStringLiteral("≤ 1.15 ×"), at->filtra.median() <= 1.15 * at->client.median()});
        for (const Row& r : m_rows)
            rows.push_back(r);
        auto paintRows = [&](const QString& what, const Sample AtSize::*m) {
            const Sample& big = l.*m;
            const Sample& small = s.*m;
            const double r = big.median() / small.median();
            rows.push_back({what + QStringLiteral(" (yardstick: the same at 10 000)"),
                            QStringLiteral("100 000"), ms(big), ms(small), ratio(r),
                            QStringLiteral("≤ 5 ms, ≤ 1.5 ×"), big.median() <= 5 && r <= 1.5});
        };
        paintRows(QStringLiteral("repaint of the visible grid"), &AtSize::paint);
        paintRows(QStringLiteral("jump to the last row (Ctrl+End) and repaint"), &AtSize::down);
        paintRows(QStringLiteral("jump back to the first row (Ctrl+Home) and repaint"), &AtSize::up);

        std::printf("| figure | products | measured: median (min–max) | yardstick: median (min–max) | ratio "
                    "| bar | met |\n");
        std::printf("|---|---|---|---|---|---|---|\n");
        for (const Row& r : rows)
            std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", qPrintable(r.figure), qPrintable(r.n),
                        qPrintable(r.ours), qPrintable(r.yardstick), qPrintable(r.ratio), qPrintable(r.bar),
                        r.met ? "yes" : "**no**");
        std::printf("\n%d runs of each statement and Filtra (%d of the literal statement), 30 of each paint, "
                    "%d saves; "
                    "medians with min–max.\n",
                    m_runs, m_literalRuns, m_saves);
    }

    QTemporaryDir m_dir;
    QString m_empty, m_small, m_large;
    int m_runs, m_literalRuns, m_saves;
    Client m_client;
    PrintingBoxes m_boxes;
    std::unique_ptr<TfrmFCP_NCM_UF> m_window;
    AtSize m_large100, m_small10;
    QList<Row> m_rows;
    QList<Deployment> m_deployments;
    QList<Row> m_listingRows;
    std::optional<Start> m_emptyStart;
};

} // namespace

// "--only start": an empty window shown, and the program ended at its first paint. scripts/bench
// times this process from outside, natively and under Wine, to tell Wine's own start-up apart.
int startAndPaint(QApplication& app) {
    struct FirstPaint : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            return false;
        }
    } watch;
    QWidget w;
    w.installEventFilter(&watch);
    w.resize(640, 480);
    w.show();
    return app.exec();
}

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // As the program does (app/main.cpp): one heap arena for every thread.
    mallopt(M_ARENA_MAX, 1);
#endif
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    if (QCoreApplication::arguments().mid(1) ==
        QStringList{QStringLiteral("--only"), QStringLiteral("start")})
        return startAndPaint(app);
    QString empty, small, large;
    int runs = 5, literalRuns = 3, saves = 41;
    QString only, history;
    QList<Deployment> deployments;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const QString& value = args[i + 1];
        if (key == QLatin1String("--empty"))
            empty = value;
        else if (key == QLatin1String("--small"))
            small = value;
        else if (key == QLatin1String("--large"))
            large = value;
        else if (key == QLatin1String("--runs"))
            runs = value.toInt();
        else if (key == QLatin1String("--literal-runs"))
            literalRuns = value.toInt();
        else if (key == QLatin1String("--saves"))
            saves = value.toInt();
        else if (key == QLatin1String("--only"))
            only = value;
        else if (key == QLatin1String("--history"))
            history = value;
        else if (key == QLatin1String("--deployment")) {
            const QStringList parts = value.split(u':');
            if (parts.size() == 3 || parts.size() == 4)
                deployments.append({parts[0], parts[1].toLong(), parts[2] == QLatin1String("with"),
                                    parts.value(3, QStringLiteral("uniform"))});
        }
    }
    if (empty.isEmpty() || small.isEmpty() || large.isEmpty() || runs < 1 || literalRuns < 1 || saves < 1 ||
        !(only.isEmpty() || only == QLatin1String("save") || only == QLatin1String("memory") ||
          only == QLatin1String("paint") || only == QLatin1String("bulk") ||
          only == QLatin1String("listing") || only == QLatin1String("ncm") ||
          only == QLatin1String("compare") || (only == QLatin1String("history") && !history.isEmpty()))) {
        std::fprintf(stderr,
                     "usage: fcp_bench --empty DB --small DB --large DB [--runs R] [--literal-runs R] "
                     "[--saves R] [--only save|memory|paint|bulk|listing|history|ncm|compare|start] "
                     "[--deployment DB:N:with|without[:uniform|retail|retail-fcpuf]]... [--history DB]\n");
        return 2;
    }
    try {
        Bench bench(empty, small, large, runs, literalRuns, saves, deployments);
        bench.setHistoryDatabase(history);
        if (only.isEmpty())
            bench.run();
        else if (only == QLatin1String("listing"))
            bench.runListing();
        else if (only == QLatin1String("ncm"))
            bench.runNcm();
        else if (only == QLatin1String("compare"))
            bench.runCompare();
        else
            bench.runOnly(only);
    } catch (const DbError& e) {
        std::fprintf(stderr, "fcp_bench: database error %d: %s\n", e.code(), qPrintable(e.text()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fcp_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
