// The data module, the connection and the query against the private test server.
#include "data/UDM.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionLog.h"
#include "platform/db/DbError.h"
#include "platform/db/NumberText.h"
#include "platform/db/Query.h"
#include "platform/db/RowStream.h"
#include "platform/db/ServerErrorText.h"
#include "platform/widgets/ErrorHandler.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <mysql.h>

#include <future>

namespace {
// Writes the settings as an INI file into the caller's temporary directory and returns its path,
// so a test can hand a TDm exactly the connection it wants. The directory object must outlive
// every use of the path, because QTemporaryDir deletes its contents when destroyed. An existing
// file is overwritten.
QString writeIni(QTemporaryDir& dir, const ConnectionSettings& s) {
    const QString path = dir.filePath(QStringLiteral("Admin.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QString text = QStringLiteral("[LOCAL]\r\n");
    // A null server or database name leaves its key out of the file. The failure case "nodatabase"
    // relies on this: it sets the name to QString(), which is null, so no BANCO line is written at
    // all.
    if (!s.server.isNull())
        text += QStringLiteral("SERVIDOR=%1\r\n").arg(s.server);
    text += QStringLiteral("PORTA=%1\r\n").arg(s.port);
    if (!s.database.isNull())
        text += QStringLiteral("BANCO=%1\r\n").arg(s.database);
    text += QStringLiteral("USUARIO=%1\r\nSENHA=%2\r\n").arg(s.user, s.password);
    f.write(text.toUtf8());
    return path;
}

// Port 1 is privileged and listened on by nothing on a test machine.
int closedPort() {
    return 1;
}

// Collects what the connection's logging category writes while it lives.
class LogSink {
public:
    // A Qt message handler is a plain function without an object, so the sink publishes its own
    // list through the static pointer. That allows one living sink at a time: a second one would
    // redirect the lines to itself and clear the pointer when it ends.
    LogSink() : m_previous(qInstallMessageHandler(&LogSink::handle)) { s_lines = &m_lines; }
    ~LogSink() {
        // The former handler goes back in before the pointer is cleared, and handle() also tests
        // the pointer, so a message arriving in between is not written to a dead list.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList& lines() const { return m_lines; }
    QString all() const { return m_lines.join(u'\n'); }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        // Categories are compared by their text, not by pointer. Messages of other categories are
        // dropped while the sink lives, not passed on to the previous handler.
        if (s_lines && context.category && QByteArray(context.category) == lcConnection().categoryName())
            s_lines->append(text);
    }
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous;
};
} // namespace

// Qt Test pairs each function with the one named like it plus _data and runs it once per row of
// that table. Tests that need tables build their own TestDatabase inside the function, so no slot
// keeps state in the class for the next one.
class TestDb : public QObject {
    Q_OBJECT
private slots:
    void dataModuleFailures_data();
    void dataModuleFailures();
    void configurationRows_data();
    void configurationRows();
    void accentsRoundTrip();
    void fullStop_data();
    void fullStop();
    void errorHandlerShowsAndAbortIsSilent();
    void serverErrorsExplained_data();
    void serverErrorsExplained();
    void queryBindsNamedParametersEverywhere();
    void queryChecksFieldsByName_data();
    void queryChecksFieldsByName();
    void longTextsArriveWhole();
    void rowsInBatchesAsOneByOne_data();
    void rowsInBatchesAsOneByOne();
    void lostConnectionReopensOnNextStatement();
    void recordsReadBackExactly();
    void editablePostAndCheck();
    void connectionLog_data();
    void connectionLog();
    void numberReading_data();
    void numberReading();
    void numberDisplay_data();
    void numberDisplay();
};

// The first four faults stop the connection from opening; the others appear only once it is open,
// which is what connectionOpen records. Code 0 marks errors raised by the data layer itself about
// fields, where the server reported nothing wrong.
void TestDb::dataModuleFailures_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("textPart");
    QTest::addColumn<bool>("connectionOpen");
    QTest::newRow("unknown host") << "host" << 2005 << "Unknown server host" << false;
    QTest::newRow("closed port") << "port" << 2003 << "Can't connect" << false;
    QTest::newRow("wrong password") << "password" << 1045 << "Access denied" << false;
    QTest::newRow("unknown database") << "database" << 1049 << "Unknown database" << false;
    // The server accepts a login that names no database, so this fault surfaces at the first
    // statement that needs a table. That is why the connection is expected to be open although the
    // module failed.
    QTest::newRow("no database named") << "nodatabase" << 1046 << "No database selected" << true;
    QTest::newRow("Configuracao missing") << "notable" << 1146 << "Configuracao" << true;
    QTest::newRow("Nome missing") << "nonome" << 0 << "Field 'Nome' not found" << true;
    QTest::newRow("Controle missing") << "nocontrole" << 0 << "Field 'Controle' not found" << true;
    QTest::newRow("Nome numeric") << "nomenumeric" << 0 << "Type mismatch for field 'Nome'" << true;
}

// Applies one fault, either to the settings before they are written or to the table Configuracao
// on the server, then starts the data module and checks the error as well as the state it leaves
// behind.
void TestDb::dataModuleFailures() {
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(QString, textPart);
    QFETCH(bool, connectionOpen);

    TestDatabase db;
    ConnectionSettings s = db.settings();
    if (fault == "host")
        s.server = QStringLiteral("no-such-host.invalid");
    else if (fault == "port")
        s.port = closedPort();
    else if (fault == "password")
        s.password = QStringLiteral("wrong-password");
    else if (fault == "database")
        s.database = QStringLiteral("no_such_database_here");
    else if (fault == "nodatabase")
        s.database = QString();
    else if (fault == "notable")
        db.exec(QStringLiteral("DROP TABLE Configuracao;"));
    else if (fault == "nonome")
        db.exec(QStringLiteral("ALTER TABLE Configuracao DROP COLUMN Nome;"));
    else if (fault == "nocontrole")
        db.exec(QStringLiteral("ALTER TABLE Configuracao DROP COLUMN Controle;"));
    else if (fault == "nomenumeric")
        db.exec(QStringLiteral("ALTER TABLE Configuracao MODIFY Nome INT;"));

    QTemporaryDir dir;
    // The module is built outside the try block: the failure is expected from DataModuleCreate,
    // and an exception from the constructor would escape and fail the test.
    TDm dm(nullptr, writeIni(dir, s));
    try {
        dm.DataModuleCreate();
        QFAIL("DataModuleCreate should have failed");
    } catch (const DbError& e) {
        QCOMPARE(e.code(), code);
        QVERIFY2(e.text().contains(textPart), qPrintable(e.text()));
        // An error text may reach the screen, so it must not quote the password. The second
        // condition is needed because every string contains the empty one, and a server without a
        // password would otherwise fail here.
        QVERIFY2(!e.text().contains(s.password) || s.password.isEmpty(), "the password leaked");
    }
    QCOMPARE(dm.MyConnection1->isOpen(), connectionOpen);
    // After a failed start the dataset must be closed, and its field must still be readable as an
    // empty text rather than throw.
    QVERIFY(!dm.tbConfiguracao->isActive());
    QCOMPARE(dm.tbConfiguracaoNome->asString(), QString());
}

// An empty table and a null name both have to read as an empty text; neither counts as an error
// when the module starts.
void TestDb::configurationRows_data() {
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty table") << ""
                                 << "";
    QTest::newRow("one row") << "(1, 'Comercial Exemplo Ltda.')"
                             << "Comercial Exemplo Ltda.";
    QTest::newRow("null name") << "(1, NULL)"
                               << "";
}

void TestDb::configurationRows() {
    QFETCH(QString, rows);
    QFETCH(QString, name);
    TestDatabase db;
    // The empty-table row has to skip the statement, since an INSERT with nothing after VALUES is
    // a syntax error.
    if (!rows.isEmpty())
        db.exec(QStringLiteral("INSERT INTO Configuracao (Controle, Nome) VALUES %1;").arg(rows));
    QTemporaryDir dir;
    TDm dm(nullptr, writeIni(dir, db.settings()));
    dm.DataModuleCreate();
    QVERIFY(dm.MyConnection1->isOpen());
    QVERIFY(dm.tbConfiguracao->isActive());
    QCOMPARE(dm.tbConfiguracaoNome->asString(), name);
}

void TestDb::accentsRoundTrip() {
    // The test server speaks latin1 by default: the handshake's utf8mb4 must still bring the text
    // back as it was written.
    TestDatabase db;
    const QString name = QStringLiteral("Comércio São João — Lápis nº 2 Ação");
    Connection writer;
    writer.setSettings(db.settings());
    // The name is written through Connection with bound parameters, so this test covers the
    // sending direction too, not only the reading done by the data module below.
    writer.execute(QStringLiteral("INSERT INTO Configuracao (Controle, Nome) VALUES (?, ?)"), {1, name});
    // Looks at the stored bytes, because a text encoded wrongly on the way in and wrongly again on
    // the way out would still read back right. An é must be stored as C3A9; encoded twice it would
    // be C383C2A9. HEX answers in capitals, hence toUpper.
    QCOMPARE(db.scalar(QStringLiteral("SELECT HEX(Nome) FROM Configuracao")),
             QString::fromLatin1(name.toUtf8().toHex().toUpper()));
    QTemporaryDir dir;
    TDm dm(nullptr, writeIni(dir, db.settings()));
    dm.DataModuleCreate();
    QCOMPARE(dm.tbConfiguracaoNome->asString(), name);
}

// The rows pin one rule: a stop is added when the last character comes after '.' in code order. So
// '/' (2F), digits and letters get one, while '-' (2D), ')' (29), the quote (27), '!' (21) and the
// blank (20) do not, nor does the stop itself (2E).
void TestDb::fullStop_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "No database selected"
                            << "No database selected.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("exclamation") << "Stop!"
                                 << "Stop!";
    QTest::newRow("closing parenthesis") << "Error (2003)"
                                         << "Error (2003)";
    QTest::newRow("digit") << "code 42"
                           << "code 42.";
    QTest::newRow("slash is above the stop") << "a/b"
                                             << "a/b.";
    QTest::newRow("hyphen is below") << "a-"
                                     << "a-";
    QTest::newRow("quote is below") << "Unknown database 'x'"
                                    << "Unknown database 'x'";
    QTest::newRow("blank") << "trailing "
                           << "trailing ";
    QTest::newRow("accent") << "Não"
                            << "Não.";
    // An empty text has no last character to judge and must stay empty instead of becoming a lone
    // stop.
    QTest::newRow("empty") << ""
                           << "";
}

