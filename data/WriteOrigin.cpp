#include "data/WriteOrigin.h"

#include "platform/db/Connection.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <optional>

namespace {
std::optional<QString> g_userName;
QString g_override;

// What each open session already carries: a session keeps its variables until it closes, so a
// run of saves from the same place costs one statement, not one per save. A statement that meets
// a lost connection closes it, and the next session is told again.
struct Carried {
    QString user;
    QString origin;
};
QHash<const Connection*, Carried> g_carried;
QSet<const Connection*> g_watched;

void watch(Connection& connection) {
    const Connection* key = &connection;
    if (g_watched.contains(key))
        return;
    g_watched.insert(key);
    QObject::connect(&connection, &Connection::closed, &connection, [key] { g_carried.remove(key); });
    QObject::connect(&connection, &QObject::destroyed, [key] {
        g_carried.remove(key);
        g_watched.remove(key);
    });
}
} // namespace

namespace WriteOrigin {

QString typedCell() {
    return QStringLiteral("Digitação na grade");
}

QString paste() {
    return QStringLiteral("Colagem na grade");
}

QString import(const QString& fileName) {
    return QStringLiteral("Importação de %1").arg(fileName);
}

QString applyToAll() {
    return QStringLiteral("Aplicar a todos os NCMs listados");
}

QString adhesionDialog() {
    return QStringLiteral("Adesão UF");
}

QString userName() {
    if (g_userName)
        return *g_userName;
    // The arguments never change while the program runs: read once, not converted to text anew for
    // every save.
    if (!QCoreApplication::instance())
        return QCoreApplication::arguments().value(2);
    static const QString fromArguments = QCoreApplication::arguments().value(2);
    return fromArguments;
}

void setUserName(const QString& name) {
    g_userName = name;
}

void mark(Connection& connection, const QString& origin) {
    const Carried wanted{userName(), g_override.isEmpty() ? origin : g_override};
    const auto carried = g_carried.constFind(&connection);
    if (connection.isOpen() && carried != g_carried.constEnd() && carried->user == wanted.user &&
        carried->origin == wanted.origin)
        return;
    watch(connection);
    // Until the statement has run, the session is not known to carry anything.
    g_carried.remove(&connection);
    connection.execute(QStringLiteral("SET @fcp_usuario = ?, @fcp_origem = ?"), {wanted.user, wanted.origin});
    g_carried.insert(&connection, wanted);
}

Override::Override(const QString& origin) : m_previous(g_override) {
    g_override = origin;
}

Override::~Override() {
    g_override = m_previous;
}

} // namespace WriteOrigin
