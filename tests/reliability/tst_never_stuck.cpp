// The program can always be ended and a cell always left, saves are committed whatever the
// server's default, and a long wait shows the wait cursor and ends with the server's message.
#include "tests/reliability/GridDriver.h"

#include "platform/db/ServerErrorText.h"
#include "platform/widgets/DbText.h"
#include "platform/widgets/ErrorHandler.h"
#include "platform/widgets/ServerWaitWindow.h"
#include "platform/widgets/ShownText.h"
#include "platform/widgets/WaitCursor.h"

#include <QLabel>
#include <QPushButton>

#include <QCursor>
#include <QGuiApplication>

#include <mysql.h>

using namespace reliability;

namespace {
const QString kLeaveQuestion = QStringLiteral("Sair sem gravar o valor digitado?");

// An account of its own for one test, with only the rights given, dropped afterwards.
class Account {
public:
    Account(TestDatabase& db, const QString& grants)
        : m_db(db), m_name(QStringLiteral("q_") + db.name().right(20)) {
        m_db.exec(
            QStringLiteral("DROP USER IF EXISTS '%1'@'%';\nCREATE USER '%1'@'%' IDENTIFIED BY 'senha';\n"
                           "GRANT %2 ON `%3`.* TO '%1'@'%';")
                .arg(m_name, grants, m_db.name()));
    }
    ~Account() { m_db.exec(QStringLiteral("DROP USER IF EXISTS '%1'@'%';").arg(m_name)); }
    const QString& name() const { return m_name; }
    // The program's connection, from its next statement on, as this account.
    void useFor(Connection* c) const {
        ConnectionSettings s = c->settings();
        s.user = m_name;
        s.password = QStringLiteral("senha");
        c->close();
        c->setSettings(s);
    }

private:
    TestDatabase& m_db;
    QString m_name;
};

// A second program holding the lock of one fcpuf row until it is closed.
std::unique_ptr<Connection> lockRow(TestDatabase& db, const QString& uf, const QString& ncm) {
    auto other = std::make_unique<Connection>();
    other->setSettings(db.settings());
    other->open();
    other->execute(QStringLiteral("SET autocommit = 0, innodb_lock_wait_timeout = 1"));
    other->execute(QStringLiteral("SELECT fcp FROM fcpuf WHERE uf = ? AND ncm = ? FOR UPDATE"), {uf, ncm});
    return other;
}

// @@autocommit of a session that sets nothing of its own, as any other client of the account gets.
QString autocommitOfAPlainSession(const ConnectionSettings& s) {
    MYSQL* m = mysql_init(nullptr);
    unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &tcp);
    QString value;
    if (mysql_real_connect(m, s.server.toUtf8().constData(), s.user.toUtf8().constData(),
                           s.password.toUtf8().constData(), s.database.toUtf8().constData(), unsigned(s.port),
                           nullptr, 0) &&
        mysql_query(m, "SELECT @@autocommit") == 0) {
        if (MYSQL_RES* r = mysql_store_result(m)) {
            if (MYSQL_ROW row = mysql_fetch_row(r))
                value = QString::fromUtf8(row[0]);
            mysql_free_result(r);
        }
    } else {
        value = QString::fromUtf8(mysql_error(m));
    }
    mysql_close(m);
    return value;
}

// What the user saw of the cursor during waits: its shape each time the wait cursor came up.
struct CursorWatch {
    QList<int> shapes;
    std::function<void()> also; // what else to note at that moment
    CursorWatch() {
        WaitCursor::instance()->onShown = [this] {
            const QCursor* c = QGuiApplication::overrideCursor();
            shapes.append(c ? int(c->shape()) : -1);
            if (also)
                also();
        };
    }
    ~CursorWatch() { WaitCursor::instance()->onShown = nullptr; }
};
} // namespace

