#include "data/UDM.h"

#include "data/IniFile.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

TDm* Dm = nullptr;

namespace {
const QString kSection = QStringLiteral("LOCAL");
}

TDm::TDm(QObject* owner, const QString& iniPath) : QObject(owner), m_iniPath(iniPath) {
    setObjectName(QStringLiteral("Dm"));
    MyConnection1 = new Connection(this);
    MyConnection1->setObjectName(QStringLiteral("MyConnection1"));
    tbConfiguracao = new Query(MyConnection1, this);
    tbConfiguracao->setObjectName(QStringLiteral("tbConfiguracao"));
    tbConfiguracao->setSql(QStringLiteral("Select * from Configuracao"));
    tbConfiguracaoControle = tbConfiguracao->addField(QStringLiteral("Controle"), FieldType::Integer);
    tbConfiguracaoNome = tbConfiguracao->addField(QStringLiteral("Nome"), FieldType::String, 50);
}

TDm::~TDm() {
    // The query closes first, while its connection still exists; both are child objects, deleted
    // only after this body ends.
    tbConfiguracao->close();
    MyConnection1->close();
}

QString TDm::defaultIniPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Admin.ini"));
}

ConnectionSettings TDm::readSettings(const QString& iniPath) {
    const IniFile ini = IniFile::load(iniPath);
    ConnectionSettings s;
    s.port = ini.readInteger(kSection, QStringLiteral("PORTA"), 0);
    // A number that is no TCP port counts as 0, as any other text that is not a port does.
    if (s.port < 0 || s.port > 65535)
        s.port = 0;
    s.server = ini.readString(kSection, QStringLiteral("SERVIDOR"), QString());
    s.database = ini.readString(kSection, QStringLiteral("BANCO"), QString());
    s.user = ini.readString(kSection, QStringLiteral("USUARIO"), QStringLiteral("root"));
    s.password = ini.readString(kSection, QStringLiteral("SENHA"), QString());
    // Only a plain "no" leaves the fallback to clear: an administrator who wrote anything else
    // there meant to ask for encryption.
    const QString required = ini.readString(kSection, QStringLiteral("EXIGIR_TLS"), QString()).toUpper();
    static const QStringList kNo = {QString(), QStringLiteral("N"), QStringLiteral("NAO"),
                                    QStringLiteral("NÃO"), QStringLiteral("0")};
    s.tlsRequired = !kNo.contains(required);
    // A relative path is taken from the folder of "Admin.ini", the program's own folder.
    const QString ca = ini.readString(kSection, QStringLiteral("CERTIFICADO_CA"), QString());
    if (!ca.isEmpty())
        s.tlsCaFile = QDir::cleanPath(QFileInfo(iniPath).absoluteDir().absoluteFilePath(ca));
    return s;
}

void TDm::DataModuleCreate() {
    const QString path = m_iniPath.isEmpty() ? defaultIniPath() : m_iniPath;
    // Connection::open returns at once when a session is already open, so without this close the
    // new settings would not take effect.
    MyConnection1->close();
    MyConnection1->setSettings(readSettings(path));
    MyConnection1->open();
    tbConfiguracao->open();
}
