/*
 * Runs the SELECTs on historico_fcp and turns their rows into FcpHistoryEntry values. The three
 * list queries differ only in their WHERE clause and parameters: each adds these to the shared
 * column list and hands them to read(), which does the fetching and lets a DbError pass to the
 * caller. The availability check stands apart, running a query of its own and turning a DbError
 * into a state and a sentence for the user. Nothing is kept between calls.
 */
#include "data/FcpHistory.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

// The SQL texts below spell the table's name themselves, so changing this constant alone does not
// redirect them.
const QString FcpHistory::TableName = QStringLiteral("historico_fcp");

namespace {
// MariaDB's and MySQL's codes: no such table, and a command the account may not run on it.
constexpr int kNoSuchTable = 1146;
constexpr int kTableDenied = 1142;

// The trailing space lets a WHERE clause follow directly. The formatted date has an alias of its
// own, so that ORDER BY quando sorts by the column and not by the day-first text, where 02/01/2025
// would come before 31/12/2024.
const QString kColumns = QStringLiteral(
    "SELECT DATE_FORMAT(quando, '%d/%m/%Y %H:%i:%s') AS quando_texto, operacao, uf, ncm, tabela, fcp_de, "
    "fcp_para, adesao_de, adesao_para, usuario, conta, origem FROM historico_fcp ");

// The names in params are those of the :name placeholders in sql, without the colon. The fields
// declared here must match the columns and aliases of kColumns.
QList<FcpHistoryEntry> read(Connection& connection, const QString& sql,
                            const QList<std::pair<QString, QVariant>>& params) {
    Query q(&connection);
    Field* quando = q.addField(QStringLiteral("quando_texto"), FieldType::String, 19);
    Field* operacao = q.addField(QStringLiteral("operacao"), FieldType::String, 1);
    Field* uf = q.addField(QStringLiteral("uf"), FieldType::String, 2);
    Field* ncm = q.addField(QStringLiteral("ncm"), FieldType::String, 15);
    Field* tabela = q.addField(QStringLiteral("tabela"), FieldType::String, 5);
    Field* fcpDe = q.addField(QStringLiteral("fcp_de"), FieldType::Float);
    Field* fcpPara = q.addField(QStringLiteral("fcp_para"), FieldType::Float);
    Field* adesaoDe = q.addField(QStringLiteral("adesao_de"), FieldType::String, 1);
    Field* adesaoPara = q.addField(QStringLiteral("adesao_para"), FieldType::String, 1);
    Field* usuario = q.addField(QStringLiteral("usuario"), FieldType::String, 100);
    Field* conta = q.addField(QStringLiteral("conta"), FieldType::String, 400);
    Field* origem = q.addField(QStringLiteral("origem"), FieldType::String, 255);
    q.setSql(sql);
    for (const auto& [name, value] : params)
        q.setParam(name, value);
    q.open();
    QList<FcpHistoryEntry> entries;
    entries.reserve(q.recordCount());
    // Keeps an SQL NULL as a null QVariant, so that a percentage that did not exist stays distinct
    // from one of 0.
    auto value = [&](int row, Field* f) {
        if (q.isNullAt(row, f->index()))
            return QVariant();
        return f->type() == FieldType::Float ? QVariant(q.floatAt(row, f->index()))
                                             : QVariant(q.textAt(row, f->index()));
    };
    for (int r = 0; r < q.recordCount(); ++r) {
        FcpHistoryEntry e;
        e.quando = q.textAt(r, quando->index());
        const QString op = q.textAt(r, operacao->index());
        // An empty text has no first character to take, so it gives a null QChar.
        e.operacao = op.isEmpty() ? QChar() : op[0];
        e.uf = q.textAt(r, uf->index());
        e.ncm = q.textAt(r, ncm->index());
        // Chooses the pair of columns that holds the change: a row with tabela 'fcpuf' gives
        // fcp_de and fcp_para as doubles, any other, such as 'UF', gives adesao_de and adesao_para
        // as text.
        const bool fcp = q.textAt(r, tabela->index()) == QLatin1String("fcpuf");
        e.de = value(r, fcp ? fcpDe : adesaoDe);
        e.para = value(r, fcp ? fcpPara : adesaoPara);
        e.usuario = q.textAt(r, usuario->index());
        e.conta = q.textAt(r, conta->index());
        e.origem = q.textAt(r, origem->index());
        entries.append(e);
    }
    return entries;
}
} // namespace

