// The connection's transport against the two private servers of scripts/test: the plain one,
// which offers no TLS, and the TLS-only one (require_secure_transport), whose certificate is
// signed by FCP_TLS_CA for "localhost" and 127.0.0.1. Every case goes through "Admin.ini" as the
// program reads it.
#include "data/UDM.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/TlsErrorText.h"
#include "platform/widgets/ErrorHandler.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <mysql.h>

#ifdef _WIN32
#include <windows.h>
#else
#include "tests/support/TcpRelay.h"
#include "tests/tls/ClearTextAsker.h"
#endif

namespace {
// An unset variable and an empty one both come back as an empty string, which is what initTestCase
// and hostPath test for.
QString env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

// A file of the build machine as the program under test sees it.
QString hostPath(const QString& path) {
    // An empty path stays empty, so that an unset variable does not turn into the bare root prefix
    // and look like a real CA path. FCP_HOST_ROOT has to be a string literal macro, since
    // QStringLiteral is applied to it directly.
    return path.isEmpty() ? path : QStringLiteral(FCP_HOST_ROOT) + path;
}

// The data tables carry these two enums as int columns, and the test bodies cast them back with
// Server(server) and Account(account).
enum class Server { Plain, Tls };
enum class Account { Test, Ed25519 };

// Truncates whatever is there, so one folder can serve several configurations in turn:
// startUpShowsTheRefusal writes Admin.ini three times into the same directory. The file is closed
// when f leaves scope, before the caller hands the returned path to a reader. The path is good for
// as long as the caller's QTemporaryDir lives.
QString writeIni(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("Admin.ini"));
    QFile f(path);
    // The byte count is compared as well, so a short write stops the run here instead of showing
    // up later as a puzzling connection error.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The five keys of a deployment for that server and account, and the TLS keys after them.
QByteArray iniText(Server server, const QString& host, Account account, const QString& extra) {
    // The server decides host and port, and also the password of the Test account, which has the
    // same user name on both servers. The Ed25519 account uses one user and one password for both.
    const bool tls = server == Server::Tls;
    const QString user = account == Account::Ed25519 ? env("FCP_ED25519_USER") : env("FCP_TEST_USER");
    const QString password = account == Account::Ed25519 ? env("FCP_ED25519_PASSWORD")
                             : tls                       ? env("FCP_TLS_PASSWORD")
                                                         : env("FCP_TEST_PASSWORD");
    // The five values go into one arg() call, which substitutes them in a single pass: a password
    // that happens to contain "%5" stays as it is, whereas chained calls would replace it.
    // Whatever is passed as extra lands inside [LOCAL] and must bring its own line ends. BANCO
    // appears only if extra contains it, so otherwise the session has no default database and
    // statements must qualify their tables.
    return QStringLiteral("[LOCAL]\r\nSERVIDOR=%1\r\nPORTA=%2\r\nUSUARIO=%3\r\nSENHA=%4\r\n%5")
        .arg(host.isEmpty() ? env(tls ? "FCP_TLS_HOST" : "FCP_TEST_HOST") : host,
             env(tls ? "FCP_TLS_PORT" : "FCP_TEST_PORT"), user, password, extra)
        .toUtf8();
}

// Wine's crypt32 refuses the chain engine with its own root store (CertCreateCertificateChainEngine
// with hExclusiveRoot, "Invalid parameter") through which Connector/C's Schannel verifies a server
// against the given CA, so verification cannot succeed under Wine; Windows itself has it.
bool underWine() {
#ifdef _WIN32
    // ntdll is already loaded in a Windows process, so its handle can be taken without loading
    // anything. Wine's ntdll exports wine_get_version and the one of Windows does not, which makes
    // the lookup itself the answer.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}
// Has to be a macro, because QEXPECT_FAIL may return from the function it stands in, and that must
// be the test function. Place it right before the check that is expected to fail: it applies to
// the next failing check, and Abort ends the test function there. If that check passes after all,
// QtTest reports an unexpected pass, which counts as a failure.
#define EXPECT_FAIL_UNDER_WINE_WHEN(verified)                                                                \
    do {                                                                                                     \
        if ((verified) && underWine())                                                                       \
            QEXPECT_FAIL("", "Wine's crypt32 has no chain engine with an exclusive root", Abort);            \
    } while (false)

// What the server itself says of the session's encryption.
QString serverSideCipher(Connection& c) {
    // Goes through the raw client handle, so the answer comes from the server and not from what
    // Connection believes about itself. An empty value means a session in clear.
    const QByteArray sql = "SHOW SESSION STATUS LIKE 'Ssl_cipher'";
    if (mysql_real_query(c.handle(), sql.constData(), sql.size()) != 0)
        c.raiseFromHandle();
    MYSQL_RES* result = mysql_store_result(c.handle());
    MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
    // row[0] is the variable's name and row[1] its value. The text is copied into a QString before
    // the result is freed, because the row points into that result. The "(no row)" placeholder
    // keeps a missing answer apart from an empty cipher.
    const QString cipher = row && row[1] ? QString::fromLatin1(row[1]) : QStringLiteral("(no row)");
    mysql_free_result(result);
    return cipher;
}
} // namespace

// QtTest runs the private slots in the order they are declared, and calls a slot once per row of
// the slot with the same name plus "_data". The bodies build their own folder, settings and
// connection, so rows do not depend on each other. The global Dm is used by startUpShowsTheRefusal
// alone.
class TestTls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsTheKeys_data();
    void readsTheKeys();
    void connects_data();
    void connects();
    void refuses_data();
    void refuses();
    void startUpShowsTheRefusal();
    void lostOverTls_data();
    void lostOverTls();
    void neverSendsThePasswordInClear_data();
    void neverSendsThePasswordInClear();
    void explains_data();
    void explains();
};

