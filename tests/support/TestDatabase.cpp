/*
 * Gives a test its own MySQL database, created in the constructor and dropped in the destructor,
 * on the server named by the FCP_TEST_ environment variables. Setup scripts, queries and dumps
 * share one admin connection, which has the database selected, so statements can use bare table
 * names. exec() reopens that connection and selects the database again when it finds it closed,
 * and rows() relies on exec() for this. Failed statements surface as DbError, except in the
 * destructor, which only warns, and in dumpTables(), which writes the error into the dump.
 */
#include "tests/support/TestDatabase.h"

#include "platform/db/DbError.h"
#include "platform/db/Statement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <mysql.h>

#include <algorithm>

namespace {
int counter = 0;

// A variable that is set but empty counts as unset and gives the fallback.
QString env(const char* name, const QString& fallback) {
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : QString::fromLocal8Bit(v);
}

// A statement ends where a line ends with a semicolon, so two statements on one line stay together
// as one text. Blank lines and -- lines are skipped only between statements; inside one they are
// kept. A last statement without a semicolon is still returned.
QStringList splitScript(const QString& script) {
    QStringList statements;
    QString current;
    for (const QString& line : script.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (current.isEmpty() && (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("--"))))
            continue;
        current += line + u'\n';
        if (trimmed.endsWith(u';')) {
            statements.append(current.trimmed().chopped(1));
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        statements.append(current.trimmed());
    return statements;
}
} // namespace

ConnectionSettings TestDatabase::serverSettings() {
    ConnectionSettings s;
    s.server = env("FCP_TEST_HOST", QStringLiteral("127.0.0.1"));
    s.port = env("FCP_TEST_PORT", QStringLiteral("3306")).toInt();
    s.user = env("FCP_TEST_USER", QStringLiteral("root"));
    s.password = env("FCP_TEST_PASSWORD", QString());
    return s;
}

QString TestDatabase::schemaPath() {
    return QStringLiteral(FCP_SOURCE_DIR "/sql/schema.sql");
}

TestDatabase::TestDatabase(const QString& tag, bool withSchema) {
    QString base = tag.isEmpty() ? QCoreApplication::applicationName() : tag;
    // Leaves only characters that are plain in a quoted identifier, and keeps the whole name
    // within MySQL's limit of 64 characters. The tag "My-Test" in process 812 gives
    // t_my_test_812_1 for the first database; the process id separates parallel test programs, the
    // counter the databases within one.
    base = base.toLower()
               .replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"))
               .left(30);
    m_name = QStringLiteral("t_%1_%2_%3").arg(base).arg(QCoreApplication::applicationPid()).arg(++counter);
    m_admin.setSettings(serverSettings());
    m_admin.open();
    exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`;\nCREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE "
                        "utf8mb4_general_ci;\nUSE `%1`;")
             .arg(m_name));
    if (withSchema)
        execFile(schemaPath());
}

TestDatabase::~TestDatabase() {
    // An exception leaving a destructor would end the test program, so a failed drop becomes a
    // warning and the database stays on the server.
    try {
        if (!m_admin.isOpen())
            m_admin.open();
        exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`;").arg(m_name));
    } catch (const DbError& e) {
        qWarning("could not drop test database: %s", e.what());
    }
}

QByteArray TestDatabase::adminIniText(const ConnectionSettings& s) {
    // The last three values are filled in by one call, so a password containing something like %4
    // is not taken for a placeholder.
    return QStringLiteral("[LOCAL]\r\nSERVIDOR=%1\r\nPORTA=%2\r\nBANCO=%3\r\nUSUARIO=%4\r\nSENHA=%5\r\n")
        .arg(s.server)
        .arg(s.port)
        .arg(s.database, s.user, s.password)
        .toUtf8();
}

