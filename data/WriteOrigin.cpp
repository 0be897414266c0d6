#include "data/WriteOrigin.h"

#include "platform/db/Connection.h"

#include <QCoreApplication>
#include <optional>

namespace {
std::optional<QString> g_userName;
QString g_override;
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
    return g_userName ? *g_userName : QCoreApplication::arguments().value(2);
}

void setUserName(const QString& name) {
    g_userName = name;
}

void mark(Connection& connection, const QString& origin) {
    // Prepared once per session and reused: one short round trip before each write.
    connection.execute(QStringLiteral("SET @fcp_usuario = ?, @fcp_origem = ?"),
                       {userName(), g_override.isEmpty() ? origin : g_override});
}

Override::Override(const QString& origin) : m_previous(g_override) {
    g_override = origin;
}

Override::~Override() {
    g_override = m_previous;
}

} // namespace WriteOrigin