void TestDb::fullStop() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(withFullStop(text), shown);
}

void TestDb::errorHandlerShowsAndAbortIsSilent() {
    RecordingMessageBoxes boxes;
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvane"));
    // guarded catches the exception and returns false. The box gets the text with its full stop
    // added, and the application's display name as caption, which is why that name is set first.
    QVERIFY(!guarded([] { throw DbError(QStringLiteral("No database selected"), 1046); }));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].kind, RecordingMessageBoxes::Box::Error);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Quorvane"));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("No database selected."));
    // Abort also makes guarded return false, but the count of boxes must stay at one: it ends an
    // action without telling the user anything.
    QVERIFY(!guarded([] { throw Abort(); }));
    QCOMPARE(boxes.boxes.size(), 1);
    // refuse throws as well, yet its box is of another kind with the fixed caption ERRO, not the
    // application's name.
    QVERIFY(!guarded([] { refuse(QStringLiteral("Valor deve ser até 2,00%")); }));
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.boxes[1].kind, RecordingMessageBoxes::Box::Refusal);
    QCOMPARE(boxes.boxes[1].caption, QStringLiteral("ERRO"));
}

// The sentenceStart column holds just the beginning of the Portuguese sentence. The choice does
// not rest on the code alone: 2013 with the client library's text gets the sentence about the lost
// connection, while 2013 with cancelledWaitText is shown unchanged.
void TestDb::serverErrorsExplained_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sentenceStart"); // empty: the text is shown as it stands
    const QString lost = QStringLiteral("A conexão com o servidor do banco de dados caiu.");
    QTest::newRow("lost during a statement") << 2013 << "Lost connection to server during query" << lost;
    QTest::newRow("gone away") << 2006 << "Server has gone away" << lost;
    QTest::newRow("lost while reading")
        << 2055 << "Lost connection to server at 'reading initial communication packet'" << lost;
    QTest::newRow("cluster node not ready") << 1047 << "WSREP has not yet prepared node for application use"
                                            << "O servidor do banco de dados não está pronto para atender";
    QTest::newRow("server shutting down") << 1053 << "Server shutdown in progress"
                                          << "O servidor do banco de dados não está pronto para atender";
    QTest::newRow("conflict persisted")
        << 1213 << "Deadlock found when trying to get lock; try restarting transaction"
        << "Outra gravação dos mesmos percentuais";
    QTest::newRow("lock wait timed out") << 1205 << "Lock wait timeout exceeded; try restarting transaction"
                                         << "Outro usuário ou programa prende estes dados";
    QTest::newRow("refused login") << 1045 << "Access denied for user 'fcp'@'localhost' (using password: YES)"
                                   << "O servidor do banco de dados recusou o usuário ou a senha";
    QTest::newRow("refused database") << 1044 << "Access denied for user 'fcp'@'%' to database 'x'"
                                      << "O servidor do banco de dados recusou o usuário ou a senha";
    // The data layer's own texts (code 0) and codes without a sentence stay as they are.
    QTest::newRow("data layer's text") << 0 << "'1,2,3' is not a valid floating point value for field '_AC'"
                                       << "";
    QTest::newRow("no sentence for the code") << 1146 << "Table 't.Configuracao' doesn't exist"
                                              << "";
    // A wait the clerk gave up says in Portuguese already what became of the connection.
    QTest::newRow("wait given up") << 2013 << Connection::cancelledWaitText() << "";
}

