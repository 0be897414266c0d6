#pragma once
// The data module: the program's one connection and the company's configuration row.
//
// Ownership: owned by the application; owns MyConnection1 and tbConfiguracao.
// Errors: DataModuleCreate raises DbError. The start-up runs it inside the application's error
// handler, so an error is shown and start-up goes on with what was reached.
#include <QObject>
#include <QString>

class Connection;
class Query;
class Field;
struct ConnectionSettings;

class TDm : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDm)
public:
    // iniPath: where "Admin.ini" is read from; empty means beside the executable.
    explicit TDm(QObject* owner, const QString& iniPath = QString());
    ~TDm() override;

    Connection* MyConnection1 = nullptr;
    Query* tbConfiguracao = nullptr;
    Field* tbConfiguracaoControle = nullptr;
    Field* tbConfiguracaoNome = nullptr;

    void DataModuleCreate();

    static ConnectionSettings readSettings(const QString& iniPath);
    static QString defaultIniPath();

private:
    QString m_iniPath;
};

// The one instance, created at start-up.
extern TDm* Dm;
