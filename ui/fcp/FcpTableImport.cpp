#include "ui/fcp/FcpTableImport.h"

#include "platform/db/DelimitedText.h"
#include "platform/db/NumberText.h"
#include "ui/fcp/FcpRules.h"

#include <algorithm>

namespace {
constexpr int kNcmLength = 15; // fcpuf.ncm and produto.ncm

bool isBlankRecord(const QStringList& fields) {
    for (const QString& f : fields)
        if (!f.trimmed().isEmpty())
            return false;
    return true;
}

// An NCM's digits (checked already: at most 15, digits alone) as a number: a hash of a hundred
// thousand NCMs keyed by numbers, not by strings.
quint64 digitsKey(const QString& digits) {
    return FcpRules::ncmNumber(digits).value_or(0);
}

QString lineNumbers(const QList<int>& lines) {
    QStringList numbers;
    for (int l : lines)
        numbers.append(QString::number(l));
    const QString last = numbers.takeLast();
    return numbers.isEmpty() ? last : numbers.join(QStringLiteral(", ")) + QStringLiteral(" e ") + last;
}
} // namespace

FcpTable readFcpTable(const QByteArray& bytes, const QString& uf) {
    const QString text = DelimitedText::decode(bytes);
    const QChar separator = DelimitedText::detectSeparator(text);
    // The records are done with here, before text goes: their fields need no copies.
    return readFcpTableRecords(DelimitedText::splitInPlace(text, separator), separator, uf);
}

FcpTable readFcpTableRecords(const QList<DelimitedText::Record>& records, QChar separator,
                             const QString& uf) {
    FcpTable table;
    table.separator = separator;
    const QString valueField = u'_' + uf;

    // The lines of an NCM by their index in records: a line's text is only made for a line shown
    // refused, which a state's table of a hundred thousand good lines never needs.
    // An NCM's first line is kept in its entry; the lines that repeat it (few) beside, so that a
    // table of distinct NCMs makes one entry and no list for each.
    struct Seen {
        qsizetype accepted = -1; // index in table.accepted; -1: not yet seen
        qsizetype first = 0;     // its first record
        bool conflict = false;
    };
    auto textOf = [&](qsizetype index) { return records[index].fields.join(table.separator); };
    QHash<quint64, Seen> seen; // by digitsKey()
    seen.reserve(records.size());
    QHash<quint64, QList<qsizetype>> repeated; // the NCM's records after its first
    QList<QString> conflicts;
    bool leading = true;
    // A listing (the grid's export, a sheet with many columns): the NCM and the UF's columns by
    // their titles; otherwise the first two.
    const FcpTableColumns columns = findFcpTableColumns(records, uf);
    for (qsizetype index = 0; index < records.size(); ++index) {
        const DelimitedText::Record& record = records[index];
        if (isBlankRecord(record.fields))
            continue;
        if (record.line == columns.titleLine) {
            table.header = true;
            continue;
        }
        const QString ncmText = record.fields.value(columns.ncm).trimmed();
        const QString rawPercent = record.fields.value(columns.fcp);
        // The reader of a typed cell: it takes "1,5%", and a point alone as the decimal separator,
        // as a comma-separated file writes it.
        bool empty = false;
        const std::optional<double> fcp = NumberText::parse(rawPercent.trimmed(), &empty);
        const QString digits = FcpRules::ncmDigits(ncmText);
        // Lines before the first line of data with neither an NCM nor a number: a title ("Tabela
        // de FCP da Bahia 2027") and the column titles under it.
        if (leading && !fcp && (ncmText.isEmpty() || digits.isEmpty())) {
            table.header = true;
            continue;
        }
        leading = false;
        auto refuse = [&](const QString& reason) {
            table.refused.append({record.line, textOf(index), reason});
        };
        if (ncmText.isEmpty())
            refuse(QStringLiteral("sem NCM"));
        else if (digits.isEmpty())
            refuse(QStringLiteral("NCM inválido: só dígitos, pontos e espaços"));
        else if (digits.size() > kNcmLength)
            refuse(QStringLiteral("NCM com mais de 15 dígitos"));
        else if (empty)
            refuse(QStringLiteral("sem percentual"));
        else if (!fcp)
            refuse(NumberText::invalidFloatMessage(rawPercent.trimmed(), valueField));
        else if (!FcpRules::withinLimit(*fcp))
            refuse(FcpRules::limitRefusal(*fcp));
        else {
            const quint64 key = digitsKey(digits);
            Seen& s = seen[key];
            if (s.accepted < 0) {
                s = {table.accepted.size(), index, false};
                table.accepted.append({record.line, digits, *fcp});
            } else {
                repeated[key].append(index);
                if (!s.conflict && table.accepted[s.accepted].fcp != *fcp) {
                    s.conflict = true;
                    conflicts.append(digits);
                }
            }
        }
    }

    // An NCM with two values: none of its lines is taken, each is shown refused.
    if (!conflicts.isEmpty()) {
        QList<FcpTableLine> kept;
        for (const FcpTableLine& l : table.accepted)
            if (!seen[digitsKey(l.digits)].conflict)
                kept.append(l);
        table.accepted = kept;
        for (const QString& digits : conflicts) {
            const quint64 key = digitsKey(digits);
            const QList<qsizetype> of = QList<qsizetype>{seen[key].first} + repeated.value(key);
            QList<int> lines;
            for (qsizetype r : of)
                lines.append(records[r].line);
            const QString reason =
                QStringLiteral("NCM repetido com outro valor (linhas %1)").arg(lineNumbers(lines));
            for (qsizetype r : of)
                table.refused.append({records[r].line, textOf(r), reason});
        }
        std::stable_sort(table.refused.begin(), table.refused.end(),
                         [](const FcpTableRefusal& a, const FcpTableRefusal& b) { return a.line < b.line; });
    }
    return table;
}
