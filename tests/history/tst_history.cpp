// The history that the database keeps of fcpuf and of the UFs' adhesion: every kind of write the
// program makes leaves its rows with the user's name and the origin; another program's write leaves
// its account; the lists show what the table holds; without the history everything works and its
// entries are greyed.
#include "data/FcpHistory.h"
#include "data/UDM.h"
#include "data/WriteOrigin.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/fcp/MainGridDriver.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/uf/UfFixture.h"
#include "ui/fcp/FcpBulkActions.h"
#include "ui/fcp/FcpImportPreview.h"
#include "ui/history/FcpHistoryDialog.h"
#include "ui/uf/AdesaoHistoryMenu.h"
#include "ui/uf/UAdesaoFCPUF.h"
#ifdef QUORVANE_XLSX
#include "ui/fcp/XlsxReader.h"
#endif

#include <QAction>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {
// Quotes, a backslash, percent and underscore signs: a name that string-built SQL would break or
// that a LIKE would widen.
const QString kUser = QStringLiteral("Zé d'Ávila \"100%\" _\\x");

// The script is read from the source tree at the path compiled in as FCP_SOURCE_DIR, and its text
// goes to the fixtures as start-up SQL. A file that cannot be opened ends the whole run, since no
// test here could say anything useful without it.
QString historyScript() {
    QFile f(QStringLiteral(FCP_SOURCE_DIR "/sql/history.sql"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read sql/history.sql");
    return QString::fromUtf8(f.readAll());
}

// AL has not adhered. Products 1 and 2 share NCM 22030000.
const QString kData =
    ufRows({{QStringLiteral("AL"), QStringLiteral("N")}}) +
    QStringLiteral(
        "\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES (1, 'Primeiro', '22030000'),"
        " (2, 'Segundo', '22030000'), (3, 'Terceiro', '39269090'), (4, 'Quarto', '48202000');\n"
        "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('BA', '22030000', 1.5), ('CE', '39269090', 0.25);\n");

// The history's rows, oldest first, as "op uf ncm de>para | user | origin"; a row whose account is
// not the test's own says so.
QStringList historyRows(TestDatabase& db, const QString& table = QStringLiteral("fcpuf")) {
    // The rows become plain text so that a test compares a whole list at once. A change of BA from
    // 1.5 to 1.25 reads "A BA 22030000 1.5>1.25 | user | origin". A missing uf or ncm reads "-",
    // and a missing value, user or origin reads "NULL", so an empty string, as in "A BA - >N",
    // stays distinct from a null.
    QStringList out;
    // The account of the test's own session, asked of the server because its host part depends on
    // how the server sees the client.
    const QString account = db.scalar(QStringLiteral("SELECT USER()"));
    // The two audited tables keep their values in different columns, fcp_de and fcp_para for fcpuf
    // and adesao_de and adesao_para for UF, so the IF picks the pair by table. Ordering by id
    // gives the order of writing even when several rows share one second.
    for (const QStringList& r :
         db.rows(QStringLiteral("SELECT operacao, IFNULL(uf, '-'), IFNULL(ncm, '-'), "
                                "IFNULL(IF(tabela = 'fcpuf', CAST(fcp_de AS CHAR), adesao_de), 'NULL'), "
                                "IFNULL(IF(tabela = 'fcpuf', CAST(fcp_para AS CHAR), adesao_para), 'NULL'), "
                                "IFNULL(usuario, 'NULL'), IFNULL(origem, 'NULL'), conta FROM historico_fcp "
                                "WHERE tabela = ? ORDER BY id"),
                 {table}))
        out.append(QStringLiteral("%1 %2 %3 %4>%5 | %6 | %7%8")
                       .arg(r[0], r[1], r[2], r[3], r[4], r[5], r[6],
                            r[7] == account ? QString() : QStringLiteral(" | ") + r[7]));
    return out;
}

// The main grid on a fresh set of data, with scripted answers for the prompts, a folder for the
// files a test writes, and helpers that build the column menu and run its actions.
struct Grid : MainGridDriver {
    // The script goes last: the rows of kData are stored before the history exists and leave no
    // entries, which the exact comparisons of historyRows count on.
    explicit Grid(bool withHistory = true, const QString& more = QString())
        : MainGridDriver(kData + more + (withHistory ? historyScript() : QString())) {}
    ScriptedPrompts prompts;
    QTemporaryDir dir;

    // Row -1 names no row, which is enough for the actions that concern a whole column. The caller
    // owns the menu, and the actions found in it die with it, so keep the pointer while using
    // them.
    std::unique_ptr<QMenu> menu(const QString& field, int row = -1) const {
        return std::unique_ptr<QMenu>(
            w->findChild<FcpBulkActions*>()->buildMenu(g->logicalColumnOfField(field), w, row));
    }
    QAction* entry(QMenu* m, const char* name) const { return m->findChild<QAction*>(QLatin1String(name)); }
    // Builds a fresh menu, so the action's enabled state is that of the moment. A missing or
    // greyed action gives false, because QAction::trigger on a disabled action does nothing and
    // the test would go on unaware. When the action opens a modal dialog, the call returns after
    // that dialog has closed.
    bool trigger(const QString& field, const char* action, int row = -1) const {
        const std::unique_ptr<QMenu> m = menu(field, row);
        QAction* a = entry(m.get(), action);
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        return true;
    }
    // Written without text mode, so the CR LF line ends in the bytes stay as given. The file is
    // closed when the function returns, before a caller can hand the path on.
    QString file(const QString& name, const QByteArray& bytes) const {
        const QString path = QDir(dir.path()).filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Runs f on the dialog of type T once the action that opens it runs its modal loop.
    template <class T> void whenShown(std::function<void(T*)> f) {
        // Must be called before the action is triggered, because the trigger blocks in the
        // dialog's loop and that loop fires the timer. f gets null when no such dialog is a child
        // of the window, so it has to check, and it has to close the dialog or the trigger never
        // returns.
        QTimer::singleShot(0, w, [this, f] { f(w->findChild<T*>()); });
    }
};

// What a history dialog shows, row by row, cells joined by "|".
QStringList shownRows(FcpHistoryDialog* d) {
    // Reads the model's display text, so the tests compare what a user sees, decimal commas and
    // words such as "vazio" included, and not the stored values.
    QStringList out;
    const QAbstractItemModel* m = d->tblHistorico->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells.append(m->index(r, c).data().toString());
        out.append(cells.join(u'|'));
    }
    return out;
}

// An account with only the program's rights (no right at all on the history), dropped at the end.
struct PlainAccount {
    // A reference, used again by the destructor: declare the account after the object that holds
    // the database, so that it is destroyed first.
    TestDatabase& db;
    // The process id in the name keeps test runs side by side on one server from dropping each
    // other's account.
    QString user = QStringLiteral("hist_%1").arg(QCoreApplication::applicationPid());
    QString password = QStringLiteral("pw_%1").arg(QCoreApplication::applicationPid());
    explicit PlainAccount(TestDatabase& database) : db(database) {
        for (const char* host : {"127.0.0.1", "localhost"}) {
            const QString to = QStringLiteral("'%1'@'%2'").arg(user, QLatin1String(host));
            // The drop first clears an account left by a run that ended before its destructor.
            // historico_fcp is missing from the grants on purpose: otherProgramAndPlainAccount
            // tests the program without the right to read it.
            db.exec(QStringLiteral(
                        "DROP USER IF EXISTS %1;\nCREATE USER %1 IDENTIFIED BY '%2';\n"
                        "GRANT SELECT ON `%3`.produto TO %1;\nGRANT SELECT ON `%3`.Configuracao TO %1;\n"
                        "GRANT SELECT, INSERT, UPDATE ON `%3`.fcpuf TO %1;\n"
                        "GRANT SELECT, INSERT, UPDATE, DELETE ON `%3`.UF TO %1;")
                        .arg(to, password, db.name()));
        }
    }
    ~PlainAccount() {
        for (const char* host : {"127.0.0.1", "localhost"})
            db.exec(QStringLiteral("DROP USER IF EXISTS '%1'@'%2';").arg(user, QLatin1String(host)));
    }
    // The same settings as the test's own, with just the login changed.
    ConnectionSettings settings() const {
        ConnectionSettings s = db.settings();
        s.user = user;
        s.password = password;
        return s;
    }
};
} // namespace

// The tests build their own Grid or UfFixture, so they do not depend on each other's rows; what
// they share is the user name set once in initTestCase.
class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
        // The awkward name is in the expected rows too, so a name cut, escaped twice or altered on
        // its way to the table fails the comparison.
        WriteOrigin::setUserName(kUser);
    }
    void eachWriteLeavesItsRows_data();
    void eachWriteLeavesItsRows();
    void originFollowsEachWrite();
    void adhesionFlip();
    void otherProgramAndPlainAccount();
    void cellAndUfLists();
    void withoutHistory();
};