void TestDb::serverErrorsExplained() {
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QString, sentenceStart);
    RecordingMessageBoxes boxes;
    QVERIFY(!guarded([&] { throw DbError(text, code); }));
    QCOMPARE(boxes.boxes.size(), 1);
    // An explained error shows the sentence, a blank line, then the original text with its full
    // stop. An unexplained one shows the original text alone.
    const QString expected = sentenceStart.isEmpty() ? withFullStop(text)
                                                     : ServerErrorText::explanation(code) +
                                                           QStringLiteral("\n\n") + withFullStop(text);
    QCOMPARE(boxes.boxes[0].text, expected);
    // The expected text is built with the same explanation() that is under test, so comparing with
    // it proves little about the wording. This check ties each code to its sentence independently.
    if (!sentenceStart.isEmpty())
        QVERIFY2(expected.startsWith(sentenceStart), qPrintable(expected));
}

// One named parameter is used twice and also appears inside quotes, where it has to stay a plain
// literal. With "12" only product 13 matches, through its ncm; product 12 does not, because its
// code is not searched and 'Caneta' does not begin with 12.
void TestDb::queryBindsNamedParametersEverywhere() {
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO produto (codigoproduto, descricao, ncm) VALUES (12, 'Caneta', "
                           "'96081000'), (13, 'Lápis', '12');"));
    Connection c;
    c.setSettings(db.settings());
    Query q(&c);
    q.setSql(QStringLiteral("select codigoproduto, descricao, ncm from produto where ncm = :codigo or "
                            "descricao like concat(:codigo, '%') or ':codigo' = 'x' order by codigoproduto"));
    q.addField(QStringLiteral("codigoproduto"), FieldType::Float);
    q.addField(QStringLiteral("descricao"), FieldType::String, 100);
    q.addField(QStringLiteral("ncm"), FieldType::String, 15);
    q.setParam(QStringLiteral("codigo"), QStringLiteral("12"));
    q.open();
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.fieldByName(QStringLiteral("descricao"))->asString(), QStringLiteral("Lápis"));
    // Setting the parameter and opening again must run the query with the new value, without
    // closing it first. "Can" now matches through the LIKE only and finds product 12.
    q.setParam(QStringLiteral("codigo"), QStringLiteral("Can"));
    q.open();
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.fieldByName(QStringLiteral("codigoproduto"))->asFloat(), 12.0);
}