void TestTls::initTestCase() {
    // startUpShowsTheRefusal expects this same name as the caption of the message box.
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    // A skip in initTestCase skips the whole class, so explains and readsTheKeys do not run
    // either, although they contact no server.
    if (env("FCP_TLS_PORT").isEmpty())
        QSKIP("no TLS test server: run through scripts/test");
}

void TestTls::readsTheKeys_data() {
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("caFile"); // relative: to the folder of Admin.ini
    QTest::newRow("only the five keys: TLS when offered, unverified")
        << QByteArray("SERVIDOR=db\r\nPORTA=3306\r\nBANCO=b\r\nUSUARIO=u\r\nSENHA=s\r\n") << false << "";
    QTest::newRow("required") << QByteArray("EXIGIR_TLS=S\r\n") << true << "";
    QTest::newRow("required, lower case key and value") << QByteArray("exigir_tls = sim\r\n") << true << "";
    // The rule for EXIGIR_TLS leans to the strict side: a word that is not a known "no" demands
    // encryption, so a typing mistake cannot quietly turn it off. The rows below list the values
    // that do count as "no", the empty one among them.
    QTest::newRow("an unknown word asks for encryption") << QByteArray("EXIGIR_TLS=yes\r\n") << true << "";
    QTest::newRow("N") << QByteArray("EXIGIR_TLS=N\r\n") << false << "";
    QTest::newRow("não") << QByteArray("EXIGIR_TLS=Não\r\n") << false << "";
    QTest::newRow("0") << QByteArray("EXIGIR_TLS=0\r\n") << false << "";
    QTest::newRow("empty") << QByteArray("EXIGIR_TLS=\r\n") << false << "";
    // Naming a CA leaves tlsRequired false in the settings. That a CA nevertheless rules out a
    // session in clear is checked by the "CA, plain server" row of refuses.
    QTest::newRow("CA beside the program") << QByteArray("CERTIFICADO_CA=ca.pem\r\n") << false << "ca.pem";
    QTest::newRow("CA in a subfolder, with blanks")
        << QByteArray("CERTIFICADO_CA = certs/minha ca.pem \r\n") << false << "certs/minha ca.pem";
    QTest::newRow("CA above") << QByteArray("CERTIFICADO_CA=../ca.pem\r\n") << false << "../ca.pem";
    QTest::newRow("CA absolute") << QByteArray("CERTIFICADO_CA=/etc/ssl/empresa-ca.pem\r\n") << false
                                 << "/etc/ssl/empresa-ca.pem";
}

