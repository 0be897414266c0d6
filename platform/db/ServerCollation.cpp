/*
 * Learns from the server how a text column compares, then has the server turn texts into weight
 * strings. ofColumn() reads the collation, character set and length from the catalog, checks both
 * names before they enter any SQL, and asks a second query about padding. weights() builds its
 * statement from those stored values, so it needs an object that ofColumn() has filled; the texts
 * themselves travel as bound parameters, in batches.
 */
#include "platform/db/ServerCollation.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/RowStream.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
// Texts asked for in one statement: one row of this many columns.
constexpr size_t kBatch = 500;

// Collation and character-set names go into the statement's text: only plain identifiers do.
bool isPlainName(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    return plain.match(name).hasMatch();
}
} // namespace

std::optional<ServerCollation> ServerCollation::ofColumn(Connection& connection, const QString& table,
                                                         const QString& column) {
    std::optional<ServerCollation> found;
    RowStream info(connection,
                   QStringLiteral("SELECT COLLATION_NAME, CHARACTER_SET_NAME, CHARACTER_MAXIMUM_LENGTH"
                                  " FROM information_schema.COLUMNS"
                                  " WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND COLUMN_NAME = ?"),
                   {RowStream::Kind::Text, RowStream::Kind::Text, RowStream::Kind::Number});
    info.run({table, column}, [&](const RowStream::Cell* cells) {
        // A column that holds no text, such as an INT, has NULL here and leaves `found` empty,
        // just as a missing column does.
        if (cells[0].null || cells[1].null || cells[2].null)
            return;
        ServerCollation c;
        c.m_name = QString::fromUtf8(cells[0].text, qsizetype(cells[0].length));
        c.m_charset = QString::fromUtf8(cells[1].text, qsizetype(cells[1].length));
        c.m_maxLength = int(cells[2].number);
        found = c;
    });
    if (!found || !isPlainName(found->m_name) || !isPlainName(found->m_charset))
        return std::nullopt;
    // Whether trailing blanks count is asked of the server rather than guessed from the name.
    RowStream pad(
        connection,
        QStringLiteral("SELECT CONVERT('a' USING %1) COLLATE %2 = CONVERT('a ' USING %1) COLLATE %2")
            .arg(found->m_charset, found->m_name),
        {RowStream::Kind::Number});
    // A padding collation finds 'a' and 'a ' equal and answers 1. A NULL answer counts as not
    // padding.
    pad.run({}, [&](const RowStream::Cell* cells) {
        found->m_padSpace = !cells[0].null && cells[0].number != 0;
    });
    return found;
}

std::vector<std::string> ServerCollation::weights(Connection& connection,
                                                  const std::vector<std::string>& texts, bool padded) const {
    std::vector<std::string> out;
    out.reserve(texts.size());
    if (texts.empty())
        return out;
    // The column count is fixed once, so one statement serves all batches: 1200 texts give 500
    // columns and three runs, 3 texts give 3 columns and one run.
    const size_t batch = std::min(kBatch, texts.size());
    QStringList columns;
    const QString one =
        padded && m_padSpace
            ? QStringLiteral("WEIGHT_STRING(CONVERT(? USING %1) COLLATE %2 AS CHAR(%3))")
                  .arg(m_charset, m_name)
                  .arg(m_maxLength)
            : QStringLiteral("WEIGHT_STRING(CONVERT(? USING %1) COLLATE %2)").arg(m_charset, m_name);
    for (size_t i = 0; i < batch; ++i)
        columns.append(one);
    RowStream stream(connection, QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")),
                     std::vector<RowStream::Kind>(batch, RowStream::Kind::Text));
    for (size_t start = 0; start < texts.size(); start += batch) {
        QVariantList params;
        const size_t end = std::min(texts.size(), start + batch);
        // Every placeholder needs a value even in a short last run: of 1200 texts the third run
        // binds 200 and fills 300 places with empty text, whose weights are not read.
        for (size_t i = start; i < start + batch; ++i)
            params.append(i < end ? QVariant(QString::fromUtf8(texts[i].data(), qsizetype(texts[i].size())))
                                  : QVariant(QString()));
        stream.run(params, [&](const RowStream::Cell* cells) {
            // Passing the length keeps zero bytes inside a weight. A NULL weight still takes its
            // place, so out[i] belongs to texts[i].
            for (size_t i = 0; i < end - start; ++i)
                out.emplace_back(cells[i].null ? std::string() : std::string(cells[i].text, cells[i].length));
        });
    }
    if (out.size() != texts.size())
        throw DbError(QStringLiteral("The server returned no weight strings"));
    return out;
}
