#pragma once
// The logging category of the connection, "quorvane.connection": the opening of the session, each
// statement's kind and time, results read, lost connections. Debug level, off by default; switch
// it on with QT_LOGGING_RULES="quorvane.connection.debug=true".
//
// It never carries a parameter's value nor the password: statements are named by their kind
// (their first word) and every value goes to the server as a bound parameter.
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcConnection)

// The kind of a statement for the log: its first word in capitals ("SELECT", "INSERT").
QString statementKind(const QString& sql);
