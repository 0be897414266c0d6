/*
 * Builds the reference SQL statement, declares the fields its result has, and turns a result into
 * sorted text rows for comparison. The statement and the field list walk the same array of codes
 * in the same order, so columns and fields stay matched; a change to one needs the same change in
 * the other.
 */
#include "tests/support/ReferenceListing.h"

#include "platform/db/Field.h"
#include "platform/db/Query.h"

#include <QStringList>

namespace {
// These 27 codes give two columns each, which with the three of produto makes 57.
const char* const order[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO",
                             "MA", "MG", "MS", "MT", "PA", "PB", "PE", "PI", "PR",
                             "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
}

QString referenceListingSql(bool emptyFilter) {
    QStringList select{QStringLiteral("produto.codigoproduto"), QStringLiteral("produto.descricao"),
                       QStringLiteral("produto.ncm")};
    for (const char* code : order) {
        const QString uf = QLatin1String(code);
        // Without a matching row the subquery yields NULL, so a UF that has not adhered and an NCM
        // with no fcpuf row look alike here; the flag column below tells them apart.
        select.append(QStringLiteral("(SELECT fcpuf.fcp FROM UF LEFT OUTER JOIN fcpuf ON UF.Sigla = fcpuf.uf"
                                     " WHERE UF.Sigla = '%1' AND UF.UF_Aderiu_FCP = BINARY 'S' AND fcpuf.ncm "
                                     "= produto.ncm) AS _%1")
                          .arg(uf));
        select.append(
            QStringLiteral("(SELECT UF.UF_Aderiu_FCP FROM UF WHERE UF.Sigla = '%1') AS %1_Aderiu_FCP")
                .arg(uf));
    }
    // The LIKE uses ! as its escape character, so a ! in the search text is doubled: "5!" becomes
    // "5!!" and matches a description starting with "5!".
    const QString where =
        emptyFilter
            ? QStringLiteral(
                  "produto.codigoproduto IS NOT NULL AND produto.codigoproduto <> '' AND produto.ncm <> ''")
            : QStringLiteral(
                  "(:codigo REGEXP '^[0-9]+$' AND produto.codigoproduto = :codigo) OR produto.ncm = :codigo"
                  " OR produto.descricao LIKE CONCAT(REPLACE(:codigo, '!', '!!'), '%') ESCAPE '!'");
    return QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM produto WHERE ") + where +
           QStringLiteral(" GROUP BY produto.codigoproduto, produto.ncm");
}

void addListingFields(Query& q) {
    q.addField(QStringLiteral("codigoproduto"), FieldType::Float);
    q.addField(QStringLiteral("descricao"), FieldType::String, 100);
    q.addField(QStringLiteral("ncm"), FieldType::String, 15);
    for (const char* code : order) {
        const QString uf = QLatin1String(code);
        q.addField(u'_' + uf, FieldType::Float);
        q.addField(uf + QStringLiteral("_Aderiu_FCP"), FieldType::String, 1);
    }
}

QStringList listingRows(const Query& query) {
    QStringList rows;
    for (int r = 0; r < query.recordCount(); ++r) {
        QStringList values;
        for (const Field* f : query.fields())
            if (f->fieldName() != QLatin1String("descricao")) {
                const QVariant v = query.valueAt(r, f->index());
                // NULL is spelled out so that it differs from an empty string in the joined row.
                values.append(v.isNull() ? QStringLiteral("NULL") : v.toString());
            }
        rows.append(values.join(u'|'));
    }
    rows.sort();
    return rows;
}