void TestTls::readsTheKeys() {
    QFETCH(QByteArray, lines);
    QFETCH(bool, required);
    QFETCH(QString, caFile);
    QTemporaryDir dir;
    // The rows hold just the lines below the section header. None of the CA files they name is
    // created, so reading the settings must work without the file being there.
    const ConnectionSettings s = TDm::readSettings(writeIni(dir, "[LOCAL]\r\n" + lines));
    QCOMPARE(s.tlsRequired, required);
    // With Admin.ini in /tmp/a, "certs/minha ca.pem" becomes /tmp/a/certs/minha ca.pem and
    // "../ca.pem" becomes /tmp/ca.pem, since cleanPath resolves the "..". An absolute path passes
    // through unchanged. An absent key must give an empty string and not the folder itself, hence
    // the separate case.
    const QString expected =
        caFile.isEmpty() ? QString() : QDir::cleanPath(QDir(dir.path()).absoluteFilePath(caFile));
    QCOMPARE(s.tlsCaFile, expected);
}

void TestTls::connects_data() {
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("account");
    QTest::addColumn<QString>("tlsKeys");
    QTest::addColumn<bool>("encrypted");
    const QString ca =
        QStringLiteral("CERTIFICADO_CA=") + hostPath(env("FCP_TLS_CA")) + QStringLiteral("\r\n");
    // An empty host in a row makes iniText take the server's own host from the environment. The
    // rows that verify name the host explicitly, because the certificate is checked against the
    // name used to connect.
    const int plain = int(Server::Plain), tls = int(Server::Tls), test = int(Account::Test),
              ed = int(Account::Ed25519);
    QTest::newRow("default, TLS-only server: encrypted") << tls << "" << test << "" << true;
    // Without any TLS key encryption is opportunistic: the same settings give an encrypted session
    // on one server and a clear one on the other.
    QTest::newRow("default, plain server: in clear") << plain << "" << test << "" << false;
    QTest::newRow("required, TLS-only server") << tls << "" << test << "EXIGIR_TLS=S\r\n" << true;
    QTest::newRow("CA, by name: verified") << tls << "localhost" << test << ca << true;
    QTest::newRow("CA, by address: verified") << tls << "127.0.0.1" << test << ca << true;
    QTest::newRow("ed25519 in clear") << plain << "" << ed << "" << false;
    QTest::newRow("ed25519 over TLS") << tls << "" << ed << "" << true;
    QTest::newRow("ed25519 verified") << tls << "localhost" << ed << ca << true;
}

void TestTls::connects() {
    QFETCH(int, server);
    QFETCH(QString, host);
    QFETCH(int, account);
    QFETCH(QString, tlsKeys);
    QFETCH(bool, encrypted);
    QTemporaryDir dir;
    Connection c;
    // The settings are read from the file at once, so the connection does not need Admin.ini
    // afterwards.
    c.setSettings(TDm::readSettings(writeIni(dir, iniText(Server(server), host, Account(account), tlsKeys))));
    try {
        c.open();
    } catch (const DbError& e) {
        // Only rows with a CA may fail under Wine. A refusal in any other row is a real failure
        // there too.
        EXPECT_FAIL_UNDER_WINE_WHEN(tlsKeys.contains(QStringLiteral("CERTIFICADO_CA")));
        QFAIL(qPrintable(QStringLiteral("%1 %2").arg(e.code()).arg(e.text())));
    }
    const QString cipher = serverSideCipher(c);
    // Two independent views must agree with the row: first the cipher the server reports, then
    // what Connection says. A session that silently fell back to clear would be caught by the
    // first even if the second were wrong.
    QCOMPARE(!cipher.isEmpty(), encrypted);
    QCOMPARE(c.isEncrypted(), encrypted);
    // Schannel under Wine names no cipher; where the library names one, it is the server's.
    if (!c.tlsCipher().isEmpty())
        QCOMPARE(c.tlsCipher(), cipher);
    // The session works as the program uses it.
    QCOMPARE(c.execute(QStringLiteral("DO 1")), quint64(0));
}