// The action is a small command that eachWriteLeavesItsRows takes apart: the first word picks the
// kind of input, the rest is the text typed or pasted. Values are entered with a decimal comma and
// come back from the database with a point. The rows are the whole history of fcpuf afterwards, so
// an empty list means that nothing may be recorded.
void TestHistory::eachWriteLeavesItsRows_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("rows");
    const QString who = QStringLiteral(" | ") + kUser + QStringLiteral(" | ");
    QTest::newRow("typed cell, changed")
        << "type BA 1,25" << QStringList{"A BA 22030000 1.5>1.25" + who + "Digitação na grade"};
    // CE has no stored value for 22030000, so the write is an insert (I) with no old value, where
    // the BA case above is an update (A).
    QTest::newRow("typed cell, new row")
        << "type CE 0,5" << QStringList{"I CE 22030000 NULL>0.5" + who + "Digitação na grade"};
    // Emptying a cell keeps its row in fcpuf and sets the percentage to NULL, hence an A and not
    // an E.
    QTest::newRow("emptied cell") << "empty BA"
                                  << QStringList{"A BA 22030000 1.5>NULL" + who + "Digitação na grade"};
    QTest::newRow("same value typed again: no row") << "type BA 1,5" << QStringList{};
    QTest::newRow("single value pasted")
        << "paste1 0,75" << QStringList{"A BA 22030000 1.5>0.75" + who + "Colagem na grade"};
    // Six cells give three entries: product 2 repeats the values of product 1 for the same NCM,
    // and CE of 39269090 already holds 0.25.
    QTest::newRow("block pasted")
        // BA and CE of two products of one NCM, then of another NCM whose CE stays as it is
        << "paste 1\t0,3\n1\t0,3\n0,1\t0,25"
        << QStringList{"A BA 22030000 1.5>1" + who + "Colagem na grade",
                       "I CE 22030000 NULL>0.3" + who + "Colagem na grade",
                       "I BA 39269090 NULL>0.1" + who + "Colagem na grade"};
    QTest::newRow("import") << "import"
                            << QStringList{"A BA 22030000 1.5>2" + who + "Importação de tabela ba.csv",
                                           "I BA 48202000 NULL>0.5" + who + "Importação de tabela ba.csv"};
    // Four products are listed but they have three NCMs, so there are three entries: one update,
    // as BA of 22030000 held 1.5, and two inserts.
    QTest::newRow("Aplicar") << "apply"
                             << QStringList{
                                    "A BA 22030000 1.5>0.2" + who + "Aplicar a todos os NCMs listados",
                                    "I BA 39269090 NULL>0.2" + who + "Aplicar a todos os NCMs listados",
                                    "I BA 48202000 NULL>0.2" + who + "Aplicar a todos os NCMs listados"};
}

