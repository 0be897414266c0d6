#include "ui/fcp/FcpBulkWrite.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include <QVariantList>

namespace {
// Rows per statement: few round trips for a state's table, far below the server's limit of
// 65 535 parameters.
constexpr int kBatch = 500;

const QString kNothingWritten = QStringLiteral("Nenhum percentual foi gravado.");
const QString kCommitUnknown =
    QStringLiteral("A conexão caiu enquanto a gravação era confirmada: não se sabe se os percentuais foram "
                   "gravados. Confira a lista com Filtrar.");

// The server's or client's text first, then what became of the write.
QString withReason(const QString& outcome, const DbError& error) {
    QString text = error.text();
    if (!text.isEmpty() && !text.endsWith(u'.'))
        text += u'.';
    return text + u'\n' + outcome;
}

void executeOnce(Connection& connection, const QString& sql, const QVariantList& params) {
    // A fresh statement each time: the last, shorter batch would otherwise stay prepared for the
    // rest of the session.
    const std::unique_ptr<Statement> statement = connection.newStatement();
    statement->prepare(sql);
    statement->execute(params);
    statement->drain();
}
} // namespace

QString fcpSaveSql(int rows) {
    QString sql = QStringLiteral("INSERT INTO fcpuf (uf, ncm, fcp) VALUES (?, ?, ?)");
    for (int i = 1; i < rows; ++i)
        sql += QStringLiteral(", (?, ?, ?)");
    return sql + QStringLiteral(" ON DUPLICATE KEY UPDATE fcp = VALUES(fcp)");
}

QString fcpClearSql() {
    return QStringLiteral("UPDATE fcpuf SET fcp = NULL WHERE uf = ? AND ncm = ?");
}

void writeFcp(Connection& connection, const QList<FcpWrite>& writes) {
    if (writes.isEmpty())
        return;
    std::optional<Transaction> transaction;
    try {
        transaction.emplace(connection);
        QVariantList params;
        int rows = 0;
        auto flush = [&] {
            if (rows > 0)
                executeOnce(connection, fcpSaveSql(rows), params);
            params.clear();
            rows = 0;
        };
        for (const FcpWrite& w : writes) {
            if (!w.fcp) {
                executeOnce(connection, fcpClearSql(), {w.uf, w.ncm});
                continue;
            }
            params << w.uf << w.ncm << *w.fcp;
            if (++rows == kBatch)
                flush();
        }
        flush();
        transaction->commit();
    } catch (const DbError& e) {
        const bool unknown = transaction && transaction->isCommitUnknown();
        transaction.reset(); // rolls back what the session still holds
        throw DbError(withReason(unknown ? kCommitUnknown : kNothingWritten, e), e.code());
    }
}
