#pragma once
// Reading the history that the database keeps of fcpuf and of the UFs' adhesion (the table
// historico_fcp and its triggers, installed by the administrator with sql/history.sql). The
// program only reads it; it creates nothing.
//
// Errors: the readers raise DbError as any query does; availability() never raises, it reports.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class Connection;

struct FcpHistoryEntry {
    QString quando; // the server's time, "dd/MM/yyyy hh:mm:ss"
    QChar operacao; // 'I' added, 'A' changed, 'E' removed
    QString uf;
    QString ncm; // empty for the adhesion
    QVariant de; // a double (fcpuf) or a flag (UF); null when none
    QVariant para;
    QString usuario; // empty when another program wrote
    QString conta;   // the database account, as USER() gives it
    QString origem;  // empty when another program wrote
};

class FcpHistory {
public:
    enum class State {
        Available,
        NotInstalled, // no table historico_fcp in this database
        NoSelect,     // the account may not read it (or, without any right on it, cannot see it)
        Failed,       // the server could not be asked
    };
    struct Availability {
        State state = State::Failed;
        QString reason; // the sentence for the entries' tooltip; empty when available
    };

    // Asks the server once whether the history can be read by this connection's account.
    static Availability availability(Connection& connection);
    // The same on a connection that may be absent or closed: such a one is not opened for it (a
    // context menu must open at once) and is reported as giving no history.
    static Availability availabilityIfOpen(Connection* connection);

    // Newest first. The changes of one NCM's percentage in one UF.
    static QList<FcpHistoryEntry> ofCell(Connection& connection, const QString& uf, const QString& ncm);
    // Every NCM of a UF, between two days (both included; a null date leaves that end open).
    static QList<FcpHistoryEntry> ofUf(Connection& connection, const QString& uf, const QDate& from,
                                       const QDate& to);
    // The adhesion of one row of UF (by its ID: a row added by the dialog has no Sigla yet), with
    // its Sigla now.
    static QList<FcpHistoryEntry> ofAdhesion(Connection& connection, qlonglong ufId, const QString& sigla);

    static const QString TableName; // "historico_fcp"
};