void TestTls::refuses_data() {
    QTest::addColumn<int>("server");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("tlsKeys");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<bool>("withDetail"); // the library's own words follow
    // The key carries its own line end, so it can be joined with other keys, as
    // startUpShowsTheRefusal does after BANCO.
    const QString ca =
        QStringLiteral("CERTIFICADO_CA=") + hostPath(env("FCP_TLS_CA")) + QStringLiteral("\r\n");
    const QString otherCa =
        QStringLiteral("CERTIFICADO_CA=") + hostPath(env("FCP_TLS_OTHER_CA")) + QStringLiteral("\r\n");
    const int plain = int(Server::Plain), tls = int(Server::Tls);
    const QString notOffered = QStringLiteral("o servidor não oferece TLS");
    QTest::newRow("required, plain server") << plain << ""
                                            << "EXIGIR_TLS=S\r\n"
                                            << notOffered << false;
    // No EXIGIR_TLS here: a CA alone is enough to make a session in clear unacceptable, because
    // there would be no certificate to verify.
    QTest::newRow("CA, plain server") << plain << "" << ca << notOffered << true;
    QTest::newRow("another CA") << tls << "localhost" << otherCa
                                << "não é assinado pela autoridade certificadora (CA)" << true;
    // The right CA with a host name the certificate was not issued for, so the name is the one
    // thing wrong. The row above is its mirror: a matching name with the wrong CA.
    QTest::newRow("a certificate for another host")
        << tls << env("FCP_TLS_OTHER_HOST") << ca << "foi emitido para outro nome de servidor" << true;
    // The relative name is resolved against the temporary folder, where no such file exists. The
    // quote after the name in the expected sentence checks that the message quotes the path up to
    // its end.
    QTest::newRow("CA file missing") << tls << "localhost"
                                     << "CERTIFICADO_CA=nao-existe.pem\r\n"
                                     << "nao-existe.pem\", não existe ou não pode ser lido" << false;
    // "." resolves to the folder of Admin.ini, which exists but is no certificate file, so a mere
    // test for existence would not catch it.
    QTest::newRow("CA file is a folder") << tls << "localhost"
                                         << "CERTIFICADO_CA=.\r\n"
                                         << "não existe ou não pode ser lido" << false;
}

void TestTls::refuses() {
    QFETCH(int, server);
    QFETCH(QString, host);
    QFETCH(QString, tlsKeys);
    QFETCH(QString, sentence);
    QFETCH(bool, withDetail);
    QTemporaryDir dir;
    Connection c;
    c.setSettings(TDm::readSettings(writeIni(dir, iniText(Server(server), host, Account::Test, tlsKeys))));
    try {
        c.open();
        // QFAIL returns from the test function, so an unexpected connection never reaches the
        // checks below.
        QFAIL(qPrintable(QStringLiteral("connected, cipher \"%1\"").arg(c.tlsCipher())));
    } catch (const DbError& e) {
        // 2026 is the client library's code for a TLS connection error. The rows share it, also
        // those whose message carries no library detail, so callers can recognise a transport
        // refusal by the code alone. This check and the one on the opening words come before the
        // Wine exception and therefore hold under Wine as well.
        QCOMPARE(e.code(), 2026);
        QVERIFY2(e.text().startsWith(QStringLiteral("A conexão com o servidor não foi feita: ")),
                 qPrintable(e.text()));
        // Under Wine the verification fails before it can tell a foreign CA from another host.
        EXPECT_FAIL_UNDER_WINE_WHEN(server == int(Server::Tls) && tlsKeys.contains(QStringLiteral(".pem")) &&
                                    !tlsKeys.contains(QStringLiteral("nao-existe")));
        QVERIFY2(e.text().contains(sentence), qPrintable(e.text()));
        // The marker must be absent when withDetail is false, so a refusal without words from the
        // library does not end in an empty detail.
        QCOMPARE(e.text().contains(QStringLiteral(". Detalhe: ")), withDetail);
    }
    QVERIFY(!c.isOpen());
}