class TestNeverStuck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Quorvane")); }
    void closingAfterAFailedSave_data();
    void closingAfterAFailedSave();
    void savesAreCommittedWhenTheServerSaysOtherwise();
    void rowLockWaitEndsWithTheServersMessage();
    void sessionGivesUpOnMetadataLocks();
    void slowConnectionAttemptShowsTheWaitCursor();
    void heldRepliesCanBeGivenUp_data();
    void heldRepliesCanBeGivenUp();
    void longDescriptionShowsOneLine();
};

void TestNeverStuck::closingAfterAFailedSave_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("before"); // keys after the failed save, before the window is closed
    QTest::addColumn<bool>("leave");     // the answer to the question, when it is asked
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    for (const char* fault : {"server stopped", "no write right"}) {
        const QString f = QLatin1String(fault);
        QTest::addRow("%s, Esc, close", fault) << f << "{Esc}" << false << false << true;
        QTest::addRow("%s, close, Sim", fault) << f << "" << true << true << true;
        QTest::addRow("%s, close, Não", fault) << f << "" << false << true << false;
    }
    QTest::newRow("value above the limit, close, Sim") << "above the limit"
                                                       << "" << true << true << true;
}

void TestNeverStuck::closingAfterAFailedSave() {
    QFETCH(QString, fault);
    QFETCH(QString, before);
    QFETCH(bool, leave);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    GridDriver d(defaultFixture(), fault == "server stopped");
    std::unique_ptr<Account> readOnly;
    if (fault == "no write right") {
        readOnly = std::make_unique<Account>(d.fx.db, QStringLiteral("SELECT"));
        readOnly->useFor(Dm->MyConnection1);
        d.w->Filtra();
    }
    QVERIFY(d.go(1, "_BA"));
    if (fault == "server stopped") {
        d.relay->cutAll();
        d.relay->setRefuse(true);
    }
    const QString typed = fault == "above the limit" ? QStringLiteral("7") : QStringLiteral("1");
    d.keys(typed + "{Enter}");
    QCOMPARE(d.currentField(), QStringLiteral("_BA"));
    QCOMPARE(d.fx.boxes.boxes.size(), 1); // the save's error, or the refusal
    d.keys(before);
    d.fx.boxes.askAnswer = leave;
    d.w->close();

    QStringList kinds;
    for (const auto& b : d.fx.boxes.boxes)
        kinds.append(b.kind == RecordingMessageBoxes::Box::Question ? b.text : QStringLiteral("error"));
    // The error of the first attempt; when the close tries again, its error and the question.
    QStringList expected{QStringLiteral("error")};
    if (asked)
        expected << QStringLiteral("error") << kLeaveQuestion;
    QCOMPARE(kinds, expected);
    QCOMPARE(d.w->isVisible(), !closed);
    if (!closed) {
        QCOMPARE(d.currentField(), QStringLiteral("_BA"));
        QVERIFY(d.g->isEditorOpen());
        QCOMPARE(d.g->editor()->text(), typed);
    }
    d.relay->setRefuse(false);
    QCOMPARE(d.writes(), QStringList());
}

void TestNeverStuck::savesAreCommittedWhenTheServerSaysOtherwise() {
    // The server turns autocommit off for this account, as init_connect can for every account
    // without the SUPER right.
    GridDriver d(defaultFixture(), false);
    Account account(d.fx.db, QStringLiteral("SELECT, INSERT, UPDATE"));
    d.fx.db.exec(
        QStringLiteral("SET GLOBAL init_connect = "
                       "'SET autocommit = IF(SUBSTRING_INDEX(USER(), ''@'', 1) = ''%1'', 0, @@autocommit)';")
            .arg(account.name()));
    struct Restore {
        TestDatabase& db;
        ~Restore() { db.exec(QStringLiteral("SET GLOBAL init_connect = '';")); }
    } restore{d.fx.db};
    account.useFor(Dm->MyConnection1);
    d.w->Filtra();
    QCOMPARE(Dm->MyConnection1->settings().user, account.name());
    QCOMPARE(autocommitOfAPlainSession(Dm->MyConnection1->settings()), QStringLiteral("0"));

    QVERIFY(d.go(1, "_BA"));
    d.keys("1,25{Enter}");
    QVERIFY(d.fx.boxes.boxes.isEmpty());
    // Another connection sees the save at once; the row is not left locked either.
    QCOMPARE(d.fx.stored("BA", "N1"), QStringLiteral("1.25"));
    auto other = lockRow(d.fx.db, QStringLiteral("BA"), QStringLiteral("N1"));
    other->close();
}

