#include "ui/fcp/FcpBulkWrite.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/ServerRepeat.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include "platform/db/Field.h"
#include "platform/db/NumberText.h"
#include "platform/db/Query.h"
#include "ui/fcp/FcpRules.h"

#include <QHash>
#include <QVariantList>
#include <algorithm>
#include <tuple>

namespace {
// Rows per statement: few round trips for a state's table, far below the server's limit of
// 65 535 parameters.
constexpr int kBatch = 500;
constexpr int kNcmLength = 15; // fcpuf.ncm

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

QString shownNumber(const std::optional<double>& value) {
    return value ? NumberText::general(*value) : QStringLiteral("vazio");
}

QString conflictText(const QList<FcpConflict>& conflicts, FcpShownIn where) {
    constexpr int kNamed = 5;
    const bool grid = where == FcpShownIn::Grid;
    const QString since =
        grid ? QStringLiteral("Desde a leitura da lista") : QStringLiteral("Desde a prévia");
    const QString seenIn = grid ? QStringLiteral("a grade") : QStringLiteral("a prévia");
    QString text = conflicts.size() == 1
                       ? QStringLiteral("%1, 1 percentual que seria gravado mudou no banco:").arg(since)
                       : QStringLiteral("%1, %2 percentuais que seriam gravados mudaram no banco:")
                             .arg(since)
                             .arg(conflicts.size());
    for (int i = 0; i < int(conflicts.size()) && i < kNamed; ++i) {
        const FcpConflict& c = conflicts[i];
        text += QStringLiteral("\nNCM %1 em %2: %3 mostrava %4, agora é %5")
                    .arg(c.ncm, c.uf, seenIn, shownNumber(c.shown), shownNumber(c.now));
    }
    if (conflicts.size() > kNamed)
        text += QStringLiteral("\n… e mais %1.").arg(conflicts.size() - kNamed);
    return text + QStringLiteral("\nNenhum percentual foi gravado.");
}

// The server takes NCMs that differ in accents for the same one ("àbc" stored, "ÁBC" shown):
// rows found under such another text are matched to the shown NCMs that found nothing under
// their own key, by the server's comparison. Only then, so the usual check costs no more.
void readUnderTheShownText(Connection& connection, const QString& uf,
                           const QHash<QString, const FcpShown*>& shown,
                           QHash<QString, std::optional<double>>& now) {
    QList<const FcpShown*> missing;
    for (auto s = shown.cbegin(); s != shown.cend(); ++s)
        if (!now.contains(s.key()))
            missing.append(s.value());
    for (qsizetype from = 0; from < missing.size(); from += kBatch) {
        const qsizetype count = qMin<qsizetype>(kBatch, missing.size() - from);
        QString sql = QStringLiteral("SELECT s.i, f.fcp FROM fcpuf f JOIN (SELECT 0 AS i, :n0 AS ncm");
        for (qsizetype i = 1; i < count; ++i)
            sql += QStringLiteral(" UNION ALL SELECT %1, :n%1").arg(i);
        sql += QStringLiteral(") s ON f.ncm = s.ncm WHERE f.uf = :uf FOR UPDATE");
        Query rows(&connection);
        Field* index = rows.addField(QStringLiteral("i"), FieldType::Integer);
        Field* fcp = rows.addField(QStringLiteral("fcp"), FieldType::Float);
        rows.setSql(sql);
        rows.setParam(QStringLiteral("uf"), uf);
        for (qsizetype i = 0; i < count; ++i)
            rows.setParam(QStringLiteral("n%1").arg(i), missing[from + i]->ncm);
        rows.open();
        for (int r = 0; r < rows.recordCount(); ++r) {
            const qsizetype i = rows.valueAt(r, index->index()).toLongLong();
            if (i < 0 || i >= count)
                continue;
            std::optional<double> value;
            if (!rows.isNullAt(r, fcp->index()))
                value = rows.floatAt(r, fcp->index());
            now.insert(FcpRules::ncmKey(missing[from + i]->ncm), value);
        }
    }
}

// Reads, and locks until the transaction ends, the rows about to be written, and lists those that
// no longer hold what the user was shown.
QList<FcpConflict> changedSinceShown(Connection& connection, const QList<FcpShown>& shown) {
    QHash<QString, QHash<QString, const FcpShown*>> byUf; // uf, then the NCM's key
    for (const FcpShown& s : shown)
        byUf[s.uf].insert(FcpRules::ncmKey(s.ncm), &s);
    QList<FcpConflict> conflicts;
    for (auto uf = byUf.cbegin(); uf != byUf.cend(); ++uf) {
        QHash<QString, std::optional<double>> now;
        bool otherSpelling = false; // a row found under a text the server takes for a shown one
        const QList<QString> keys = uf.value().keys();
        for (qsizetype from = 0; from < keys.size(); from += kBatch) {
            const qsizetype count = qMin<qsizetype>(kBatch, keys.size() - from);
            QString sql = QStringLiteral("SELECT ncm, fcp FROM fcpuf WHERE uf = :uf AND ncm IN (:n0");
            for (qsizetype i = 1; i < count; ++i)
                sql += QStringLiteral(", :n%1").arg(i);
            sql += QStringLiteral(") FOR UPDATE");
            Query rows(&connection);
            Field* ncm = rows.addField(QStringLiteral("ncm"), FieldType::String, kNcmLength);
            Field* fcp = rows.addField(QStringLiteral("fcp"), FieldType::Float);
            rows.setSql(sql);
            rows.setParam(QStringLiteral("uf"), uf.key());
            for (qsizetype i = 0; i < count; ++i)
                rows.setParam(QStringLiteral("n%1").arg(i), uf.value().value(keys[from + i])->ncm);
            rows.open();
            for (int r = 0; r < rows.recordCount(); ++r) {
                std::optional<double> value;
                if (!rows.isNullAt(r, fcp->index()))
                    value = rows.floatAt(r, fcp->index());
                const QString key = FcpRules::ncmKey(rows.textAt(r, ncm->index()));
                otherSpelling = otherSpelling || !uf.value().contains(key);
                now.insert(key, value);
            }
        }
        if (otherSpelling)
            readUnderTheShownText(connection, uf.key(), uf.value(), now);
        for (auto s = uf.value().cbegin(); s != uf.value().cend(); ++s) {
            const std::optional<double> current = now.value(s.key());
            if (current != s.value()->fcp)
                conflicts.append({uf.key(), s.value()->ncm, s.value()->fcp, current});
        }
    }
    std::sort(conflicts.begin(), conflicts.end(), [](const FcpConflict& a, const FcpConflict& b) {
        return std::tie(a.uf, a.ncm) < std::tie(b.uf, b.ncm);
    });
    return conflicts;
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

QString fcpConflictText(const QList<FcpConflict>& conflicts, FcpShownIn where) {
    return conflictText(conflicts, where);
}

FcpConflictError::FcpConflictError(QList<FcpConflict> conflicts)
    : DbError(conflictText(conflicts, FcpShownIn::Preview)), m_conflicts(std::move(conflicts)) {}

void writeFcp(Connection& connection, const QList<FcpWrite>& writes, const QList<FcpShown>* shown) {
    if (writes.isEmpty())
        return;
    std::optional<Transaction> transaction;
    // One attempt: a transaction of its own, the check of what the user was shown, every write,
    // the commit. A conflict the server answers with 1213 (a deadlock, or another node's write of
    // the same rows certified first) has rolled the whole attempt back: it is made again from its
    // start, the check included, so that a row another clerk saved meanwhile stops it as a
    // conflict instead of being overwritten.
    auto attempt = [&] {
        transaction.reset();
        transaction.emplace(connection);
        if (shown) {
            QList<FcpConflict> conflicts = changedSinceShown(connection, *shown);
            if (!conflicts.isEmpty()) {
                transaction.reset();
                throw FcpConflictError(std::move(conflicts));
            }
        }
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
    };
    try {
        ServerRepeat::run(attempt);
    } catch (const FcpConflictError&) {
        throw;
    } catch (const DbError& e) {
        const bool unknown = transaction && transaction->isCommitUnknown();
        transaction.reset(); // rolls back what the session still holds
        // An error that explains itself in Portuguese (a refused encryption on reconnecting) stays so.
        throw DbError(withReason(unknown ? kCommitUnknown : kNothingWritten, e), e.code(),
                      e.explained() ? DbError::AlreadyExplained : DbError::NotExplained);
    }
}