void TestHistory::eachWriteLeavesItsRows() {
    QFETCH(QString, action);
    QFETCH(QStringList, rows);
    Grid t;
    t.start();
    // All actions start from the BA cell of product 1, whose NCM 22030000 has 1.5 stored; a "type"
    // action then moves to the UF it names.
    QVERIFY(t.go(1, QStringLiteral("_BA")));
    if (action.startsWith(QLatin1String("type "))) {
        // In "type CE 0,5" the UF stands at positions 5 and 6 and the value begins at 8, which
        // gives the field "_CE" and the keys "0,5" with Enter.
        QVERIFY(t.go(1, u'_' + action.mid(5, 2)));
        t.keys(action.mid(8) + QStringLiteral("{Enter}"));
    } else if (action == QLatin1String("empty BA")) {
        t.keys(QStringLiteral("{F2}{Del}{Enter}"));
    } else if (action.startsWith(QLatin1String("paste1 "))) {
        QGuiApplication::clipboard()->setText(action.mid(7));
        QTest::keyClick(t.g, Qt::Key_V, Qt::ControlModifier);
    } else if (action.startsWith(QLatin1String("paste "))) {
        // The rest is taken whole, with its tabs and line breaks, since they mark the columns and
        // rows of the block. "paste1" does not match this prefix, whose sixth character is a
        // blank.
        QGuiApplication::clipboard()->setText(action.mid(6));
        QTest::keyClick(t.g, Qt::Key_V, Qt::ControlModifier);
    } else if (action == QLatin1String("import")) {
        // The prompt's answer is set before the trigger, which asks for the file at once. The
        // file's name is part of the expected origin, "Importação de tabela ba.csv".
        t.prompts.fileAnswer = t.file(QStringLiteral("tabela ba.csv"), "22030000;2\r\n48202000;0,5\r\n");
        // The import writes after its preview is accepted, so the click on btnGravar is queued
        // before the trigger below blocks.
        t.whenShown<FcpImportPreview>([](FcpImportPreview* p) {
            if (p)
                p->btnGravar->click();
        });
        QVERIFY(t.trigger(QStringLiteral("_BA"), "actImportar"));
    } else if (action == QLatin1String("apply")) {
        t.prompts.textAnswer = QStringLiteral("0,2");
        QVERIFY(t.trigger(QStringLiteral("_BA"), "actAplicar"));
    }
    // "Aplicar" asks first; nothing else may show a box.
    QCOMPARE(t.fx.boxes.texts().size(), action == QLatin1String("apply") ? 1 : 0);
    // The bulk writes go in no fixed order.
    QStringList written = historyRows(t.fx.db);
    // Both lists are sorted, so this test checks the content of the entries and not their order;
    // originFollowsEachWrite checks the order.
    written.sort();
    rows.sort();
    QCOMPARE(written, rows);
}