void TestNeverStuck::rowLockWaitEndsWithTheServersMessage() {
    GridDriver d(defaultFixture(), false);
    CursorWatch watch;
    QVERIFY(d.go(1, "_CE"));
    // InnoDB's wait, made short for the test: the save waits a second, then gives up.
    Dm->MyConnection1->execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
    auto other = lockRow(d.fx.db, QStringLiteral("CE"), QStringLiteral("N1"));
    QVERIFY(watch.shapes.isEmpty());

    d.keys("1,75{Enter}");
    QCOMPARE(d.fx.boxes.texts(),
             QStringList{ServerErrorText::explanation(1205) +
                         QStringLiteral("\n\nLock wait timeout exceeded; try restarting transaction.")});
    QCOMPARE(watch.shapes, QList<int>{int(Qt::WaitCursor)});
    QVERIFY(!WaitCursor::instance()->isShowing());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // The typed value is kept in its cell, and saved once the lock is gone.
    QCOMPARE(d.currentField(), QStringLiteral("_CE"));
    QCOMPARE(d.g->editor()->text(), QStringLiteral("1,75"));
    other->close();
    d.keys("{Enter}");
    QCOMPARE(d.currentField(), QStringLiteral("_DF"));
    QCOMPARE(d.fx.stored("CE", "N1"), QStringLiteral("1.75"));
}

void TestNeverStuck::sessionGivesUpOnMetadataLocks() {
    GridDriver d(defaultFixture(), false);
    Connection* c = Dm->MyConnection1;
    c->close();
    c->open();
    auto value = [c](const char* variable) {
        Query q(c);
        q.setSql(QStringLiteral("SELECT CAST(@@SESSION.%1 + 0 AS CHAR) AS v").arg(QLatin1String(variable)));
        Field* v = q.addField(QStringLiteral("v"), FieldType::String, 20);
        q.open();
        return v->asString();
    };
    QCOMPARE(value("lock_wait_timeout"), QStringLiteral("60"));
    QCOMPARE(value("autocommit"), QStringLiteral("1"));
}

void TestNeverStuck::slowConnectionAttemptShowsTheWaitCursor() {
    GridDriver d; // through the relay
    CursorWatch watch;
    QList<bool> openWhenShown;
    watch.also = [&] { openWhenShown.append(Dm->MyConnection1->isOpen()); };
    // Any wait on the server counts here, so that the test does not race the glance.
    const auto glance = ServerBusy::glance();
    ServerBusy::setGlance(std::chrono::milliseconds(0));
    Dm->MyConnection1->close();
    d.relay->setDelay(100);
    d.w->Filtra();
    d.relay->setDelay(0);
    ServerBusy::setGlance(glance);
    QVERIFY(d.fx.boxes.boxes.isEmpty());
    // Shown once, while the connection was still being made, and gone when the listing was in.
    QCOMPARE(watch.shapes, QList<int>{int(Qt::WaitCursor)});
    QCOMPARE(openWhenShown, QList<bool>{false});
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(d.w->myqryFCP->recordCount(), 3);
}

void TestNeverStuck::heldRepliesCanBeGivenUp_data() {
    QTest::addColumn<QString>("during");
    QTest::newRow("a save") << "save";
    QTest::newRow("a filtered listing") << "filter";
    QTest::newRow("the whole listing") << "listing";
}

