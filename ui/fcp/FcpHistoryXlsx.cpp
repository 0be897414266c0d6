#include "ui/fcp/FcpHistoryXlsx.h"

#include "ui/fcp/XlsxBook.h"

#include <vector>

namespace FcpHistoryXlsx {

void write(const FcpHistoryTable& table, const QString& fileName) {
    // A UF's year of changes holds no memory: rows go out as they are written.
    XlsxBook b(fileName, QStringLiteral("historico.xlsx"));
    lxw_worksheet* sheet = workbook_add_worksheet(b.book(), "Historico");
    lxw_format* title = workbook_add_format(b.book());
    format_set_bold(title);
    lxw_format* asText = workbook_add_format(b.book());
    format_set_num_format(asText, "@");

    // Widths in whole characters: libxlsxwriter prints them with the C library, whose decimal
    // separator follows the desktop's locale; a whole number has none.
    const auto columns = lxw_col_t(table.titles.size());
    std::vector<int> widths(columns, 8);
    for (lxw_col_t c = 0; c < columns; ++c)
        widths[c] = qMax(widths[c], int(table.titles[c].size()) + 2);
    for (qsizetype r = 0; r < table.rows.size() && r < 200; ++r)
        for (lxw_col_t c = 0; c < columns; ++c)
            widths[c] = qMin(60, qMax(widths[c], int(table.rows[r].value(c).size()) + 2));
    for (lxw_col_t c = 0; c < columns; ++c)
        worksheet_set_column(sheet, c, c, widths[c], asText);
    for (lxw_col_t c = 0; c < columns; ++c)
        b.check(worksheet_write_string(sheet, 0, c, table.titles[c].toUtf8().constData(), title));
    worksheet_freeze_panes(sheet, 1, 0);
    if (columns > 0)
        b.check(worksheet_autofilter(sheet, 0, 0, lxw_row_t(table.rows.size()), columns - 1));
    QByteArray utf8;
    for (qsizetype r = 0; r < table.rows.size(); ++r)
        for (lxw_col_t c = 0; c < columns; ++c) {
            const QString text = table.rows[r].value(c);
            if (text.isEmpty())
                continue;
            utf8 = text.toUtf8();
            b.check(worksheet_write_string(sheet, lxw_row_t(r + 1), c, utf8.constData(), nullptr));
        }
    b.commit();
}

} // namespace FcpHistoryXlsx
