// A state's table set beside the deployment: which NCMs each line reaches (its digits, a leading
// zero a spreadsheet dropped, a chapter or heading), and what that changes in fcpuf.
#include "ui/fcp/FcpRules.h"
#include "ui/fcp/FcpTableImport.h"

#include <algorithm>

namespace {
constexpr qsizetype kNcmDigits = 8;

bool isHeadingLength(qsizetype n) {
    return n == 2 || n == 4 || n == 6;
}

// The deployment's NCMs by their digits, sorted, so that a heading's NCMs are one range.
struct Deployment {
    struct Digits {
        QString digits;
        QStringList texts; // every way the products write them
        int products = 0;
    };
    std::vector<Digits> sorted;

    explicit Deployment(const QList<DeploymentNcm>& ncms) {
        QHash<QString, qsizetype> at;
        for (const DeploymentNcm& n : ncms) {
            const QString digits = FcpRules::ncmDigits(n.ncm);
            if (digits.isEmpty())
                continue;
            auto it = at.constFind(digits);
            if (it == at.constEnd()) {
                at.insert(digits, qsizetype(sorted.size()));
                sorted.push_back({digits, {n.ncm}, n.products});
            } else {
                sorted[size_t(*it)].texts.append(n.ncm);
                sorted[size_t(*it)].products += n.products;
            }
        }
        std::sort(sorted.begin(), sorted.end(),
                  [](const Digits& a, const Digits& b) { return a.digits < b.digits; });
        // Each line of a state's table looks its NCM up: by hash, not by a search of the sorted.
        m_exact.reserve(qsizetype(sorted.size()));
        for (size_t i = 0; i < sorted.size(); ++i)
            if (const std::optional<quint64> key = FcpRules::ncmNumber(sorted[i].digits))
                m_exact.insert(*key, qsizetype(i));
    }
    // [first, last) of the NCMs whose digits start with prefix.
    std::pair<size_t, size_t> startingWith(const QString& prefix) const {
        auto lo = std::lower_bound(sorted.begin(), sorted.end(), prefix,
                                   [](const Digits& d, const QString& p) { return d.digits < p; });
        auto hi = lo;
        while (hi != sorted.end() && hi->digits.startsWith(prefix))
            ++hi;
        return {size_t(lo - sorted.begin()), size_t(hi - sorted.begin())};
    }
    std::optional<size_t> exactly(const QString& digits) const {
        const std::optional<quint64> key = FcpRules::ncmNumber(digits);
        const auto it = key ? m_exact.constFind(*key) : m_exact.constEnd();
        if (it == m_exact.constEnd())
            return std::nullopt;
        return size_t(*it);
    }

private:
    QHash<quint64, qsizetype> m_exact; // FcpRules::ncmNumber of the digits -> index in sorted
};

// What one line reaches before longer lines take their part: a range of the sorted deployment,
// and how sure the reading is (a longer prefix is surer; the digits as written beat the
// repaired ones of the same length).
struct Reach {
    size_t first = 0, last = 0;
    int rank = -1;
};

Reach reachOf(const Deployment& d, FcpImportLine& line) {
    const QString& digits = line.digits;
    const qsizetype n = digits.size();
    auto range = [&](const QString& prefix, bool asWritten) {
        const auto [lo, hi] = d.startingWith(prefix);
        return Reach{lo, hi, lo < hi ? int(prefix.size()) * 2 + (asWritten ? 1 : 0) : -1};
    };
    if (isHeadingLength(n)) {
        line.heading = true;
        return range(digits, true);
    }
    if (const auto at = d.exactly(digits))
        return {*at, *at + 1, int(n) * 2 + 1};
    // Seven digits: the NCM a spreadsheet read as a number, its leading zero gone ("04012010"
    // became 4012010). A chapter or heading of chapters 01 to 09 loses it the same way ("0401"
    // became 401).
    if (n != kNcmDigits - 1 && !isHeadingLength(n + 1))
        return {};
    const QString repaired = u'0' + digits;
    if (n == kNcmDigits - 1) {
        if (const auto at = d.exactly(repaired)) {
            line.repaired = repaired;
            return {*at, *at + 1, int(kNcmDigits) * 2};
        }
    } else if (isHeadingLength(n + 1)) {
        const Reach reach = range(repaired, false);
        if (reach.first < reach.last) {
            line.heading = true;
            line.repaired = repaired;
            return reach;
        }
    }
    return {};
}
bool looksLikePercentTitle(const QString& title) {
    for (const char* word : {"fcp", "%", "percentual", "alíquota", "aliquota"})
        if (title.contains(QString::fromUtf8(word), Qt::CaseInsensitive))
            return true;
    return false;
}
} // namespace

void StoredFcp::insert(const QString& key, std::optional<double> fcp) {
    if (const std::optional<quint64> number = FcpRules::ncmNumber(key))
        m_numbers.insert(*number, fcp);
    else
        m_texts.insert(key, fcp);
}

void StoredFcp::insertRow(const char* ncm, size_t length, std::optional<double> fcp) {
    if (const std::optional<quint64> number = FcpRules::ncmNumber(ncm, length))
        m_numbers.insert(*number, fcp);
    else
        m_texts.insert(FcpRules::ncmKey(QString::fromUtf8(ncm, qsizetype(length))), fcp);
}

