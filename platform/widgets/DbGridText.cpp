/*
 * Writes the cells of a DbGrid as delimited text: a block of screen positions with tabs, or the
 * whole grid with semicolons and a title line. Both walks go by grid row and turn it into a query
 * row, so a grid showing one row for each group gives one line for each. Field columns are read
 * straight from the query through appendCell; columns of no field are computed from the grid row
 * instead. Columns follow their order on screen, and a cell that the caller's predicate refuses
 * stays empty but keeps its separator.
 */
#include "platform/widgets/DbGridText.h"

#include "platform/db/DelimitedText.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/widgets/DbGrid.h"

#include <QHeaderView>

#include <charconv>
#include <vector>

namespace DbGridText {

namespace {
constexpr int kProgressStep = 4096;

// Up to 15 significant digits, as the general number format shows them, without a locale's
// cost per cell: 100 000 rows of 30 columns go out in well under a second.
void appendNumber(QString& out, double value) {
    // 15 digits with sign, point and exponent take at most 22 characters, so the result's error
    // code needs no check.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    // 1234.5 becomes 1234,5 and 1e+20 becomes 1E+20; neither holds a tab or semicolon, so numbers
    // need no quoting.
    for (char* p = buffer; p != result.ptr; ++p) {
        if (*p == '.')
            *p = ',';
        else if (*p == 'e')
            *p = 'E';
    }
    out += QLatin1StringView(buffer, result.ptr - buffer);
}

void appendCell(QString& out, const Query& query, int row, const Field& field, QChar separator,
                bool guardFormula) {
    const int f = field.index();
    if (query.isNullAt(row, f))
        return;
    if (field.type() != FieldType::String) {
        appendNumber(out, query.floatAt(row, f));
        return;
    }
    // Only text reaches the guard: a String field holding -5 goes out as '-5, while a numeric
    // field's -5 stays a number.
    const QString text = query.textAt(row, f);
    // A spreadsheet also drops a leading tab or carriage return and reads what follows as a formula.
    if (guardFormula && !text.isEmpty() &&
        (text[0] == u'=' || text[0] == u'+' || text[0] == u'-' || text[0] == u'@' || text[0] == u'\t' ||
         text[0] == u'\r'))
        DelimitedText::appendField(out, u'\'' + text, separator);
    else
        DelimitedText::appendField(out, text, separator);
}

// The fields of the columns at these positions on screen (null where a column has none). With
// skipHidden, the columns scrolled past the kept ones (hidden while they are) are left out, as the
// user sees the block; the whole list takes every column.
std::vector<const Field*> fieldsOnScreen(const DbGrid& grid, int col0, int col1, bool skipHidden,
                                         std::vector<int>* logicals) {
    std::vector<const Field*> fields;
    for (int v = col0; v <= col1; ++v) {
        const int logical = grid.horizontalHeader()->logicalIndex(v);
        // A position without a logical column (-1) is kept, as a null field, so the line still has
        // a cell there. Both vectors grow together and share one index.
        if (skipHidden && logical >= 0 && grid.horizontalHeader()->isSectionHidden(logical))
            continue;
        logicals->push_back(logical);
        fields.push_back(logical >= 0 ? grid.fieldOfColumn(logical) : nullptr);
    }
    return fields;
}
} // namespace

QString cellText(const Query& query, int row, const Field& field) {
    QString out;
    appendCell(out, query, row, field, QChar(), false);
    return out;
}

QString tabSeparated(const DbGrid& grid, int row0, int row1, int col0, int col1, const CellShown& shown) {
    const Query* query = grid.query();
    QString out;
    if (!query || !query->isActive() || query->isEmpty())
        return out;
    row0 = qMax(0, row0);
    row1 = qMin(row1, grid.model()->rowCount() - 1);
    std::vector<int> logicals;
    const std::vector<const Field*> fields = fieldsOnScreen(grid, col0, col1, true, &logicals);
    for (int g = row0; g <= row1; ++g) {
        const int r = grid.queryRow(g);
        for (size_t c = 0; c < fields.size(); ++c) {
            if (c > 0)
                out += u'\t';
            if (fields[c] && (!shown || shown(r, logicals[c])))
                appendCell(out, *query, r, *fields[c], u'\t', false);
            else if (!fields[c] && logicals[c] >= 0 && grid.columnAt(logicals[c]).value)
                DelimitedText::appendField(out, grid.columnAt(logicals[c]).value(g).toString(), u'\t');
        }
        // A single cell is copied without a line end, so it pastes as a bare value; two or more
        // cells end each row with one. The test uses the clamped rows and the columns left after
        // hidden ones are skipped.
        if (row1 > row0 || fields.size() > 1)
            out += u'\n';
    }
    return out;
}

QByteArray semicolonSeparated(const DbGrid& grid, const CellShown& shown, const Progress& progress) {
    const QChar separator = u';';
    std::vector<int> logicals;
    const std::vector<const Field*> fields =
        fieldsOnScreen(grid, 0, grid.columnCountLogical() - 1, false, &logicals);
    QString out;
    for (size_t c = 0; c < fields.size(); ++c) {
        if (c > 0)
            out += separator;
        DelimitedText::appendField(out, grid.columnAt(logicals[c]).title, separator);
    }
    out += QLatin1StringView("\r\n");

    const Query* query = grid.query();
    // The model shows one blank row for an empty or closed query, so its rowCount() alone would
    // add a data line; here only the titles go out.
    const int rows = query && query->isActive() && !query->isEmpty() ? grid.model()->rowCount() : 0;
    out.reserve(out.size() + qsizetype(rows) * qsizetype(fields.size()) * 6);
    for (int g = 0; g < rows; ++g) {
        // Asked at rows 0, 4096, 8192 and so on; a false answer abandons the text.
        if (progress && g % kProgressStep == 0 && !progress(g, rows))
            return QByteArray();
        const int r = grid.queryRow(g);
        for (size_t c = 0; c < fields.size(); ++c) {
            if (c > 0)
                out += separator;
            if (fields[c] && (!shown || shown(r, logicals[c])))
                appendCell(out, *query, r, *fields[c], separator, true);
            else if (!fields[c] && grid.columnAt(logicals[c]).value)
                DelimitedText::appendField(out, grid.columnAt(logicals[c]).value(g).toString(), separator);
        }
        out += QLatin1StringView("\r\n");
    }
    // The last call reports completion, even with no rows, and can still cancel. An empty result
    // means cancelled, since a finished one starts with the byte order mark.
    if (progress && !progress(rows, rows))
        return QByteArray();
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace DbGridText
