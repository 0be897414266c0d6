#pragma once
// A database of its own for one test: made from sql/schema.sql and a fixture, dropped afterwards.
//
// The private test server is found through the environment that scripts/test sets:
// FCP_TEST_HOST, FCP_TEST_PORT, FCP_TEST_USER, FCP_TEST_PASSWORD.
#include "platform/db/Connection.h"
#include <QString>
#include <QStringList>
#include <QVariantList>

class TestDatabase {
public:
    // Creates a fresh database named after the test and loads the schema (unless withSchema is false).
    explicit TestDatabase(const QString& tag = QString(), bool withSchema = true);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const QString& name() const { return m_name; }
    // Settings for a Connection on this database as the test user.
    ConnectionSettings settings() const;
    static ConnectionSettings serverSettings(); // no database selected
    static QString schemaPath();
    // "Admin.ini" as the program reads it, for these settings.
    static QByteArray adminIniText(const ConnectionSettings& settings);
    // Writes "Admin.ini" for this database into folder; returns its path. Fails the test run when
    // it cannot be written.
    QString writeAdminIni(const QString& folder) const;

    // Runs a script of statements separated by ";" at line ends (as sql/*.sql are written).
    void exec(const QString& sqlScript);
    void execFile(const QString& path);
    // Reads a whole result as text rows ("NULL" for null) through an admin connection.
    QList<QStringList> rows(const QString& select, const QVariantList& params = {});
    QString scalar(const QString& select, const QVariantList& params = {});
    // A byte-exact dump of the four tables, for "nothing changed" checks.
    QString dumpTables();

    Connection& admin() { return m_admin; }

private:
    QString m_name;
    Connection m_admin;
};