// Fields are found by column name, so order and additional columns do not matter. An integer or
// decimal column may feed a Float field, but not the reverse: 7.5 for the Integer field is refused
// rather than cut to 7.
void TestDb::queryChecksFieldsByName_data() {
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("error");
    QTest::newRow("order free, extra column") << "select 1 as extra, 'x' as t, 2.5 as f, 7 as i"
                                              << "";
    QTest::newRow("integer for float") << "select 'x' as t, 2 as f, 7 as i"
                                       << "";
    QTest::newRow("decimal for float") << "select 'x' as t, cast(1.125 as decimal(7,4)) as f, 7 as i"
                                       << "";
    QTest::newRow("missing") << "select 'x' as t, 2.5 as f"
                             << "Field 'i' not found";
    QTest::newRow("float for integer") << "select 'x' as t, 2.5 as f, 7.5 as i"
                                       << "Type mismatch for field 'i', expecting: Integer actual: Float";
    QTest::newRow("text for float") << "select 'x' as t, 'y' as f, 7 as i"
                                    << "Type mismatch for field 'f', expecting: Float actual: String";
    QTest::newRow("number for text") << "select 3 as t, 2.5 as f, 7 as i"
                                     << "Type mismatch for field 't', expecting: String actual: Integer";
}

void TestDb::queryChecksFieldsByName() {
    QFETCH(QString, select);
    QFETCH(QString, error);
    Connection c;
    c.setSettings(TestDatabase::serverSettings());
    Query q(&c);
    q.setSql(select);
    Field* t = q.addField(QStringLiteral("t"), FieldType::String, 1);
    Field* f = q.addField(QStringLiteral("f"), FieldType::Float);
    Field* i = q.addField(QStringLiteral("i"), FieldType::Integer);
    // Both outcomes share this block. If a row names an error and open succeeds, the QVERIFY2
    // fails; if a row names none and open throws, the comparison with the empty text in the
    // handler fails.
    try {
        q.open();
        QVERIFY2(error.isEmpty(), "open should have failed");
        QCOMPARE(t->asString(), QStringLiteral("x"));
        // One check serves all the good rows, whose f is 2.5, 2 or 1.125 depending on the query.
        QVERIFY(f->asFloat() == 2.5 || f->asFloat() == 2.0 || f->asFloat() == 1.125);
        QCOMPARE(i->asInteger(), 7);
    } catch (const DbError& e) {
        QCOMPARE(e.text(), error);
        QVERIFY(!q.isActive());
    }
}

// The first text has 1200 characters but 2000 bytes in UTF-8, since ç and ã take two bytes each,
// so a length counted in characters or a fixed buffer would cut it.
void TestDb::longTextsArriveWhole() {
    Connection c;
    c.setSettings(TestDatabase::serverSettings());
    Query q(&c);
    q.setSql(QStringLiteral("select repeat('ção', 400) as t union all select 'curto'"));
    Field* t = q.addField(QStringLiteral("t"), FieldType::String);
    q.open();
    QCOMPARE(q.recordCount(), 2);
    QCOMPARE(t->asString(), QStringLiteral("ção").repeated(400));
    // Record numbers start at 0, so this is the second row. A short text after a long one shows
    // that nothing of the longer value is left over.
    q.setRecNo(1);
    QCOMPARE(t->asString(), QStringLiteral("curto"));
}