namespace {
// A database of its own on the TLS-only server, with the one table the start-up reads; dropped
// however the test ends.
class TlsDatabase {
public:
    // The process id in the name keeps parallel runs apart: process 4711 works in t_tls_4711.
    // CREATE OR REPLACE clears what an earlier process with the same id may have left. The
    // administrative session has no default database, so the statements spell out the name. A
    // DbError raised here reaches the caller, and the destructor then does not run.
    explicit TlsDatabase(const QTemporaryDir& dir)
        : m_name(QStringLiteral("t_tls_%1").arg(QCoreApplication::applicationPid())) {
        m_admin.setSettings(
            TDm::readSettings(writeIni(dir, iniText(Server::Tls, QString(), Account::Test, QString()))));
        m_admin.open();
        m_admin.execute(QStringLiteral("CREATE OR REPLACE DATABASE `%1`").arg(m_name));
        m_admin.execute(
            QStringLiteral("CREATE TABLE `%1`.Configuracao (Controle INT, Nome VARCHAR(50))").arg(m_name));
        m_admin.execute(
            QStringLiteral("INSERT INTO `%1`.Configuracao VALUES (1, 'Lojas Cifradas')").arg(m_name));
    }
    ~TlsDatabase() {
        // The data module goes first, so that its session is gone before the database under it is
        // dropped. This also covers a check that returned early with Dm still set; when Dm is
        // already null the delete does nothing.
        delete Dm;
        Dm = nullptr;
        // An exception leaving a destructor would end the program, so a failed drop is only
        // logged. m_admin is still open here, because members are destroyed after this body.
        try {
            m_admin.execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name));
        } catch (const DbError& e) {
            qWarning("could not drop %s: %s", qPrintable(m_name), e.what());
        }
    }
    const QString& name() const { return m_name; }

private:
    QString m_name;
    Connection m_admin;
};
} // namespace

void TestTls::startUpShowsTheRefusal() {
    // The start-up against the TLS-only server: with the five keys alone it connects (encrypted)
    // and reads the company's name; with another CA its box says why, in Portuguese.
    QTemporaryDir dir;
    // Declared after dir and therefore destroyed before it: the data module is deleted while the
    // folder with its Admin.ini still exists.
    const TlsDatabase database(dir);
    const QString banco = QStringLiteral("BANCO=%1\r\n").arg(database.name());
    RecordingMessageBoxes boxes;
    // Overwrites the Admin.ini that TlsDatabase wrote. Its session was opened from the earlier
    // content and is not affected.
    Dm = new TDm(nullptr, writeIni(dir, iniText(Server::Tls, QString(), Account::Test, banco)));
    QVERIFY(guarded([] { Dm->DataModuleCreate(); }));
    QCOMPARE(Dm->tbConfiguracaoNome->asString(), QStringLiteral("Lojas Cifradas"));
    QVERIFY(Dm->MyConnection1->isEncrypted());
    delete Dm;

    const QString otherCa =
        QStringLiteral("CERTIFICADO_CA=") + hostPath(env("FCP_TLS_OTHER_CA")) + QStringLiteral("\r\n");
    // The host is given as "localhost", a name the certificate covers, so the foreign CA remains
    // the one reason to refuse.
    Dm = new TDm(nullptr, writeIni(dir, iniText(Server::Tls, QStringLiteral("localhost"), Account::Test,
                                                banco + otherCa)));
    QVERIFY(!guarded([] { Dm->DataModuleCreate(); }));
    QVERIFY(!Dm->MyConnection1->isOpen());
    // The recorder has been in place since before the first start, so a count of one also shows
    // that the successful start raised no box.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Quorvane"));
    // Set this late on purpose: the refusal, the closed connection and the single box with its
    // caption are required under Wine too, and just the wording is excused.
    EXPECT_FAIL_UNDER_WINE_WHEN(true);
    QVERIFY2(boxes.boxes[0].text.contains(QStringLiteral("não é assinado pela autoridade certificadora")),
             qPrintable(boxes.boxes[0].text));
}

void TestTls::lostOverTls_data() {
    QTest::addColumn<int>("cutAfter"); // bytes from the server after the session is open; -1: at once
    QTest::newRow("between statements") << -1;
    // A row of the listing takes at least 50 bytes, so 20000 bytes hold fewer than 400 of its
    // 100000 rows and the cut falls well inside the result.
    QTest::newRow("inside a result") << 20000;
}

