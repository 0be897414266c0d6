/*
 * Turns history entries into titles and rows of plain text, and those into the bytes of a CSV
 * file. of() does the wording, so the list on screen and the exports start from the same texts.
 * Titles and cells are matched by position alone. csv() builds the whole content in memory before
 * writeCsv() hands it on.
 */
#include "ui/history/FcpHistoryTable.h"

#include "platform/db/DelimitedText.h"
#include "platform/db/NumberText.h"
#include "platform/widgets/WholeFile.h"

// Starts empty; calling it unset would throw std::bad_function_call, so callers test it first.
std::function<void(const FcpHistoryTable&, const QString&)> FcpHistoryTable::xlsxWriter;

namespace {
// Null reads "vazio" while an empty text stays empty, so the two can be told apart.
QString valueText(const QVariant& value) {
    if (value.isNull())
        return QStringLiteral("vazio");
    // A percentage is a double; a flag is its text.
    if (value.typeId() == QMetaType::Double)
        return NumberText::general(value.toDouble());
    return value.toString();
}

// An insertion has no earlier value; without this case a null there would read "vazio", as if the
// row had existed.
QString deText(const FcpHistoryEntry& e) {
    if (e.operacao == u'I')
        return QStringLiteral("(sem linha)");
    return valueText(e.de);
}

QString paraText(const FcpHistoryEntry& e) {
    if (e.operacao == u'E')
        return QStringLiteral("(linha excluída)");
    return valueText(e.para);
}
} // namespace

FcpHistoryTable FcpHistoryTable::of(const QList<FcpHistoryEntry>& entries, bool withNcm, bool withUf) {
    FcpHistoryTable t;
    t.titles << QStringLiteral("Quando");
    if (withUf)
        t.titles << QStringLiteral("UF");
    if (withNcm)
        t.titles << QStringLiteral("NCM");
    t.titles << QStringLiteral("Usuário") << QStringLiteral("De") << QStringLiteral("Para")
             << QStringLiteral("Origem") << QStringLiteral("Conta");
    t.rows.reserve(entries.size());
    for (const FcpHistoryEntry& e : entries) {
        // Same order and conditions as the titles above: with both flags there are eight columns,
        // UF before NCM.
        QStringList row{e.quando};
        if (withUf)
            row << e.uf;
        if (withNcm)
            row << e.ncm;
        // Another program sets no user and no origin: the account is what names it.
        row << e.usuario << deText(e) << paraText(e)
            << (e.origem.isEmpty() ? QStringLiteral("outro programa") : e.origem) << e.conta;
        t.rows.append(row);
    }
    return t;
}

QByteArray FcpHistoryTable::csv() const {
    const QChar separator = u';';
    QString out;
    auto line = [&](const QStringList& fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += separator;
            const QString& text = fields[i];
            // User names and origins come from other programs too.
            const bool formula =
                !text.isEmpty() && (text[0] == u'=' || text[0] == u'+' || text[0] == u'-' || text[0] == u'@');
            // Only the first character counts: "=1+1" goes out as "'=1+1", and a negative "-5"
            // likewise as "'-5".
            DelimitedText::appendField(out, formula ? u'\'' + text : text, separator);
        }
        out += QLatin1StringView("\r\n");
    };
    line(titles);
    for (const QStringList& row : rows)
        line(row);
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

void FcpHistoryTable::writeCsv(const QString& fileName) const {
    WholeFile::write(fileName, csv());
}
