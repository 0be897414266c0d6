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
#include <QSet>
#include <QVariantList>
#include <algorithm>
#include <map>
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

// Whether reading all of the UF's rows costs less than looking up count of them one by one: a
// row of the scan costs about a quarter of a look-up. The count is a plain read; it only picks
// the way, and either way reads every row to be written under lock.
bool wholeUfIsCheaper(Connection& connection, const QString& uf, qsizetype count) {
    constexpr qsizetype kScanRowsPerLookup = 4;
    if (count < kBatch)
        return false;
    Query rows(&connection);
    Field* total = rows.addField(QStringLiteral("linhas"), FieldType::Integer);
    rows.setSql(QStringLiteral("SELECT COUNT(*) AS linhas FROM fcpuf WHERE uf = :uf"));
    rows.setParam(QStringLiteral("uf"), uf);
    rows.open();
    return !rows.isEmpty() && qint64(rows.floatAt(0, total->index())) <= kScanRowsPerLookup * qint64(count);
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
// existing: "uf\nkey" of each of those rows that is there, its percentage or not.
QList<FcpConflict> changedSinceShown(Connection& connection, const QList<FcpShown>& shown,
                                     QSet<QString>* existing) {
    QHash<QString, QHash<QString, const FcpShown*>> byUf; // uf, then the NCM's key
    for (const FcpShown& s : shown)
        byUf[s.uf].insert(FcpRules::ncmKey(s.ncm), &s);
    QList<FcpConflict> conflicts;
    for (auto uf = byUf.cbegin(); uf != byUf.cend(); ++uf) {
        const QHash<QString, const FcpShown*>& wanted = uf.value();
        QHash<QString, std::optional<double>> now;
        now.reserve(wanted.size());
        bool otherSpelling = false; // a row found under a text the server may take for a shown one
        // scan: every row of the UF comes back, so a row no shown NCM has is most often just
        // another NCM; only a text beyond ASCII can be one the server takes for a shown NCM.
        auto take = [&](Query& rows, Field* ncm, Field* fcp, bool scan) {
            for (int r = 0; r < rows.recordCount(); ++r) {
                const QString text = rows.textAt(r, ncm->index());
                const QString key = FcpRules::ncmKey(text);
                if (!wanted.contains(key)) {
                    otherSpelling =
                        otherSpelling || !scan ||
                        std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0x7f; });
                    continue;
                }
                std::optional<double> value;
                if (!rows.isNullAt(r, fcp->index()))
                    value = rows.floatAt(r, fcp->index());
                now.insert(key, value);
            }
        };
        // A state's table reaches most of the UF's rows: one scan of the UF's range of the key
        // reads and locks them several times faster than point look-ups in batches, each NCM
        // looked up alone. Its other rows are locked too, for the moment of the write. A few
        // rows among many are still looked up one by one.
        if (wholeUfIsCheaper(connection, uf.key(), wanted.size())) {
            Query rows(&connection);
            Field* ncm = rows.addField(QStringLiteral("ncm"), FieldType::String, kNcmLength);
            Field* fcp = rows.addField(QStringLiteral("fcp"), FieldType::Float);
            rows.setSql(QStringLiteral("SELECT ncm, fcp FROM fcpuf WHERE uf = :uf FOR UPDATE"));
            rows.setParam(QStringLiteral("uf"), uf.key());
            rows.open();
            take(rows, ncm, fcp, true);
        } else {
            const QList<QString> keys = wanted.keys();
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
                    rows.setParam(QStringLiteral("n%1").arg(i), wanted.value(keys[from + i])->ncm);
                rows.open();
                take(rows, ncm, fcp, false);
            }
        }
        if (otherSpelling)
            readUnderTheShownText(connection, uf.key(), wanted, now);
        for (auto n = now.cbegin(); n != now.cend(); ++n)
            existing->insert(uf.key() + u'\n' + n.key());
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

QString updateSql(int rows) {
    QString sql = QStringLiteral("UPDATE fcpuf SET fcp = ? WHERE uf = ? AND ncm IN (?");
    for (int i = 1; i < rows; ++i)
        sql += QStringLiteral(", ?");
    return sql + u')';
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
        QSet<QString> existing;
        if (shown) {
            QList<FcpConflict> conflicts = changedSinceShown(connection, *shown, &existing);
            if (!conflicts.isEmpty()) {
                transaction.reset();
                throw FcpConflictError(std::move(conflicts));
            }
        }
        QVariantList params;
        params.reserve(3 * kBatch);
        int rows = 0;
        // The full batch's statement is prepared once for this write and run for every full batch:
        // a statement of 1 500 parameters costs the server a parse each time it is prepared.
        std::unique_ptr<Statement> full;
        auto flush = [&] {
            if (rows == kBatch) {
                if (!full) {
                    full = connection.newStatement();
                    full->prepare(fcpSaveSql(kBatch));
                }
                full->execute(params);
                full->drain();
            } else if (rows > 0) {
                executeOnce(connection, fcpSaveSql(rows), params);
            }
            params.clear();
            rows = 0;
        };
        // A row just read under lock is there: a plain update of the rows that take one value
        // costs the server less than an insert that finds its key taken. An NCM written twice
        // (two texts of one key) keeps the insert-or-update, in the order given.
        QHash<QString, int> times;
        if (!existing.isEmpty())
            for (const FcpWrite& w : writes)
                ++times[w.uf + u'\n' + FcpRules::ncmKey(w.ncm)];
        std::map<std::pair<QString, double>, QStringList> updates; // uf and value, then the NCMs
        for (const FcpWrite& w : writes) {
            if (!w.fcp) {
                executeOnce(connection, fcpClearSql(), {w.uf, w.ncm});
                continue;
            }
            if (!existing.isEmpty()) {
                const QString key = w.uf + u'\n' + FcpRules::ncmKey(w.ncm);
                if (times.value(key) == 1 && existing.contains(key)) {
                    updates[{w.uf, *w.fcp}].append(w.ncm);
                    continue;
                }
            }
            params << w.uf << w.ncm << *w.fcp;
            if (++rows == kBatch)
                flush();
        }
        flush();
        std::unique_ptr<Statement> fullUpdate;
        for (const auto& [where, ncms] : updates) {
            for (qsizetype from = 0; from < ncms.size(); from += kBatch) {
                const int count = int(qMin<qsizetype>(kBatch, ncms.size() - from));
                QVariantList values{where.second, where.first};
                values.reserve(count + 2);
                for (qsizetype i = from; i < from + count; ++i)
                    values << ncms[i];
                if (count == kBatch) {
                    if (!fullUpdate) {
                        fullUpdate = connection.newStatement();
                        fullUpdate->prepare(updateSql(kBatch));
                    }
                    fullUpdate->execute(values);
                    fullUpdate->drain();
                } else {
                    executeOnce(connection, updateSql(count), values);
                }
            }
        }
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