FcpHistory::Availability FcpHistory::availabilityIfOpen(Connection* connection) {
    if (connection && connection->isOpen())
        return availability(*connection);
    // The state keeps its default, Failed; only the reason is filled in.
    Availability none;
    none.reason = QStringLiteral("Sem conexão com o servidor: o histórico não pôde ser consultado.");
    return none;
}

FcpHistory::Availability FcpHistory::availability(Connection& connection) {
    try {
        Query probe(&connection);
        probe.addField(QStringLiteral("id"), FieldType::Integer);
        // LIMIT 0 fetches no rows, yet the server must still find the table and check the
        // account's right to read it, which is all that is asked here.
        probe.setSql(QStringLiteral("SELECT id FROM historico_fcp LIMIT 0"));
        probe.open();
        return {State::Available, QString()};
    } catch (const DbError& e) {
        if (e.code() == kNoSuchTable)
            return {State::NotInstalled,
                    QStringLiteral(
                        "O histórico não está instalado neste banco: o administrador o instala uma vez "
                        "com sql/history.sql.")};
        // An account with no right at all on a table is told "denied" whether it exists or not.
        if (e.code() == kTableDenied)
            return {
                State::NoSelect,
                QStringLiteral("A conta %1 não tem permissão de leitura (SELECT) em historico_fcp. Peça ao "
                               "administrador essa permissão, ou que instale o histórico com "
                               "sql/history.sql, se ainda não o fez.")
                    .arg(connection.settings().user)};
        return {State::Failed, QStringLiteral("O histórico não pôde ser consultado: %1").arg(e.text())};
    }
}

// The id settles the order of rows that share the same quando.
QList<FcpHistoryEntry> FcpHistory::ofCell(Connection& connection, const QString& uf, const QString& ncm) {
    return read(connection,
                kColumns +
                    QStringLiteral("WHERE tabela = 'fcpuf' AND uf = :uf AND ncm = :ncm ORDER BY quando DESC, "
                                   "id DESC"),
                {{QStringLiteral("uf"), uf}, {QStringLiteral("ncm"), ncm}});
}

// Each condition is added together with its parameter, so the SQL never names a placeholder
// without a value. When from is later than to, no row can meet both and the list is empty.
QList<FcpHistoryEntry> FcpHistory::ofUf(Connection& connection, const QString& uf, const QDate& from,
                                        const QDate& to) {
    QString sql = kColumns + QStringLiteral("WHERE tabela = 'fcpuf' AND uf = :uf");
    QList<std::pair<QString, QVariant>> params{{QStringLiteral("uf"), uf}};
    if (from.isValid()) {
        sql += QStringLiteral(" AND quando >= :desde");
        params.append({QStringLiteral("desde"), from.toString(Qt::ISODate)});
    }
    if (to.isValid()) {
        // The whole last day: before the start of the next one.
        sql += QStringLiteral(" AND quando < :ate");
        // With to = 31/03/2024 the bound is 2024-04-01, so a change made at 23:59:59 on the 31st
        // is still included.
        params.append({QStringLiteral("ate"), to.addDays(1).toString(Qt::ISODate)});
    }
    return read(connection, sql + QStringLiteral(" ORDER BY quando DESC, id DESC"), params);
}

// The parentheses around the OR matter: AND binds tighter, so without them every row of that uf
// would match, the fcpuf ones included. It is uf_id that ties the rows to the one UF.
QList<FcpHistoryEntry> FcpHistory::ofAdhesion(Connection& connection, qlonglong ufId, const QString& sigla) {
    // Through the table's one index (uf, ncm): an adhesion's rows have no NCM, and those written
    // while the row had no Sigla yet have no UF.
    return read(connection,
                kColumns +
                    QStringLiteral("WHERE (uf = :sigla OR uf IS NULL) AND ncm IS NULL AND tabela = 'UF' AND "
                                   "uf_id = :id ORDER BY quando DESC, id DESC"),
                {{QStringLiteral("sigla"), sigla}, {QStringLiteral("id"), ufId}});
}
