#include "ui/fcp/FcpBulkWrite.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/ServerRepeat.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

#include "platform/db/Field.h"
#include "platform/db/NumberText.h"
#include "platform/db/Query.h"
#include "platform/db/RowStream.h"
#include "ui/fcp/FcpRules.h"

#include <QHash>
#include <QVariantList>
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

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

// The key of an NCM's text as bytes (FcpRules::ncmKey, in UTF-8), so that the rows of a locked
// read are matched from the bytes the server sends, without a QString for each. An ASCII text
// (every NCM a state's table holds) is made here directly: its trailing blanks dropped, its
// letters folded to lower case, as ncmKey does.
std::string keyBytes(const char* text, size_t length) {
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i)
        ascii = (unsigned char)text[i] < 0x80;
    if (!ascii) {
        const QByteArray key = FcpRules::ncmKey(QString::fromUtf8(text, qsizetype(length))).toUtf8();
        return std::string(key.constData(), size_t(key.size()));
    }
    while (length > 0 && text[length - 1] == ' ')
        --length;
    std::string key(text, length);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

std::string keyBytes(const QString& ncm) {
    bool ascii = true;
    for (qsizetype i = 0; i < ncm.size() && ascii; ++i)
        ascii = ncm[i].unicode() < 0x80;
    if (!ascii) {
        const QByteArray key = FcpRules::ncmKey(ncm).toUtf8();
        return std::string(key.constData(), size_t(key.size()));
    }
    std::string bytes(size_t(ncm.size()), '\0');
    for (qsizetype i = 0; i < ncm.size(); ++i)
        bytes[size_t(i)] = char(ncm[i].unicode());
    return keyBytes(bytes.data(), bytes.size());
}

// Where each shown NCM of one UF is kept, by its key: an NCM of digits alone (nearly every one)
// by its number, any other by its key's bytes.
class NcmPlaces {
public:
    static constexpr size_t none = size_t(-1);
    void reserve(size_t rows) { m_numbers.reserve(qsizetype(rows)); }
    // The slot of the NCM's key, made with `fresh` when the key is new.
    std::pair<size_t, bool> insert(const QString& ncm, size_t fresh) {
        if (const std::optional<quint64> number = FcpRules::ncmNumber(ncm)) {
            const auto it = m_numbers.constFind(*number);
            if (it != m_numbers.constEnd())
                return {*it, false};
            m_numbers.insert(*number, fresh);
            return {fresh, true};
        }
        const auto [it, added] = m_texts.try_emplace(keyBytes(ncm), fresh);
        return {it->second, added};
    }
    size_t find(const QString& ncm) const {
        if (const std::optional<quint64> number = FcpRules::ncmNumber(ncm))
            return m_numbers.value(*number, none);
        const auto it = m_texts.find(keyBytes(ncm));
        return it == m_texts.end() ? none : it->second;
    }
    // A row's NCM as the server sends it.
    size_t findRow(const char* text, size_t length) const {
        if (const std::optional<quint64> number = FcpRules::ncmNumber(text, length))
            return m_numbers.value(*number, none);
        if (m_texts.empty())
            return none;
        const auto it = m_texts.find(keyBytes(text, length));
        return it == m_texts.end() ? none : it->second;
    }

private:
    QHash<quint64, size_t> m_numbers;
    std::unordered_map<std::string, size_t> m_texts;
};

// One shown NCM of a UF (the last one shown under its key) and what the locked read found.
struct Wanted {
    const FcpShown* shown = nullptr;
    bool found = false;
    std::optional<double> now;
};

// The shown rows of one UF, and after the locked read what it found.
struct ShownOfUf {
    NcmPlaces places;
    std::vector<Wanted> wanted; // by slot
};

// The server takes NCMs that differ in accents for the same one ("àbc" stored, "ÁBC" shown):
// rows found under such another text are matched to the shown NCMs that found nothing under
// their own key, by the server's comparison. Only then, so the usual check costs no more.
void readUnderTheShownText(Connection& connection, const QString& uf, std::vector<Wanted>& wanted) {
    std::vector<Wanted*> missing;
    for (Wanted& w : wanted)
        if (!w.found)
            missing.push_back(&w);
    for (size_t from = 0; from < missing.size(); from += size_t(kBatch)) {
        const size_t count = std::min(size_t(kBatch), missing.size() - from);
        QString sql = QStringLiteral("SELECT s.i, f.fcp FROM fcpuf f JOIN (SELECT 0 AS i, ? AS ncm");
        for (size_t i = 1; i < count; ++i)
            sql += QStringLiteral(" UNION ALL SELECT %1, ?").arg(i);
        sql += QStringLiteral(") s ON f.ncm = s.ncm WHERE f.uf = ? FOR UPDATE");
        QVariantList params;
        params.reserve(qsizetype(count) + 1);
        for (size_t i = 0; i < count; ++i)
            params << missing[from + i]->shown->ncm;
        params << uf;
        RowStream rows(connection, sql, {RowStream::Kind::Integer, RowStream::Kind::Number});
        rows.run(params, [&](const RowStream::Cell* cell) {
            const long long i = cell[0].integer;
            if (cell[0].null || i < 0 || i >= (long long)count)
                return;
            Wanted& w = *missing[from + size_t(i)];
            w.found = true;
            w.now = cell[1].null ? std::nullopt : std::optional<double>(cell[1].number);
        });
    }
}

