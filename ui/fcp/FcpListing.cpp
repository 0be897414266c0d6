#include "ui/fcp/FcpListing.h"

#include <iterator>

const QString SiglasUF[30] = {QString(),
                              QString(),
                              QString(),
                              QStringLiteral("AC"),
                              QStringLiteral("AL"),
                              QStringLiteral("AM"),
                              QStringLiteral("AP"),
                              QStringLiteral("BA"),
                              QStringLiteral("CE"),
                              QStringLiteral("DF"),
                              QStringLiteral("ES"),
                              QStringLiteral("GO"),
                              QStringLiteral("MA"),
                              QStringLiteral("MG"),
                              QStringLiteral("MT"),
                              QStringLiteral("MS"),
                              QStringLiteral("PA"),
                              QStringLiteral("PB"),
                              QStringLiteral("PE"),
                              QStringLiteral("PI"),
                              QStringLiteral("PR"),
                              QStringLiteral("RJ"),
                              QStringLiteral("RN"),
                              QStringLiteral("RO"),
                              QStringLiteral("RR"),
                              QStringLiteral("RS"),
                              QStringLiteral("SC"),
                              QStringLiteral("SE"),
                              QStringLiteral("SP"),
                              QStringLiteral("TO")};

const QStringList& siglasUFOrder() {
    static const QStringList siglas(std::begin(SiglasUF) + 3, std::end(SiglasUF));
    return siglas;
}

// Products are grouped first, then every UF's percentage is looked up once per group rather than
// once per product: with the whole catalogue listed, fcpuf is pivoted in one pass per NCM; with a
// filter (few rows), one lookup per UF on fcpuf's key is cheaper than any pass over the table.
//
// The flags stay scalar subqueries, so that a second UF row with the same code fails the listing
// as it must. Only exactly "S" counts as adhered: the comparison is binary, since the usual
// case-insensitive collation would also take "s".
//
// The filter is compared three ways: with the code only when the whole filter is digits (the server
// would take "Caneta" or blanks for 0 and "12abc" for 12), with the NCM as text, and with the start
// of the description, where "%" and "_" stay wildcards while "!" is made the escape character and
// escaped itself, so that backslashes and every other character match themselves.
namespace {
// heading: for a heading filter, the condition that a product's NCM is under the heading, and the
// index ranges that hold every such NCM (see fcpHeadingListingSql); empty otherwise.
QString listingSql(bool emptyFilter, const QString& heading = QString(),
                   const QString& headingRanges = QString()) {
    const QStringList& siglas = siglasUFOrder();
    QStringList select{QStringLiteral("p.codigoproduto"), QStringLiteral("p.descricao"),
                       QStringLiteral("p.ncm")};
    QStringList flags;
    QStringList pivot;
    QStringList joins;
    QStringList codes;
    // The rows of a heading take their percentages from fcpuf's rows under the heading, pivoted
    // in one pass over the key's ranges; the other rows look theirs up one by one, as any filter's.
    const QString lookupOnly = heading.isEmpty() ? QString() : QStringLiteral("NOT p.h AND ");
    for (const QString& uf : siglas) {
        const QString value = emptyFilter         ? QStringLiteral("v._%1").arg(uf)
                              : heading.isEmpty() ? QStringLiteral("f%1.fcp").arg(uf)
                                                  : QStringLiteral("IF(p.h, v._%1, f%1.fcp)").arg(uf);
        select.append(
            QStringLiteral("CASE WHEN fl.%1_Aderiu_FCP = BINARY 'S' THEN %2 END AS _%1").arg(uf, value));
        select.append(QStringLiteral("fl.%1_Aderiu_FCP").arg(uf));
        flags.append(
            QStringLiteral("(SELECT UF_Aderiu_FCP FROM UF WHERE Sigla = '%1') AS %1_Aderiu_FCP").arg(uf));
        pivot.append(QStringLiteral("MAX(CASE WHEN uf = '%1' THEN fcp END) AS _%1").arg(uf));
        joins.append(
            QStringLiteral("LEFT JOIN fcpuf f%1 ON %2f%1.uf = '%1' AND f%1.ncm = p.ncm").arg(uf, lookupOnly));
        codes.append(QStringLiteral("'%1'").arg(uf));
    }

    QString condition =
        emptyFilter
            ? QStringLiteral("codigoproduto IS NOT NULL AND codigoproduto <> '' AND ncm <> ''")
            : QStringLiteral("codigoproduto = (CASE WHEN :codigo REGEXP '^[0-9]+$' THEN :codigo END)"
                             " OR ncm = :codigo"
                             " OR descricao LIKE CONCAT(REPLACE(:codigo, '!', '!!'), '%') ESCAPE '!'");
    if (!heading.isEmpty())
        condition += QStringLiteral(" OR (") + headingRanges + QStringLiteral(" AND ") + heading + u')';

    QString sql = QStringLiteral("SELECT ") + select.join(QStringLiteral(",\n  ")) +
                  QStringLiteral("\nFROM (SELECT codigoproduto, MIN(descricao) AS descricao, ncm");
    if (!heading.isEmpty())
        sql += QStringLiteral(", MAX(COALESCE(") + heading + QStringLiteral(", 0)) AS h");
    sql += QStringLiteral(" FROM produto WHERE ") + condition +
           QStringLiteral(" GROUP BY codigoproduto, ncm) p\n") + QStringLiteral("CROSS JOIN (SELECT ") +
           flags.join(QStringLiteral(",\n  ")) + QStringLiteral(") fl\n");
    if (emptyFilter)
        return sql + QStringLiteral("LEFT JOIN (SELECT ncm, ") + pivot.join(QStringLiteral(",\n  ")) +
               QStringLiteral(" FROM fcpuf GROUP BY ncm) v ON v.ncm = p.ncm");
    if (!heading.isEmpty())
        sql += QStringLiteral("LEFT JOIN (SELECT ncm, ") + pivot.join(QStringLiteral(",\n  ")) +
               QStringLiteral(" FROM fcpuf WHERE uf IN (") + codes.join(QStringLiteral(", ")) +
               QStringLiteral(") AND ") + headingRanges + QStringLiteral(" AND ") + heading +
               QStringLiteral(" GROUP BY ncm) v ON p.h AND v.ncm = p.ncm\n");
    return sql + joins.join(u'\n');
}
} // namespace

QString fcpListingSql(bool emptyFilter) {
    return listingSql(emptyFilter);
}

// A heading's products are found on the NCM index: a text whose digits begin with D1 D2 ... Dk
// begins with D1 ... Dk itself, or with D1 ... Di followed by a dot or a blank (i from 0 to k - 1,
// so also with a dot or a blank), and each of those is a narrow range of the index. The rows of
// those ranges are then taken only when the NCM without its dots and blanks begins with the
// digits, which alone decides; the ranges only keep the server from reading every product. The
// same ranges, under each UF, hold the heading's rows of fcpuf's key.
QString fcpHeadingListingSql(int headingDigits) {
    QStringList ranges{QStringLiteral("ncm LIKE CONCAT(:cabecalho, '%')")};
    for (int i = 0; i < headingDigits; ++i)
        for (const char* separator : {".", " "})
            ranges.append(QStringLiteral("ncm LIKE CONCAT(LEFT(:cabecalho, %1), '%2%')")
                              .arg(i)
                              .arg(QLatin1String(separator)));
    return listingSql(false,
                      QStringLiteral("REPLACE(REPLACE(ncm, '.', ''), ' ', '') LIKE CONCAT(:cabecalho, '%')"),
                      u'(' + ranges.join(QStringLiteral(" OR ")) + u')');
}