void TestNeverStuck::heldRepliesCanBeGivenUp() {
    // A relay that holds the server's replies, as a dead VPN or a suspended server does.
    QFETCH(QString, during);
    GridDriver d; // through the relay
    QVERIFY(d.go(1, "_BA"));
    WaitCursor* cursor = WaitCursor::instance();
    const auto windowAfter = cursor->windowAfter();
    cursor->setWindowAfter(std::chrono::milliseconds(300));
    QStringList shown;
    cursor->onWindowShown = [&](ServerWaitWindow* window) {
        shown.append(window->lblEspera->text());
        window->btnCancelar->click();
    };
    struct Restore {
        WaitCursor* cursor;
        std::chrono::milliseconds after;
        ~Restore() {
            cursor->onWindowShown = nullptr;
            cursor->setWindowAfter(after);
        }
    } restore{cursor, windowAfter};

    d.relay->setHoldReplies(true);
    if (during == QLatin1String("save")) {
        d.keys("1,25{Enter}");
        // The typed value stays in its cell, the cursor with it.
        QCOMPARE(d.currentField(), QStringLiteral("_BA"));
        QCOMPARE(d.g->editor()->text(), QStringLiteral("1,25"));
    } else {
        d.w->edtFiltro->setText(during == QLatin1String("filter") ? QStringLiteral("N1") : QString());
        QVERIFY(!guarded([&] { d.w->Filtra(); }));
    }
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(QStringLiteral("Aguardando o servidor…")), qPrintable(shown.first()));
    QCOMPARE(d.fx.boxes.texts(), QStringList{withFullStop(Connection::cancelledWaitText())});
    QVERIFY(!cursor->isShowing());
    QCOMPARE(cursor->waitWindow(), nullptr);
    QVERIFY(!Dm->MyConnection1->isOpen());

    // The next action opens the connection again and works.
    d.relay->setHoldReplies(false);
    if (during == QLatin1String("save")) {
        d.keys("{Enter}");
        QCOMPARE(d.currentField(), QStringLiteral("_CE"));
    } else {
        d.w->Filtra();
        QVERIFY(d.w->myqryFCP->recordCount() >= 2);
        QVERIFY(d.go(1, "_BA"));
        d.keys("1,25{Enter}");
    }
    QCOMPARE(d.fx.stored("BA", "N1"), QStringLiteral("1.25"));
    QCOMPARE(d.fx.boxes.texts().size(), 1);
}

void TestNeverStuck::longDescriptionShowsOneLine() {
    GridDriver d(defaultFixture(), false);
    const QString first = QStringLiteral("Primeira linha");
    d.fx.db.exec(QStringLiteral(
        "ALTER TABLE produto DROP KEY idx_produto_descricao, MODIFY descricao MEDIUMTEXT NULL;"));
    d.fx.db.exec(
        QStringLiteral("UPDATE produto SET descricao = CONCAT('%1', CHAR(10), REPEAT('x', 1048576)) "
                       "WHERE codigoproduto = 2;\n"
                       "UPDATE produto SET descricao = REPEAT('y', 1048576) WHERE codigoproduto = 3;")
            .arg(first));
    d.w->Filtra();
    QVERIFY(d.go(2, "_AC"));
    QCOMPARE(d.w->dbtxtdescricao->text(), first + QChar(0x2026));
    QVERIFY(d.go(3, "_AC"));
    QCOMPARE(d.w->dbtxtdescricao->text(), QString(ShownText::kMaxChars, u'y') + QChar(0x2026));
    QVERIFY(d.w->dbtxtdescricao->height() < 2 * d.w->dbtxtdescricao->fontMetrics().height());
    QVERIFY(d.go(1, "_AC"));
    QCOMPARE(d.w->dbtxtdescricao->text(), QStringLiteral("Primeiro"));
}

QTEST_MAIN(TestNeverStuck)
#include "tst_never_stuck.moc"