void TestTls::lostOverTls() {
#ifdef _WIN32
    QSKIP("the relay is made of POSIX sockets");
#else
    // A cut encrypted session must end as a lost connection (closed, opened again by the next
    // statement), not as a TLS error that leaves a dead session in place.
    QFETCH(int, cutAfter);
    TcpRelay relay(env("FCP_TLS_HOST"), env("FCP_TLS_PORT").toInt());
    QTemporaryDir dir;
    Connection c;
    // The settings are read as usual and then redirected through the relay, which passes the TLS
    // bytes on to the real server.
    c.setSettings(relay.withRelay(TDm::readSettings(
        writeIni(dir, iniText(Server::Tls, QString(), Account::Test, "EXIGIR_TLS=S\r\n")))));
    c.open();
    QVERIFY(c.isEncrypted());
    // The cut is set up only once the session is open, so the handshake does not count towards the
    // limit.
    if (cutAfter < 0)
        relay.cutAll();
    else
        relay.cutAfterServerBytes(cutAfter);
    // A listing, as the main window reads one.
    Query listing(&c);
    // The sequence table needs a schema in front of it because the session has no default
    // database. It yields 100000 rows without creating anything on the server.
    listing.setSql(
        QStringLiteral("SELECT CAST(seq AS SIGNED) AS n, REPEAT('x', 50) AS t FROM mysql.seq_1_to_100000"));
    listing.addField(QStringLiteral("n"), FieldType::Integer);
    listing.addField(QStringLiteral("t"), FieldType::String, 50);
    try {
        listing.open();
        QFAIL("the listing went through the cut");
    } catch (const DbError& e) {
        QVERIFY2(isConnectionLost(e.code()), qPrintable(QStringLiteral("%1 %2").arg(e.code()).arg(e.text())));
    }
    QVERIFY(!c.isOpen());
    // The relay must let data through again before the next statement, since that statement has to
    // open a new session by itself.
    relay.cutAfterServerBytes(-1);
    QCOMPARE(c.execute(QStringLiteral("DO 1")), quint64(0));
    QVERIFY(c.isEncrypted());
    // Two connections reached the relay: the first open and the one made for "DO 1". The failed
    // listing must not have reconnected on its own, and the statement must have needed a single
    // attempt.
    QCOMPARE(relay.accepted(), 2);
#endif
}

// Both rows expect the same outcome: refusing to send the password must not depend on EXIGIR_TLS
// being set.
void TestTls::neverSendsThePasswordInClear_data() {
    QTest::addColumn<QString>("tlsKeys");
    QTest::newRow("default") << "";
    QTest::newRow("required") << "EXIGIR_TLS=S\r\n";
}

void TestTls::neverSendsThePasswordInClear() {
#ifdef _WIN32
    QSKIP("the clear-text method is not part of the Windows library");
#else
    // A peer without TLS that switches the login to the clear-text method: the connection gives up
    // without sending the password.
    QFETCH(QString, tlsKeys);
    // An unusual text, so that finding it among the received bytes could not be a coincidence.
    const QByteArray password = "segredo-em-claro-42";
    ClearTextAsker asker;
    QTemporaryDir dir;
    Connection c;
    // The first arg() fills %1 with the port, and the second fills the two markers that remain, %2
    // and %3. The user name fcp_app is looked for again below.
    c.setSettings(TDm::readSettings(writeIni(
        dir, QStringLiteral("[LOCAL]\r\nSERVIDOR=127.0.0.1\r\nPORTA=%1\r\nUSUARIO=fcp_app\r\nSENHA=%2\r\n%3")
                 .arg(asker.port())
                 .arg(QString::fromLatin1(password), tlsKeys)
                 .toUtf8())));
    try {
        c.open();
        QFAIL("connected to the asker");
    } catch (const DbError& e) {
        // 5010 is expected with EXIGIR_TLS=S as well, not the 2026 of refuses: the message is to
        // name the unprotected password request.
        QCOMPARE(e.code(), 5010);
        QVERIFY2(e.text().contains(QStringLiteral("o servidor pediu a senha sem proteção")),
                 qPrintable(e.text()));
    }
    // The first answer (the scramble for mysql_native_password) was sent; the password never.
    QTRY_VERIFY(asker.received().contains("fcp_app"));
    // Meaningful only after the wait above. The asker receives on its own thread, and before the
    // user name has arrived the password would be missing simply because nothing was read yet. On
    // failure the message shows the received bytes in hex.
    QVERIFY2(!asker.received().contains(password), asker.received().toHex().constData());
#endif
}