void TestHistory::originFollowsEachWrite() {
    // One session: a typed cell, a pasted one, a typed one again; then a new session after the
    // connection was closed, which must be told the user and origin again.
    Grid t;
    t.start();
    QVERIFY(t.go(1, QStringLiteral("_BA")));
    t.keys(QStringLiteral("1,25{Enter}"));
    // The cursor is placed anew before each write, so the test does not lean on where Enter or a
    // paste leaves it.
    QVERIFY(t.go(1, QStringLiteral("_CE")));
    QGuiApplication::clipboard()->setText(QStringLiteral("0,5"));
    QTest::keyClick(t.g, Qt::Key_V, Qt::ControlModifier);
    // Typing after a paste shows that the origin is renewed for each write: one kept from the
    // paste would give "Colagem na grade" in the third row.
    QVERIFY(t.go(1, QStringLiteral("_BA")));
    t.keys(QStringLiteral("1,3{Enter}"));
    // Closing drops the server session and whatever was set in it. The next typed value has to
    // reopen the connection, and its entry would lack the user and origin if the program believed
    // them still set.
    Dm->MyConnection1->close();
    QVERIFY(t.go(1, QStringLiteral("_BA")));
    t.keys(QStringLiteral("1,35{Enter}"));
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    const QString who = QStringLiteral(" | ") + kUser + QStringLiteral(" | ");
    // Compared unsorted, as the writes go one after another. The old values chain from row to row:
    // 1.5>1.25, then 1.25>1.3, then 1.3>1.35.
    QCOMPARE(historyRows(t.fx.db), (QStringList{"A BA 22030000 1.5>1.25" + who + "Digitação na grade",
                                                "I CE 22030000 NULL>0.5" + who + "Colagem na grade",
                                                "A BA 22030000 1.25>1.3" + who + "Digitação na grade",
                                                "A BA 22030000 1.3>1.35" + who + "Digitação na grade"}));
}