// Each row sets how the reading ends: to its last row, by an exception from the reader, or by an
// error of the server. stopAt and serverError are never both set.
void TestDb::rowsInBatchesAsOneByOne_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("stopAt");      // the reader's callback throws at this row (-1: never)
    QTest::addColumn<int>("serverError"); // the server's error partway (0: none)
    // Across many batches: nulls, empty texts (not null), texts longer than the fetch buffer.
    const QString cells =
        QStringLiteral("SELECT IF(seq % 7 = 0, NULL, seq / 4) AS n, IF(seq % 5 = 0, NULL, IF(seq % 5 = 1, '',"
                       " IF(seq % 997 = 0, REPEAT('ção', 200), CONCAT('t', seq)))) AS t FROM seq_1_to_%1%2");
    // n is null at multiples of 7; t is null at multiples of 5 and empty when the remainder by 5
    // is 1. Row 997 has remainder 2 and so gets 'ção' 200 times, 1000 bytes. The blank after each
    // modulus sign keeps arg() from taking it for a place marker.
    QTest::newRow("whole result") << cells.arg(30000).arg(QString()) << -1 << 0;
    QTest::newRow("reader gives up") << cells.arg(30000).arg(QString()) << 12345 << 0;
    // At row 40000 the condition evaluates a subquery that yields two rows, which the server
    // rejects with error 1242. By then earlier rows may already be on their way, so the failure
    // comes in the middle of the result and not at the start.
    QTest::newRow("server fails partway")
        << cells.arg(60000).arg(QStringLiteral(" WHERE IF(seq = 40000, (SELECT 1 UNION SELECT 2), 1)")) << -1
        << 1242;
}

// Runs the same statement twice, row by row for the reference and then in batches on another
// thread, and demands the same rows and the same error from both.
void TestDb::rowsInBatchesAsOneByOne() {
    // Read off the GUI thread, as the listing reads: the rows come off the network on a thread of
    // their own and reach the caller in batches, each cell exactly as a plain run gives it.
    QFETCH(QString, sql);
    QFETCH(int, stopAt);
    QFETCH(int, serverError);
    TestDatabase db;
    Connection c;
    c.setSettings(db.settings());
    const std::vector<RowStream::Kind> kinds{RowStream::Kind::Number, RowStream::Kind::Text};
    // Turns a row into text in which a null, an empty text and a missing text pointer look
    // different ("NULL", '' and "no text"), so that mixing them up shows in the comparison.
    auto line = [](const RowStream::Cell* cell) {
        QString s = cell[0].null ? QStringLiteral("NULL") : QString::number(cell[0].number);
        s += u'|';
        if (cell[1].null)
            s += QStringLiteral("NULL");
        else if (!cell[1].text)
            s += QStringLiteral("no text");
        else
            s += u'\'' + QString::fromUtf8(cell[1].text, qsizetype(cell[1].length)) + u'\'';
        return s;
    };
    QStringList expected;
    int expectedError = 0;
    // Rows received before the server's error stay in the list, so the batched reading must also
    // deliver everything that came before the failure.
    try {
        RowStream(c, sql, kinds).run({}, [&](const RowStream::Cell* cell) { expected.append(line(cell)); });
    } catch (const DbError& e) {
        expectedError = e.code();
    }
    QCOMPARE(expectedError, serverError);

    // A type of its own, unrelated to DbError, shows that whatever the callback throws comes out
    // of runInBatches unchanged.
    struct Stop {};
    QStringList got;
    int batches = 0, error = 0;
    bool stopped = false;
    // The async policy forces a separate thread, and get() waits for it to end. Only after that
    // may this thread read the captured lists and counters, which have no lock; get() also passes
    // on any exception not caught inside.
    std::async(std::launch::async, [&] {
        RowStream stream(c, sql, kinds);
        try {
            stream.runInBatches({}, [&](const RowStream::Cell* cell, size_t rows) {
                ++batches;
                for (size_t r = 0; r < rows; ++r) {
                    // With stopAt 12345 the rows 0 to 12344 are kept and the next one throws, in
                    // the middle of the callback's loop. A stopAt of -1 never equals a size.
                    if (got.size() == stopAt)
                        throw Stop{};
                    // A batch is one flat array with the cells row after row. With two kinds per
                    // row, row r begins at cell 2 * r; a third column would need 3 here.
                    got.append(line(cell + 2 * r));
                }
            });
        } catch (const Stop&) {
            stopped = true;
        } catch (const DbError& e) {
            error = e.code();
        }
    }).get();
    QCOMPARE(error, serverError);
    QCOMPARE(stopped, stopAt >= 0);
    // Guards the test itself: a result delivered in a single batch would not exercise the passage
    // from one batch to the next.
    QVERIFY(batches > 1);
    if (stopAt >= 0)
        expected = expected.mid(0, stopAt);
    // The sizes are compared first so that a missing or doubled row is reported as a count.
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(got, expected);
    // The rest of the result went with the statement: the connection reads the next one.
    QString next;
    RowStream(c, QStringLiteral("SELECT 'next'"), {RowStream::Kind::Text})
        .run({}, [&](const RowStream::Cell* cell) {
            next = QString::fromUtf8(cell[0].text, qsizetype(cell[0].length));
        });
    QCOMPARE(next, QStringLiteral("next"));
}

