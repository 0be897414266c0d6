// What an import is set beside: read from the server, apart from the reading of the file, which
// needs no server (and is fuzzed alone).
#include "ui/fcp/FcpTableImport.h"

#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/RowStream.h"
#include "ui/fcp/FcpRules.h"

namespace {
constexpr int kNcmLength = 15; // fcpuf.ncm and produto.ncm
} // namespace

QList<DeploymentNcm> readDeploymentNcms(Connection& connection) {
    Query query(&connection);
    Field* ncm = query.addField(QStringLiteral("ncm"), FieldType::String, kNcmLength);
    Field* products = query.addField(QStringLiteral("produtos"), FieldType::Integer);
    query.setSql(
        QStringLiteral("SELECT ncm, COUNT(*) AS produtos FROM produto WHERE ncm IS NOT NULL AND ncm <> '' "
                       "GROUP BY ncm"));
    query.open();
    QList<DeploymentNcm> out;
    out.reserve(query.recordCount());
    for (int r = 0; r < query.recordCount(); ++r)
        out.append({query.textAt(r, ncm->index()), int(query.floatAt(r, products->index()))});
    return out;
}

StoredFcp readStoredFcp(Connection& connection, const QString& uf) {
    // The rows as they arrive, with no string made for an NCM of digits alone.
    StoredFcp out;
    RowStream rows(connection, QStringLiteral("SELECT ncm, fcp FROM fcpuf WHERE uf = ?"),
                   {RowStream::Kind::Text, RowStream::Kind::Number});
    rows.run({uf}, [&](const RowStream::Cell* cell) {
        out.insertRow(cell[0].null ? "" : cell[0].text, cell[0].null ? 0 : cell[0].length,
                      cell[1].null ? std::nullopt : std::optional<double>(cell[1].number));
    });
    return out;
}