void TestHistory::adhesionFlip() {
    UfFixture f(true, historyScript());
    auto d = std::make_unique<TfrmAdesaoFCPUF>(nullptr);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    // The place of BA in Siglas serves as its row in the dialog, for the clicks here and for the
    // context menu below.
    const int ba = int(UfFixture::Siglas.indexOf(QStringLiteral("BA")));
    // Two clicks make two changes: the empty flag goes to N, then N goes to S. UF entries have no
    // NCM, so historyRows shows "-" for it.
    clickCell(d.get(), ba, flagColumn(d.get()));
    clickCell(d.get(), ba, flagColumn(d.get()));
    const QString who = QStringLiteral(" | ") + kUser + QStringLiteral(" | Adesão UF");
    QCOMPARE(historyRows(f.db, QStringLiteral("UF")), (QStringList{"A BA - >N" + who, "A BA - N>S" + who}));
    QCOMPARE(f.boxes.texts(), QStringList());

    // The dialog's context menu lists that UF row's changes, newest first.
    auto* menus = d->findChild<AdesaoHistoryMenu*>();
    QVERIFY(menus);
    std::unique_ptr<QMenu> menu(menus->buildMenu(ba, d.get()));
    QAction* entry = menu->findChild<QAction*>(QStringLiteral("actHistoricoAdesao"));
    QVERIFY(entry);
    QCOMPARE(entry->text(), QStringLiteral("Histórico da adesão de BA…"));
    QVERIFY(entry->isEnabled());
    QStringList shown;
    // Queued before the trigger, which blocks while the dialog is open. If no dialog comes, shown
    // stays empty and the size check below fails.
    QTimer::singleShot(0, d.get(), [&] {
        if (auto* h = d->findChild<FcpHistoryDialog*>()) {
            shown = shownRows(h);
            h->btnFechar->click();
        }
    });
    entry->trigger();
    QCOMPARE(shown.size(), 2);
    // Cutting off the first field leaves out the time, which the test cannot know. The rest is
    // user, old value, new value, origin and account; the second click comes first.
    QVERIFY2(shown[0].section(u'|', 1) ==
                 kUser + QStringLiteral("|N|S|Adesão UF|") + f.db.scalar(QStringLiteral("SELECT USER()")),
             qPrintable(shown[0]));
    QCOMPARE(shown[1].section(u'|', 2, 3), QStringLiteral("|N")); // "" was stored before
}