void TestDb::lostConnectionReopensOnNextStatement() {
    TestDatabase db;
    Connection c;
    c.setSettings(db.settings());
    c.open();
    // The server's id for this connection has to be read while it is open; the KILL is then sent
    // through db, so that c learns of the loss only when it next speaks to the server.
    const QString id = QString::number(mysql_thread_id(c.handle()));
    db.exec(QStringLiteral("KILL %1;").arg(id));
    try {
        c.execute(QStringLiteral("INSERT INTO fcpuf (uf, ncm, fcp) VALUES (?, ?, ?)"),
                  {QStringLiteral("AC"), QStringLiteral("1"), 1.5});
        QFAIL("the statement should have met the lost connection");
    } catch (const DbError& e) {
        QVERIFY2(isConnectionLost(e.code()), qPrintable(QString::number(e.code()) + e.text()));
    }
    // The failed statement leaves the connection marked as closed. The later execute has no open()
    // before it, so it must reconnect by itself using the settings it kept.
    QVERIFY(!c.isOpen());
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fcpuf")), QStringLiteral("0")); // not retried
    c.execute(QStringLiteral("INSERT INTO fcpuf (uf, ncm, fcp) VALUES (?, ?, ?)"),
              {QStringLiteral("AC"), QStringLiteral("1"), 1.5});
    QVERIFY(c.isOpen());
    QCOMPARE(db.scalar(QStringLiteral("SELECT fcp FROM fcpuf")).toDouble(), 1.5);
}

void TestDb::recordsReadBackExactly() {
    // Columns with few distinct values are kept as codes into a table of them, and turn into plain
    // arrays past 256 values, also when a value written later is the one too many.
    TestDatabase db;
    Connection c;
    c.setSettings(db.settings());
    Query q(&c);
    q.setSql(QStringLiteral(
        "select seq / 8 as many, seq % 3 as few, if(seq % 5 = 0, null, concat('t', seq % 4)) as t"
        " from seq_1_to_300"));
    // Of the 300 rows, many has 300 distinct values and passes the limit while loading; few has
    // three (0, 1, 2) and t four texts besides null, so both start out as codes.
    Field* many = q.addField(QStringLiteral("many"), FieldType::Float);
    Field* few = q.addField(QStringLiteral("few"), FieldType::Float);
    Field* t = q.addField(QStringLiteral("t"), FieldType::String);
    q.open();
    QCOMPARE(q.recordCount(), 300);
    // Rows count from 0 and seq from 1, so row 4 is seq 5, the first with a null t.
    for (int r = 0; r < 300; ++r) {
        const int seq = r + 1;
        QCOMPARE(q.valueAt(r, many->index()).toDouble(), seq / 8.0);
        QCOMPARE(q.valueAt(r, few->index()).toDouble(), double(seq % 3));
        QCOMPARE(q.isNullAt(r, t->index()), seq % 5 == 0);
        if (seq % 5 != 0)
            QCOMPARE(q.textAt(r, t->index()), QStringLiteral("t%1").arg(seq % 4));
    }
    for (int r = 0; r < 300; ++r)
        q.setStoredValue(r, few->index(), 0.001 * r); // 300 distinct values: past the table
    // Read in a second loop, after all the writes, so that values stored as codes before the
    // column changed its form are checked after the change.
    for (int r = 0; r < 300; ++r)
        QCOMPARE(q.valueAt(r, few->index()).toDouble(), 0.001 * r);
    // An invalid QVariant stores a null. Row 8, which is seq 9 and holds 9/8, must not be touched
    // by the write to its neighbour.
    q.setStoredValue(7, many->index(), QVariant());
    QVERIFY(q.isNullAt(7, many->index()));
    QCOMPARE(q.valueAt(8, many->index()).toDouble(), 9 / 8.0);
}

