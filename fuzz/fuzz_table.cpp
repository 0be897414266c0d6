// Any bytes as a state's FCP table chosen for import: the reader must neither crash nor accept
// anything a cell would refuse, and the fields it splits must write back and read again as they
// were (what the export and the copy rely on).
#include "platform/db/DelimitedText.h"
#include "ui/fcp/FcpRules.h"
#include "ui/fcp/FcpTableImport.h"

#include <QSet>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition) {
    if (!condition)
        std::abort();
}

void roundTrip(const QString& text, QChar separator) {
    const QList<DelimitedText::Record> records = DelimitedText::split(text, separator);
    QString written;
    for (const DelimitedText::Record& r : records) {
        for (qsizetype i = 0; i < r.fields.size(); ++i) {
            if (i > 0)
                written += separator;
            DelimitedText::appendField(written, r.fields[i], separator);
        }
        written += QStringLiteral("\r\n");
    }
    const QList<DelimitedText::Record> again = DelimitedText::split(written, separator);
    check(again.size() == records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        check(again[i].fields == records[i].fields);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const FcpTable table = readFcpTable(bytes, QStringLiteral("BA"));
    QSet<QString> digits;
    for (const FcpTableLine& line : table.accepted) {
        check(line.line >= 1);
        check(!line.digits.isEmpty() && line.digits.size() <= 15);
        check(FcpRules::ncmDigits(line.digits) == line.digits);
        check(!digits.contains(line.digits));
        digits.insert(line.digits);
        check(std::isfinite(line.fcp) && FcpRules::withinLimit(line.fcp));
    }
    for (qsizetype i = 0; i < table.refused.size(); ++i) {
        check(table.refused[i].line >= 1 && !table.refused[i].reason.isEmpty());
        check(i == 0 || table.refused[i - 1].line <= table.refused[i].line);
    }
    // Set beside a small deployment (chapters 04 and 22, a dotted NCM): each NCM of it is
    // written by at most one line, and every accepted line is either planned or without product.
    static const QList<DeploymentNcm> deployment{
        {QStringLiteral("04012010"), 2}, {QStringLiteral("2201.10.00"), 1}, {QStringLiteral("22030010"), 1}};
    const FcpImportPlan plan = planFcpImport(table, QStringLiteral("BA"), deployment, {});
    check(plan.lines.size() == table.accepted.size());
    QSet<QString> planned;
    for (const QList<FcpImportChange>* list : {&plan.added, &plan.changed, &plan.unchanged})
        for (const FcpImportChange& c : *list) {
            check(!planned.contains(c.ncm));
            planned.insert(c.ncm);
        }
    check(planned.size() <= deployment.size());
    qsizetype reaching = 0;
    for (const FcpImportLine& l : plan.lines)
        reaching += l.ncms.isEmpty() && l.takenByLonger == 0 ? 1 : 0;
    check(reaching == plan.withoutProduct.size());
    const QString text = DelimitedText::decode(bytes);
    for (QChar separator : {QChar(u';'), QChar(u'\t'), QChar(u',')})
        roundTrip(text, separator);
    return 0;
}