void TestHistory::otherProgramAndPlainAccount() {
    Grid t(true);
    // Declared after the Grid, so the accounts are dropped while the test's database is still
    // there.
    PlainAccount plain(t.fx.db);
    // Another program on its own session: no user, no origin, its account.
    {
        // A bare Connection sets no user and no origin, as a foreign program would not. The block
        // ends that session before the program's own writes start.
        Connection other;
        other.setSettings(plain.settings());
        other.open();
        other.execute(QStringLiteral("UPDATE fcpuf SET fcp = 0.5 WHERE uf = 'CE' AND ncm = '39269090'"));
        other.execute(QStringLiteral("DELETE FROM UF WHERE Sigla = 'TO'"));
    }
    // Read from the first entry and not put together here, because the server decides the host
    // part; the next check covers the user part.
    const QString account = t.fx.db.scalar(
        QStringLiteral("SELECT conta FROM historico_fcp WHERE tabela = 'fcpuf' ORDER BY id LIMIT 1"));
    QVERIFY2(account.startsWith(plain.user + u'@'), qPrintable(account));
    // value(0) gives an empty string when there is no entry, so a missing row fails the comparison
    // without an index out of range.
    QCOMPARE(historyRows(t.fx.db).value(0), "A CE 39269090 0.25>0.5 | NULL | NULL | " + account);
    // The deletion leaves an E with the old flag S and no new value.
    QCOMPARE(historyRows(t.fx.db, QStringLiteral("UF")).value(0), "E TO - S>NULL | NULL | NULL | " + account);

    // The program on that account: its writes are recorded (the triggers write under their
    // definer), but it may not read the history, and its entries say so.
    delete Dm;
    // Dm is the global data module. It is replaced before t.start(), so the grid works under the
    // restricted account, while t.fx.db keeps its own login and can still read the history. The
    // lambda closes Admin.ini before the constructor gets its path.
    Dm = new TDm(nullptr, [&] {
        const QString path = QDir(t.dir.path()).filePath(QStringLiteral("Admin.ini"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(TestDatabase::adminIniText(plain.settings())) < 0)
            qFatal("cannot write Admin.ini");
        return path;
    }());
    Dm->DataModuleCreate();
    t.start();
    QVERIFY(t.go(1, QStringLiteral("_BA")));
    t.keys(QStringLiteral("1,1{Enter}"));
    QCOMPARE(t.fx.boxes.texts(), QStringList());
    // Entry 0 is the other program's update, so the typed value is entry 1. Its account is that of
    // the session that wrote, although the trigger runs with its definer's rights.
    QCOMPARE(historyRows(t.fx.db).value(1),
             "A BA 22030000 1.5>1.1 | " + kUser + " | Digitação na grade | " + account);
    const std::unique_ptr<QMenu> m = t.menu(QStringLiteral("_BA"));
    for (const char* name : {"actHistoricoCelula", "actHistoricoUF"}) {
        QAction* a = t.entry(m.get(), name);
        QVERIFY(a);
        QVERIFY(!a->isEnabled());
        QVERIFY2(a->text().endsWith(QStringLiteral("(sem permissão de leitura)")), qPrintable(a->text()));
        // The tooltip has to name both the missing right and the account that lacks it, so that an
        // administrator knows what to grant.
        QVERIFY2(a->toolTip().contains(QStringLiteral("SELECT")) && a->toolTip().contains(plain.user),
                 qPrintable(a->toolTip()));
    }
}

void TestHistory::cellAndUfLists() {
    // Rows as the triggers would have left them, at known times, one of them by another program.
    const QString rows = QStringLiteral(
        "INSERT INTO historico_fcp (quando, tabela, operacao, uf, ncm, fcp_de, fcp_para, usuario, conta, "
        "origem) "
        "VALUES ('2026-03-02 10:00:00', 'fcpuf', 'I', 'BA', '22030000', NULL, 2, 'Ana', 'fcp@pc1', "
        "'Digitação na grade'),"
        " (DATE_SUB(NOW(), INTERVAL 1 DAY), 'fcpuf', 'A', 'BA', '22030000', 2, 1.5, NULL, 'erp@srv', NULL),"
        " (DATE_SUB(NOW(), INTERVAL 2 DAY), 'fcpuf', 'A', 'BA', '39269090', 0.5, NULL, 'Ana', 'fcp@pc1', "
        "'=cmd'),"
        " (DATE_SUB(NOW(), INTERVAL 1 DAY), 'fcpuf', 'A', 'CE', '22030000', 1, 0.5, 'Ana', 'fcp@pc1', "
        "'x');\n");
    Grid t(true);
    // Inserted after the Grid is built, because the script that brings historico_fcp runs in its
    // constructor, after the extra SQL it can be given.
    t.fx.db.exec(rows);
    t.start();
    const QString yesterday = QDateTime::currentDateTime().addDays(-1).toString(QStringLiteral("dd/MM/yyyy"));

    // The cell's list: that NCM in that UF only, newest first; another program named by its account.
    QStringList cell;
    t.whenShown<FcpHistoryDialog>([&](FcpHistoryDialog* d) {
        if (!d)
            return;
        cell = shownRows(d);
        d->btnFechar->click();
    });
    // Product 2 shares NCM 22030000 with product 1, so two of the four rows belong to this cell;
    // the others differ in NCM or in UF.
    QVERIFY(t.trigger(QStringLiteral("_BA"), "actHistoricoCelula", t.rowOf(2)));
    QCOMPARE(cell.size(), 2);
    QVERIFY2(cell[0].startsWith(yesterday) &&
                 cell[0].endsWith(QStringLiteral("||2|1,5|outro programa|erp@srv")),
             qPrintable(cell[0]));
    // The old value of an insert reads "(sem linha)", as there was no row, while a NULL in an
    // existing row reads "vazio".
    QCOMPARE(cell[1], QStringLiteral("02/03/2026 10:00:00|Ana|(sem linha)|2|Digitação na grade|fcp@pc1"));
    // The row the menu was opened on, not the cursor's: another NCM, another list.
    t.whenShown<FcpHistoryDialog>([&](FcpHistoryDialog* d) {
        if (!d)
            return;
        cell = shownRows(d);
        d->btnFechar->click();
    });
    // The cursor stands on product 1, with NCM 22030000. If the menu went by the cursor, the list
    // for product 3 would have two rows and not one.
    QCOMPARE(t.codeAt(t.g->currentRow()), 1);
    QVERIFY(t.trigger(QStringLiteral("_BA"), "actHistoricoCelula", t.rowOf(3)));
    QCOMPARE(cell.size(), 1);
    QVERIFY2(cell[0].endsWith(QStringLiteral("|Ana|0,5|vazio|=cmd|fcp@pc1")), qPrintable(cell[0]));

    // The UF's list: every NCM of BA within the period, which opens on the last 30 days; widened,
    // the older row comes too. Exported, a text that a spreadsheet would run is quoted off.
    QStringList ufRecent, ufAll;
    QByteArray csv;
    t.prompts.fileAnswer = QDir(t.dir.path()).filePath(QStringLiteral("historico.csv"));
    t.whenShown<FcpHistoryDialog>([&](FcpHistoryDialog* d) {
        if (!d)
            return;
        // Taken before the period is widened. The new date takes effect with btnFiltrar, and the
        // exports come after it, so the files hold all three rows of ufAll.
        ufRecent = shownRows(d);
        d->dtDesde->setDate(QDate(2026, 3, 1));
        d->btnFiltrar->click();
        ufAll = shownRows(d);
        d->btnExportar->click();
#ifdef QUORVANE_XLSX
        // The same button writes the workbook, the file's ending being what differs. The CSV path
        // is put back because the checks below open t.prompts.fileAnswer.
        const QString csvFile = t.prompts.fileAnswer;
        t.prompts.fileAnswer = QDir(t.dir.path()).filePath(QStringLiteral("historico.xlsx"));
        d->btnExportar->click();
        t.prompts.fileAnswer = csvFile;
#endif
        d->btnFechar->click();
    });
    QVERIFY(t.trigger(QStringLiteral("_BA"), "actHistoricoUF"));
    QCOMPARE(ufRecent.size(), 2);
    // The UF's list has a column for the NCM after the time, which the cell's list does not need.
    QVERIFY2(ufRecent[0].contains(QStringLiteral("|22030000||2|1,5|")), qPrintable(ufRecent[0]));
    QVERIFY2(ufRecent[1].contains(QStringLiteral("|39269090|Ana|0,5|vazio|=cmd|")), qPrintable(ufRecent[1]));
    QCOMPARE(ufAll.size(), 3);
    QCOMPARE(ufAll[2],
             QStringLiteral("02/03/2026 10:00:00|22030000|Ana|(sem linha)|2|Digitação na grade|fcp@pc1"));
    QFile f(t.prompts.fileAnswer);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The three bytes are the UTF-8 byte order mark, by which spreadsheets recognise the encoding;
    // they are cut off before the text is compared.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    QVERIFY2(text.startsWith(QStringLiteral("Quando;NCM;Usuário;De;Para;Origem;Conta\r\n")),
             qPrintable(text));
    // Fields are parted by semicolons because the comma is the decimal sign. The apostrophe before
    // =cmd is in the file alone; the dialog shows the text without it.
    QVERIFY2(text.contains(QStringLiteral(";39269090;Ana;0,5;vazio;'=cmd;fcp@pc1\r\n")), qPrintable(text));
    QVERIFY(text.endsWith(
        QStringLiteral("02/03/2026 10:00:00;22030000;Ana;(sem linha);2;Digitação na grade;fcp@pc1\r\n")));
#ifdef QUORVANE_XLSX
    // The workbook holds the same cells, every one as text, read back as a spreadsheet shows them.
    QFile book(QDir(t.dir.path()).filePath(QStringLiteral("historico.xlsx")));
    QVERIFY(book.open(QIODevice::ReadOnly));
    const XlsxReader::Sheet sheet = XlsxReader::firstSheet(book.readAll());
    QCOMPARE(sheet.error, QString());
    QStringList inBook;
    for (const DelimitedText::Record& r : sheet.rows)
        inBook.append(QStringList(r.fields).join(u'|'));
    // The workbook is compared with the dialog's own rows, so "=cmd" must stand there without an
    // apostrophe, as a text cell is not run.
    QCOMPARE(inBook, QStringList{QStringLiteral("Quando|NCM|Usuário|De|Para|Origem|Conta")} + ufAll);
#endif
    QCOMPARE(t.fx.boxes.texts(), QStringList());
}