void TestDb::editablePostAndCheck() {
    TestDatabase db;
    db.exec(QStringLiteral(
        "INSERT INTO UF (Sigla, NOMEST, UF_Aderiu_FCP) VALUES ('AC', 'Acre', 'N'), ('BA', 'Bahia', 'S');"));
    Connection c;
    c.setSettings(db.settings());
    Query q(&c);
    // The order matters to the test: AC comes first and is the current row after open, so the row
    // deleted further down is the one being edited.
    q.setSql(QStringLiteral("select * from UF\norder by sigla;"));
    q.addField(QStringLiteral("ID"), FieldType::Integer);
    q.addField(QStringLiteral("Sigla"), FieldType::String, 2);
    q.addField(QStringLiteral("NOMEST"), FieldType::String, 25);
    Field* flag = q.addField(QStringLiteral("UF_Aderiu_FCP"), FieldType::String, 1);
    q.setUpdateSql(QStringLiteral("UPDATE UF\nSET\n  UF_Aderiu_FCP = :UF_Aderiu_FCP\nWHERE\n  ID = :Old_ID"));
    q.setInsertSql(QStringLiteral("INSERT INTO UF\n  (UF_Aderiu_FCP)\nVALUES\n  (:UF_Aderiu_FCP)"));
    q.setDeleteSql(QStringLiteral("DELETE FROM UF\nWHERE\n  ID = :Old_ID"));
    // The update and delete statements find their row by ID alone. That is why the ID of an
    // inserted row has to be known before the row can be edited or removed.
    q.setKeyField(QStringLiteral("ID"));
    q.open();
    // The same value written again still counts its row (found rows, not changed rows).
    q.edit();
    // The flag is 'N' already. MySQL by default reports changed rows, which would be 0 here and
    // look just like a row deleted by someone else.
    flag->setValue(QStringLiteral("N"));
    q.post();
    QCOMPARE(q.state(), Query::State::Browse);
    // A row deleted meanwhile: the post fails and the row stays in edit with the new value.
    db.exec(QStringLiteral("DELETE FROM UF WHERE Sigla = 'AC';"));
    q.edit();
    flag->setValue(QStringLiteral("S"));
    try {
        q.post();
        QFAIL("post should have failed");
    } catch (const DbError& e) {
        QCOMPARE(e.text(), QStringLiteral("Update failed. Found 0 records"));
    }
    // A failed post loses nothing the user typed: the query stays in edit with 'S', and only
    // cancel brings back the 'N' that was read.
    QCOMPARE(q.state(), Query::State::Edit);
    QCOMPARE(flag->asString(), QStringLiteral("S"));
    q.cancel();
    QCOMPARE(flag->asString(), QStringLiteral("N"));
    // An inserted row learns its id, so that it can be addressed again.
    q.append();
    flag->setValue(QStringLiteral("N"));
    q.post();
    const qint64 id = q.fieldByName(QStringLiteral("ID"))->asInteger();
    QVERIFY(id > 0);
    q.edit();
    flag->setValue(QStringLiteral("S"));
    q.post();
    QCOMPARE(db.scalar(QStringLiteral("SELECT UF_Aderiu_FCP FROM UF WHERE ID = ?"), {id}),
             QStringLiteral("S"));
    q.remove();
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM UF WHERE ID = ?"), {id}), QStringLiteral("0"));
}

// The rules the rows pin: comma or point as the decimal mark, but one mark in all; an optional
// sign; blanks around; one per cent sign at the end. Exponents, hex, NaN and infinity are refused.
// For invalid rows the value column is only a filler and is not compared.
void TestDb::numberReading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("comma") << "1,5" << true << 1.5;
    QTest::newRow("blanks around") << " 1,5 " << true << 1.5;
    QTest::newRow("integer") << "2" << true << 2.0;
    QTest::newRow("leading comma") << ",5" << true << 0.5;
    QTest::newRow("trailing comma") << "2," << true << 2.0;
    QTest::newRow("exponent") << "1e3" << false << 0.0;
    QTest::newRow("signed exponent") << "15e-1" << false << 0.0;
    QTest::newRow("per cent sign") << "1,5%" << true << 1.5;
    QTest::newRow("blank before the per cent sign") << " 1,5 % " << true << 1.5;
    QTest::newRow("per cent sign alone") << "%" << false << 0.0;
    QTest::newRow("two per cent signs") << "1%%" << false << 0.0;
    QTest::newRow("per cent sign first") << "%1" << false << 0.0;
    QTest::newRow("minus") << "-1,5" << true << -1.5;
    QTest::newRow("minus zero") << "-0" << true << 0.0;
    QTest::newRow("plus") << "+2" << true << 2.0;
    QTest::newRow("tiny") << "0,0000001" << true << 1e-7;
    QTest::newRow("two commas") << "1,2,3" << false << 0.0;
    // A point is a decimal mark, so "1.5" is one and a half and not fifteen.
    QTest::newRow("point alone") << "1.5" << true << 1.5;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("comma then point") << "1,2.3" << false << 0.0;
    // With both marks present the text is refused rather than read as a thousands separator, so a
    // percentage is never guessed from it.
    QTest::newRow("thousands") << "1.000,5" << false << 0.0;
    QTest::newRow("NaN") << "NaN" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("huge") << "1e999" << false << 0.0;
    QTest::newRow("hex") << "0x1" << false << 0.0;
    QTest::newRow("letters after") << "12abc" << false << 0.0;
    QTest::newRow("inner blank") << "1 5" << false << 0.0;
    QTest::newRow("bare sign") << "-" << false << 0.0;
    QTest::newRow("bare exponent") << "1e" << false << 0.0;
}

void TestDb::numberReading() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const auto v = NumberText::parse(text);
    QCOMPARE(v.has_value(), valid);
    if (valid)
        QCOMPARE(*v, value);
    bool empty = false;
    // A blank text yields no number either, but sets the flag, so a caller can tell a cleared cell
    // from a mistyped one.
    QVERIFY(!NumberText::parse(QStringLiteral("  "), &empty) && empty);
}

