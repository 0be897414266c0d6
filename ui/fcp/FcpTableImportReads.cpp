// What an import is set beside: read from the server, apart from the reading of the file, which
// needs no server (and is fuzzed alone).
#include "ui/fcp/FcpTableImport.h"

#include "platform/db/Field.h"
#include "platform/db/Query.h"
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

QHash<QString, std::optional<double>> readStoredFcp(Connection& connection, const QString& uf) {
    Query query(&connection);
    Field* ncm = query.addField(QStringLiteral("ncm"), FieldType::String, kNcmLength);
    Field* fcp = query.addField(QStringLiteral("fcp"), FieldType::Float);
    query.setSql(QStringLiteral("SELECT ncm, fcp FROM fcpuf WHERE uf = :uf"));
    query.setParam(QStringLiteral("uf"), uf);
    query.open();
    QHash<QString, std::optional<double>> out;
    out.reserve(query.recordCount());
    for (int r = 0; r < query.recordCount(); ++r) {
        std::optional<double> value;
        if (!query.isNullAt(r, fcp->index()))
            value = query.floatAt(r, fcp->index());
        out.insert(FcpRules::ncmKey(query.textAt(r, ncm->index())), value);
    }
    return out;
}