// Reads, and locks until the transaction ends, the rows about to be written, and lists those that
// no longer hold what the user was shown. byUf: the shown rows by UF, with what was found.
QList<FcpConflict> changedSinceShown(Connection& connection, const QList<FcpShown>& shown,
                                     QHash<QString, ShownOfUf>& byUf) {
    // By UF, then by the NCM's key: the last one shown under a key is the one compared. Each UF's
    // places are made for as many rows as it was shown (a block pasted over many UFs holds a part
    // of its rows in each); the rows of one UF mostly come one after the other.
    QHash<QString, qsizetype> rowsOfUf;
    const QString* lastUf = nullptr;
    qsizetype* lastCount = nullptr;
    for (const FcpShown& s : shown) {
        if (!lastUf || *lastUf != s.uf) {
            lastUf = &s.uf;
            lastCount = &rowsOfUf[s.uf];
        }
        ++*lastCount;
    }
    for (const FcpShown& s : shown) {
        ShownOfUf& of = byUf[s.uf];
        if (of.wanted.empty())
            of.places.reserve(size_t(rowsOfUf.value(s.uf)));
        const auto [slot, fresh] = of.places.insert(s.ncm, of.wanted.size());
        if (fresh)
            of.wanted.push_back({&s, false, std::nullopt});
        else
            of.wanted[slot].shown = &s;
    }
    QList<FcpConflict> conflicts;
    for (auto uf = byUf.begin(); uf != byUf.end(); ++uf) {
        const NcmPlaces& places = uf->places;
        std::vector<Wanted>& wanted = uf->wanted;
        bool otherSpelling = false; // a row found under a text the server may take for a shown one
        // scan: every row of the UF comes back, so a row no shown NCM has is most often just
        // another NCM; only a text beyond ASCII can be one the server takes for a shown NCM.
        auto take = [&](const RowStream::Cell* cell, bool scan) {
            const char* text = cell[0].null ? "" : cell[0].text;
            const size_t length = cell[0].null ? 0 : cell[0].length;
            const size_t slot = places.findRow(text, length);
            if (slot == NcmPlaces::none) {
                otherSpelling = otherSpelling || !scan || std::any_of(text, text + length, [](char c) {
                                    return (unsigned char)c > 0x7f;
                                });
                return;
            }
            Wanted& w = wanted[slot];
            w.found = true;
            w.now = cell[1].null ? std::nullopt : std::optional<double>(cell[1].number);
        };
        const std::vector<RowStream::Kind> kinds{RowStream::Kind::Text, RowStream::Kind::Number};
        // A state's table reaches most of the UF's rows: one scan of the UF's range of the key
        // reads and locks them several times faster than point look-ups in batches, each NCM
        // looked up alone. Its other rows are locked too, for the moment of the write. A few
        // rows among many are still looked up one by one. The rows are matched as they arrive.
        if (wholeUfIsCheaper(connection, uf.key(), qsizetype(wanted.size()))) {
            RowStream rows(connection, QStringLiteral("SELECT ncm, fcp FROM fcpuf WHERE uf = ? FOR UPDATE"),
                           kinds);
            rows.run({uf.key()}, [&](const RowStream::Cell* cell) { take(cell, true); });
        } else {
            std::unique_ptr<RowStream> full; // the full batch's statement, prepared once
            for (size_t from = 0; from < wanted.size(); from += size_t(kBatch)) {
                const size_t count = std::min(size_t(kBatch), wanted.size() - from);
                QString sql = QStringLiteral("SELECT ncm, fcp FROM fcpuf WHERE uf = ? AND ncm IN (?");
                for (size_t i = 1; i < count; ++i)
                    sql += QStringLiteral(", ?");
                sql += QStringLiteral(") FOR UPDATE");
                QVariantList params{uf.key()};
                params.reserve(qsizetype(count) + 1);
                for (size_t i = from; i < from + count; ++i)
                    params << wanted[i].shown->ncm;
                auto row = [&](const RowStream::Cell* cell) { take(cell, false); };
                if (count == size_t(kBatch)) {
                    if (!full)
                        full = std::make_unique<RowStream>(connection, sql, kinds);
                    full->run(params, row);
                } else {
                    RowStream(connection, sql, kinds).run(params, row);
                }
            }
        }
        if (otherSpelling)
            readUnderTheShownText(connection, uf.key(), wanted);
        for (const Wanted& w : wanted)
            if (w.now != w.shown->fcp)
                conflicts.append({uf.key(), w.shown->ncm, w.shown->fcp, w.now});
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

// One batch of `rows` rows. The full batch's statement is prepared once for a write (into `full`)
// and run for every full batch: a statement of 1 500 parameters costs the server a parse each time
// it is prepared. A shorter batch, the last, runs once.
void runBatch(Connection& connection, std::unique_ptr<Statement>& full, QString (*sqlOf)(int rows), int rows,
              const QVariantList& params) {
    if (rows == kBatch) {
        if (!full) {
            full = connection.newStatement();
            full->prepare(sqlOf(kBatch));
        }
        full->execute(params);
        full->drain();
    } else if (rows > 0) {
        executeOnce(connection, sqlOf(rows), params);
    }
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
        QHash<QString, ShownOfUf> byUf;
        if (shown) {
            QList<FcpConflict> conflicts = changedSinceShown(connection, *shown, byUf);
            if (!conflicts.isEmpty()) {
                transaction.reset();
                throw FcpConflictError(std::move(conflicts));
            }
        }
        QVariantList params;
        params.reserve(3 * kBatch);
        int rows = 0;
        std::unique_ptr<Statement> full;
        auto flush = [&] {
            runBatch(connection, full, &fcpSaveSql, rows, params);
            params.clear();
            rows = 0;
        };
        // A row just read under lock is there: a plain update of the rows that take one value
        // costs the server less than an insert that finds its key taken. An NCM written twice
        // (two texts of one key) keeps the insert-or-update, in the order given.
        // slotOf: each write's shown row (its UF's slot), or none; times: writes of each slot.
        std::vector<std::pair<ShownOfUf*, size_t>> slotOf;
        QHash<QString, std::vector<int>> times;
        if (!byUf.isEmpty()) {
            slotOf.reserve(size_t(writes.size()));
            for (const FcpWrite& w : writes) {
                const auto of = byUf.find(w.uf);
                const size_t slot = of == byUf.end() ? NcmPlaces::none : of->places.find(w.ncm);
                slotOf.push_back({slot == NcmPlaces::none ? nullptr : &*of, slot});
                if (slot != NcmPlaces::none) {
                    std::vector<int>& count = times[w.uf];
                    count.resize(of->wanted.size());
                    ++count[slot];
                }
            }
        }
        // The rows of one UF and one value, in the order of (UF, value); the last group found is
        // looked at first, as most writes of a table take one value.
        struct Group {
            QString uf;
            double fcp;
            QStringList ncms;
        };
        std::vector<Group> groups;
        std::map<std::pair<QString, double>, size_t> groupOf;
        size_t last = 0;
        for (qsizetype i = 0; i < writes.size(); ++i) {
            const FcpWrite& w = writes[i];
            if (!w.fcp) {
                executeOnce(connection, fcpClearSql(), {w.uf, w.ncm});
                continue;
            }
            if (!slotOf.empty()) {
                const auto [of, slot] = slotOf[size_t(i)];
                if (of && times[w.uf][slot] == 1 && of->wanted[slot].found) {
                    if (groups.empty() || groups[last].fcp != *w.fcp || groups[last].uf != w.uf) {
                        const auto [it, fresh] = groupOf.try_emplace({w.uf, *w.fcp}, groups.size());
                        if (fresh)
                            groups.push_back({w.uf, *w.fcp, {}});
                        last = it->second;
                    }
                    groups[last].ncms.append(w.ncm);
                    continue;
                }
            }
            params << w.uf << w.ncm << *w.fcp;
            if (++rows == kBatch)
                flush();
        }
        flush();
        std::unique_ptr<Statement> fullUpdate;
        for (const auto& [where, index] : groupOf) {
            const QStringList& ncms = groups[index].ncms;
            for (qsizetype from = 0; from < ncms.size(); from += kBatch) {
                const int count = int(qMin<qsizetype>(kBatch, ncms.size() - from));
                QVariantList values{where.second, where.first};
                values.reserve(count + 2);
                for (qsizetype i = from; i < from + count; ++i)
                    values << ncms[i];
                runBatch(connection, fullUpdate, &updateSql, count, values);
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