void TestTls::explains_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("serverOffersTls");
    QTest::addColumn<QString>("sentence"); // empty: not the transport's affair
    const QString untrusted = QStringLiteral("não é assinado pela autoridade certificadora (CA)");
    const QString otherHost = QStringLiteral("foi emitido para outro nome de servidor");
    const QString expired = QStringLiteral("está vencido ou ainda não é válido");
    QTest::newRow("MySQL 8: insecure transport prohibited")
        << 3159 << "Connections using insecure transport are prohibited while --require_secure_transport=ON."
        << false << "o servidor só aceita conexões criptografadas (TLS), e esta não é criptografada";
    // This row and the next have the same code and text and differ in serverOffersTls alone. In
    // clear, a denied login may stem from the missing encryption, so it is explained; over TLS it
    // is an ordinary refused login and gets no sentence.
    QTest::newRow("MariaDB: access denied in clear, no TLS offered")
        << 1045 << "Access denied for user 'fcp_app'@'10.0.0.7' (using password: YES)" << false
        << "A conexão não é criptografada, porque o servidor não oferece TLS";
    QTest::newRow("access denied over TLS: a refused login")
        << 1045 << "Access denied for user 'fcp_app'@'10.0.0.7' (using password: YES)" << true << "";
    QTest::newRow("OpenSSL: self-signed in chain")
        << 2026 << "TLS/SSL error: self-signed certificate in certificate chain" << true << untrusted;
    QTest::newRow("OpenSSL: no local issuer")
        << 2026 << "TLS/SSL error: unable to get local issuer certificate" << true << untrusted;
    QTest::newRow("OpenSSL: host name")
        << 2026 << "TLS/SSL error: Validation of SSL server certificate failed" << true << otherHost;
    QTest::newRow("OpenSSL: expired") << 2026 << "TLS/SSL error: certificate has expired" << true << expired;
    QTest::newRow("Schannel: untrusted root")
        << 2026
        << "Server certificate validation failed. Error 0x800B0109(CERT_E_UNTRUSTEDROOT) A certificate chain "
           "processed, but terminated in a root certificate which is not trusted by the trust provider."
        << true << untrusted;
    QTest::newRow("Schannel: CN mismatch")
        << 2026
        << "Server certificate validation failed. Error 0x800B010F(CERT_E_CN_NO_MATCH) The certificate's CN "
           "name does not match the passed value."
        << true << otherHost;
    QTest::newRow("Schannel: expired")
        << 2026
        << "Server certificate validation failed. Error 0x800B0101(CERT_E_EXPIRED) A required certificate is "
           "not within its validity period when verifying against the current system clock"
        << true << expired;
    QTest::newRow("TLS required, none offered")
        << 2026 << "TLS/SSL error: SSL is required, but the server does not support it" << false
        << "a conexão deve ser criptografada (TLS), e o servidor não oferece TLS";
    // A 2026 whose text fits no known cause still gets a general sentence instead of an empty one.
    QTest::newRow("another handshake failure")
        << 2026 << "TLS/SSL error: wrong version number" << true
        << "a negociação da conexão criptografada (TLS) com o servidor falhou";
    // Failures to reach the server are not explained, whatever serverOffersTls says: this row
    // passes false and the next true.
    QTest::newRow("refused port") << 2003 << "Can't connect to server on '10.0.0.7' (111)" << false << "";
    QTest::newRow("unknown host") << 2005 << "Unknown server host 'db' (-2)" << true << "";
}

void TestTls::explains() {
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(bool, serverOffersTls);
    QFETCH(QString, sentence);
    // The braces fill the argument in the order code, text, serverOffersTls.
    const QString explained = tlsErrorText({code, text, serverOffersTls});
    if (sentence.isEmpty()) {
        // An empty result tells the caller that the error has nothing to do with the transport.
        // Returning here keeps the checks below from running, since contains("") would succeed on
        // any text.
        QCOMPARE(explained, QString());
        return;
    }
    QVERIFY2(explained.contains(sentence), qPrintable(explained));
    // The server's or library's own words stay beside the sentence, at its end.
    QVERIFY2(explained.endsWith(QStringLiteral(": ") + text), qPrintable(explained));
}

// Supplies main() and the Qt application object. The moc file is included after it because a class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestTls)
#include "tst_tls.moc"