QString TestDatabase::writeAdminIni(const QString& folder) const {
    const QString path = QDir(folder).filePath(QStringLiteral("Admin.ini"));
    QFile f(path);
    const QByteArray text = adminIniText(settings());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

ConnectionSettings TestDatabase::settings() const {
    ConnectionSettings s = serverSettings();
    s.database = m_name;
    return s;
}

void TestDatabase::exec(const QString& sqlScript) {
    if (!m_admin.isOpen()) {
        m_admin.open();
        // The admin settings name no database, so a reopened connection has none selected.
        const QByteArray use = QStringLiteral("USE `%1`").arg(m_name).toUtf8();
        mysql_real_query(m_admin.handle(), use.constData(), use.size());
    }
    for (const QString& statement : splitScript(sqlScript)) {
        const QByteArray text = statement.toUtf8();
        if (mysql_real_query(m_admin.handle(), text.constData(), text.size()) != 0)
            m_admin.raiseFromHandle();
        // Each result is fetched and freed even though nobody reads it: the MySQL client refuses
        // the next query while results of the previous one are outstanding.
        do {
            if (MYSQL_RES* r = mysql_store_result(m_admin.handle()))
                mysql_free_result(r);
        } while (mysql_next_result(m_admin.handle()) == 0);
    }
}

void TestDatabase::execFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("cannot read %1").arg(path));
    exec(QString::fromUtf8(file.readAll()));
}

QList<QStringList> TestDatabase::rows(const QString& select, const QVariantList& params) {
    // An empty script runs no statement; it is used here only to reopen the connection and select
    // the database.
    if (!m_admin.isOpen())
        exec(QString());
    QString sql = select;
    // Parameters are for the tests' own convenience; quote them as literals.
    for (const QVariant& p : params) {
        QString literal;
        if (p.isNull()) {
            literal = QStringLiteral("NULL");
        } else {
            const QByteArray raw = p.toString().toUtf8();
            // Escaping can at most double the bytes and adds a terminating zero, so 3 bytes need
            // room for 7.
            QByteArray escaped(raw.size() * 2 + 1, '\0');
            const unsigned long n =
                mysql_real_escape_string(m_admin.handle(), escaped.data(), raw.constData(), raw.size());
            literal = u'\'' + QString::fromUtf8(escaped.constData(), qsizetype(n)) + u'\'';
        }
        // Takes the first ? in the text, so the parameters must be in the order of their
        // placeholders.
        sql.replace(sql.indexOf(u'?'), 1, literal);
    }
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(m_admin.handle(), text.constData(), text.size()) != 0)
        m_admin.raiseFromHandle();
    MYSQL_RES* result = mysql_store_result(m_admin.handle());
    QList<QStringList> out;
    // A statement that produces no result set, such as an UPDATE, gives an empty list.
    if (!result)
        return out;
    const unsigned int n = mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // The lengths belong to the current row and must be fetched again for each one. With them
        // a value may contain zero bytes without being cut short.
        const unsigned long* lengths = mysql_fetch_lengths(result);
        QStringList values;
        for (unsigned int i = 0; i < n; ++i)
            values.append(row[i] ? QString::fromUtf8(row[i], qsizetype(lengths[i])) : QStringLiteral("NULL"));
        out.append(values);
    }
    mysql_free_result(result);
    return out;
}

QString TestDatabase::scalar(const QString& select, const QVariantList& params) {
    const auto r = rows(select, params);
    // No row gives an empty string, while an SQL NULL arrives from rows() as the text NULL.
    return r.isEmpty() || r.first().isEmpty() ? QString() : r.first().first();
}

// Produces text that is equal for equal table contents. The rows are sorted because a SELECT
// without ORDER BY promises no order.
QString TestDatabase::dumpTables() {
    QString dump;
    for (const char* table : {"produto", "UF", "fcpuf", "Configuracao"}) {
        dump += QStringLiteral("== %1\n").arg(QLatin1String(table));
        QList<QStringList> r;
        try {
            r = rows(QStringLiteral("SELECT * FROM `%1`").arg(QLatin1String(table)));
        } catch (const DbError& e) {
            // The error text takes the place of the rows, so a missing table shows up as a
            // difference in the dump and the other tables are still listed.
            dump += e.text() + u'\n';
            continue;
        }
        QStringList lines;
        for (const QStringList& row : r)
            lines.append(QString::fromLatin1(row.join(QChar(0x1f)).toUtf8().toHex()));
        std::sort(lines.begin(), lines.end());
        dump += lines.join(u'\n') + u'\n';
    }
    return dump;
}