std::optional<double> StoredFcp::value(const QString& key) const {
    if (const std::optional<quint64> number = FcpRules::ncmNumber(key))
        return m_numbers.value(*number);
    return m_texts.value(key);
}

FcpTableColumns findFcpTableColumns(const QList<DelimitedText::Record>& records, const QString& uf) {
    // The titles sit among the first lines (a state's sheet may have a heading or two above).
    constexpr int kLinesLooked = 5;
    const QString field = u'_' + uf;
    int looked = 0;
    for (const DelimitedText::Record& record : records) {
        if (++looked > kLinesLooked)
            break;
        int ncm = -1, fcp = -1, named = -1;
        for (int i = 0; i < int(record.fields.size()); ++i) {
            const QString title = record.fields[i].trimmed();
            if (ncm < 0 && title.compare(QLatin1String("NCM"), Qt::CaseInsensitive) == 0)
                ncm = i;
            else if (fcp < 0 && (title.compare(uf, Qt::CaseInsensitive) == 0 ||
                                 title.compare(field, Qt::CaseInsensitive) == 0))
                fcp = i;
            else if (named < 0 && ncm >= 0 && looksLikePercentTitle(title))
                named = i;
        }
        // Without the UF's column, a state's own table: its percentage under a title that says
        // so ("FCP", "Alíquota", "%"), or beside the NCM.
        if (ncm >= 0)
            return {ncm, fcp >= 0 ? fcp : named >= 0 ? named : ncm + 1, record.line};
    }
    return {};
}

QList<FcpWrite> FcpImportPlan::writes(bool alsoWithoutProduct) const {
    QList<FcpWrite> out;
    out.reserve(added.size() + changed.size() + (alsoWithoutProduct ? withoutProduct.size() : 0));
    for (const QList<FcpImportChange>* list : {&added, &changed})
        for (const FcpImportChange& c : *list)
            out.append({uf, c.ncm, c.fcp});
    if (alsoWithoutProduct)
        for (const FcpImportChange& c : withoutProduct)
            if (!c.heading && c.before != c.fcp)
                out.append({uf, c.ncm, c.fcp});
    return out;
}

QList<FcpShown> FcpImportPlan::shown(bool alsoWithoutProduct) const {
    QList<FcpShown> out;
    out.reserve(added.size() + changed.size() + (alsoWithoutProduct ? withoutProduct.size() : 0));
    for (const QList<FcpImportChange>* list : {&added, &changed})
        for (const FcpImportChange& c : *list)
            out.append({uf, c.ncm, c.before});
    if (alsoWithoutProduct)
        for (const FcpImportChange& c : withoutProduct)
            if (!c.heading && c.before != c.fcp)
                out.append({uf, c.ncm, c.before});
    return out;
}

qsizetype FcpImportPlan::writableWithoutProduct() const {
    return std::count_if(withoutProduct.begin(), withoutProduct.end(),
                         [](const FcpImportChange& c) { return !c.heading && c.before != c.fcp; });
}

FcpImportPlan planFcpImport(const FcpTable& table, const QString& uf, const QList<DeploymentNcm>& deployment,
                            const StoredFcp& stored) {
    const Deployment d(deployment);
    FcpImportPlan plan;
    plan.uf = uf;
    plan.refused = table.refused;
    plan.lines.reserve(table.accepted.size());

    // Each NCM of the deployment goes to the surest line that reaches it.
    std::vector<Reach> reaches;
    reaches.reserve(size_t(table.accepted.size()));
    std::vector<int> winner(d.sorted.size(), -1); // index into lines
    std::vector<int> winnerRank(d.sorted.size(), -1);
    for (const FcpTableLine& accepted : table.accepted) {
        FcpImportLine line;
        line.line = accepted.line;
        line.digits = accepted.digits;
        line.fcp = accepted.fcp;
        const Reach reach = reachOf(d, line);
        const int index = int(plan.lines.size());
        for (size_t i = reach.first; i < reach.last; ++i)
            if (reach.rank > winnerRank[i]) {
                winnerRank[i] = reach.rank;
                winner[i] = index;
            }
        reaches.push_back(reach);
        plan.lines.append(std::move(line));
    }

    for (qsizetype l = 0; l < plan.lines.size(); ++l) {
        FcpImportLine& line = plan.lines[l];
        const Reach& reach = reaches[size_t(l)];
        if (reach.first == reach.last) {
            // No product carries it: written, when asked for, as its digits alone.
            plan.withoutProduct.append({line.digits, line.heading ? std::nullopt : stored.value(line.digits),
                                        line.fcp, line.line, line.heading});
            continue;
        }
        for (size_t i = reach.first; i < reach.last; ++i) {
            if (winner[i] != int(l)) {
                ++line.takenByLonger;
                continue;
            }
            line.products += d.sorted[i].products;
            for (const QString& ncm : d.sorted[i].texts) {
                line.ncms.append(ncm);
                const std::optional<double> before = stored.value(FcpRules::ncmKey(ncm));
                const FcpImportChange change{ncm, before, line.fcp, line.line};
                if (!before)
                    plan.added.append(change);
                else if (*before == line.fcp)
                    plan.unchanged.append(change);
                else
                    plan.changed.append(change);
            }
        }
    }
    return plan;
}