void TestHistory::withoutHistory() {
    Grid t(false);
    t.start();
    const std::unique_ptr<QMenu> m = t.menu(QStringLiteral("_BA"));
    for (const char* name : {"actHistoricoCelula", "actHistoricoUF"}) {
        QAction* a = t.entry(m.get(), name);
        QVERIFY(a);
        QVERIFY(!a->isEnabled());
        // The reason differs from the one for a missing right: here the tooltip names the script
        // that sets the history up.
        QVERIFY2(a->toolTip().contains(QStringLiteral("sql/history.sql")), qPrintable(a->toolTip()));
    }
    QCOMPARE(t.entry(m.get(), "actHistoricoCelula")->text(), QStringLiteral("Histórico de BA neste NCM…"));
    QCOMPARE(t.entry(m.get(), "actHistoricoUF")->text(), QStringLiteral("Histórico de BA…"));
    // Every write works as before.
    QVERIFY(t.go(1, QStringLiteral("_BA")));
    t.keys(QStringLiteral("1,25{Enter}"));
    QVERIFY(t.go(3, QStringLiteral("_BA")));
    // Product 3 gets 0.1 in BA and 0.2 in CE; the second value is there to be overwritten by
    // "Aplicar" below.
    QGuiApplication::clipboard()->setText(QStringLiteral("0,1\t0,2"));
    QTest::keyClick(t.g, Qt::Key_V, Qt::ControlModifier);
    t.prompts.textAnswer = QStringLiteral("0,3");
    QVERIFY(t.trigger(QStringLiteral("_CE"), "actAplicar"));
    // The question counts NCMs and products apart: products 1 and 2 share one NCM, so four
    // products make three.
    QCOMPARE(t.fx.boxes.texts(), QStringList{"Gravar 0,30 em CE para 3 NCMs de 4 produtos listados?"});
    // The BA values are the typed 1.25 and the pasted 0.1. In CE the 0.3 replaces the pasted 0.2
    // and is added for the two NCMs that had no value.
    QCOMPARE(
        t.table(),
        QStringLiteral("BA:22030000=1.25;BA:39269090=0.1;CE:22030000=0.3;CE:39269090=0.3;CE:48202000=0.3"));
    t.w->close();

    // The adhesion dialog: its flip works, its entry is greyed with the same reason.
    auto d = std::make_unique<TfrmAdesaoFCPUF>(nullptr);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    // Row 0 is AC, the UF that the query below reads back.
    clickCell(d.get(), 0, flagColumn(d.get()));
    QCOMPARE(t.fx.db.scalar(QStringLiteral("SELECT UF_Aderiu_FCP FROM UF WHERE Sigla = 'AC'")),
             QStringLiteral("N"));
    std::unique_ptr<QMenu> dm(d->findChild<AdesaoHistoryMenu*>()->buildMenu(0, d.get()));
    QAction* a = dm->findChild<QAction*>(QStringLiteral("actHistoricoAdesao"));
    QVERIFY(a && !a->isEnabled());
    QVERIFY(a->toolTip().contains(QStringLiteral("sql/history.sql")));
    // The one box is still the question of "Aplicar"; the adhesion dialog added none.
    QCOMPARE(t.fx.boxes.texts().size(), 1);
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