void TestDb::numberDisplay_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("shown");
    QTest::newRow("2 formatted") << 2.0 << "##0.00#"
                                 << "2,00";
    QTest::newRow("1.5 formatted") << 1.5 << "##0.00#"
                                   << "1,50";
    QTest::newRow("1.125 formatted") << 1.125 << "##0.00#"
                                     << "1,125";
    QTest::newRow("0 formatted") << 0.0 << "##0.00#"
                                 << "0,00";
    QTest::newRow("1000 formatted") << 1000.0 << "##0.00#"
                                    << "1000,00";
    QTest::newRow("1.5 general") << 1.5 << ""
                                 << "1,5";
    QTest::newRow("2 general") << 2.0 << ""
                               << "2";
    QTest::newRow("code general") << 123.0 << ""
                                  << "123";
    QTest::newRow("long code") << 7891234567895.0 << ""
                               << "7891234567895";
    // In digits, never an exponent, so that a copied cell pastes back.
    QTest::newRow("tiny general") << 1e-7 << ""
                                  << "0,0000001";
    // This value is above the largest 64-bit integer, about 9.2e18, so whole numbers cannot simply
    // be converted through one for display.
    QTest::newRow("huge general") << 1e20 << ""
                                  << "100000000000000000000";
}

void TestDb::numberDisplay() {
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(QString, shown);
    QCOMPARE(format.isEmpty() ? NumberText::general(value) : NumberText::formatted(value, format), shown);
}

void TestDb::connectionLog_data() {
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("logs");
    QTest::newRow("off by default") << QString() << false;
    QTest::newRow("switched on") << QStringLiteral("quorvane.connection.debug=true") << true;
    QTest::newRow("on, then off again") << QStringLiteral("quorvane.connection.debug=false") << false;
}

void TestDb::connectionLog() {
    // The opening, a reading query, a write and a lost connection; the log names each statement's
    // kind and time, and never a parameter's value nor the password.
    QFETCH(QString, rules);
    QFETCH(bool, logs);
    // Filter rules belong to the whole process, so they are set before the sink and the connection
    // exist and taken back at the end, or later tests would run with this row's logging.
    QLoggingCategory::setFilterRules(rules);
    const QString secretValue = QStringLiteral("valor-secreto-7341");
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO UF (Sigla, NOMEST, UF_Aderiu_FCP) VALUES ('AC', 'Acre', 'N');"));
    LogSink sink;
    {
        // The inner scope destroys the query and the connection before the log is read, so
        // whatever they write while closing is examined too.
        Connection c;
        c.setSettings(db.settings());
        Query q(&c);
        q.setObjectName(QStringLiteral("myqryUF"));
        // The secret travels as a parameter of the reading query and later of the update. 'Acre'
        // differs from it, so the condition still finds the one row that the log line "myqryUF
        // read 1 rows" needs.
        q.setSql(QStringLiteral("SELECT Sigla FROM UF WHERE NOMEST <> :nome"));
        q.addField(QStringLiteral("Sigla"), FieldType::String, 2);
        q.setParam(QStringLiteral("nome"), secretValue);
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(c.execute(QStringLiteral("UPDATE UF SET NOMEST = ? WHERE Sigla = ?"),
                           {secretValue, QStringLiteral("AC")}),
                 quint64(1));
        // The connection is killed last, after the opening, the read and the write have succeeded,
        // so that a single run puts all four kinds of entry into the log.
        db.exec(QStringLiteral("KILL %1;").arg(mysql_thread_id(c.handle())));
        QVERIFY_THROWS_EXCEPTION(DbError, c.execute(QStringLiteral("SELECT 1")));
    }
    QLoggingCategory::setFilterRules(QString());
    const QString log = sink.all();
    // The password and the parameter's value are looked for in every row of the table, before the
    // early return for logging that is off.
    QVERIFY2(!log.contains(db.settings().password), qPrintable(log));
    QVERIFY2(!log.contains(secretValue), qPrintable(log));
    if (!logs) {
        QVERIFY2(sink.lines().isEmpty(), qPrintable(log));
        return;
    }
    // Only the steady parts of each line are checked, since times and the port vary. "connection
    // lost: 20" covers both 2006 and 2013, because the client may report a killed connection as
    // either.
    for (const QString& part : {QStringLiteral("opening 127.0.0.1:"), QStringLiteral("opened in"),
                                QStringLiteral("SELECT executed in"), QStringLiteral("myqryUF read 1 rows"),
                                QStringLiteral("UPDATE executed in"), QStringLiteral("1 rows touched"),
                                QStringLiteral("connection lost: 20")})
        QVERIFY2(log.contains(part), qPrintable(part + QStringLiteral(" missing from:\n") + log));
}

QTEST_MAIN(TestDb)
#include "tst_db.moc"
