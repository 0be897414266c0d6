#include "ui/fcp/XlsxExport.h"

#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/widgets/DbGrid.h"
#include "ui/fcp/XlsxBook.h"

#include <QHash>
#include <QHeaderView>

#include <xlsxwriter.h>

#include <charconv>
#include <cmath>
#include <vector>

#ifndef Q_OS_WIN
#include <locale.h>
#endif

namespace XlsxExport {

namespace {
constexpr int kProgressStep = 4096;
// Excel's column width is in characters of its default font, 7 pixels each, and the column shows
// 5 pixels of padding beside them.
constexpr double kPixelsPerCharacter = 7.0;
constexpr int kPaddingPixels = 5;

// The value as the general format writes it with 15 significant digits, when that gives the
// value back; otherwise the shortest text that does.
bool heldByFifteenDigits(double value, char* buffer, size_t size, size_t* length) {
    const auto r15 = std::to_chars(buffer, buffer + size, value, std::chars_format::general, 15);
    double back = 0;
    std::from_chars(buffer, r15.ptr, back);
    if (back == value)
        return true;
    const auto exact = std::to_chars(buffer, buffer + size, value);
    *length = size_t(exact.ptr - buffer);
    return false;
}

// libxlsxwriter writes numbers with printf, which takes the decimal separator of the C
// locale; Qt sets that from the environment, so on a Brazilian desktop 1.5 would go out as "1,5"
// and the workbook would be damaged. The C locale is put in place for this thread while the
// workbook is written. (The Windows build uses libxlsxwriter's own number writer, which has no
// locale.)
class CNumbers {
public:
    CNumbers() {
#ifndef Q_OS_WIN
        m_c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
        if (m_c)
            m_old = uselocale(m_c);
#endif
    }
    ~CNumbers() {
#ifndef Q_OS_WIN
        if (m_c) {
            uselocale(m_old);
            freelocale(m_c);
        }
#endif
    }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
#ifndef Q_OS_WIN
    locale_t m_c = locale_t(nullptr);
    locale_t m_old = locale_t(nullptr);
#endif
};

} // namespace

bool write(const DbGrid& grid, const QString& fileName, const DbGridText::CellShown& shown,
           const DbGridText::Progress& progress) {
    // The C locale's numbers for as long as libxlsxwriter writes, its closing included.
    const CNumbers numbers;
    // Rows go out in order: each row is written out once done, so 100 000 rows hold no memory.
    XlsxBook b(fileName, QStringLiteral("lista.xlsx"));
    lxw_worksheet* sheet = workbook_add_worksheet(b.book(), "FCP");
    lxw_format* title = workbook_add_format(b.book());
    format_set_bold(title);
    lxw_format* asText = workbook_add_format(b.book());
    format_set_num_format(asText, "@");

    struct Column {
        const Field* field;
        int logical;
        lxw_format* number; // null: the general format
    };
    std::vector<Column> columns;
    QHash<QString, lxw_format*> numberFormats;
    for (int v = 0; v < grid.columnCountLogical(); ++v) {
        const int logical = grid.horizontalHeader()->logicalIndex(v);
        if (logical < 0)
            continue;
        const Field* field = grid.fieldOfColumn(logical);
        lxw_format* number = nullptr;
        if (field && field->type() != FieldType::String && !field->displayFormat().isEmpty()) {
            // One format for each display format: libxlsxwriter looks a duplicate format up again
            // for every cell it is written with.
            lxw_format*& shared = numberFormats[field->displayFormat()];
            if (!shared) {
                shared = workbook_add_format(b.book());
                format_set_num_format(shared, field->displayFormat().toUtf8().constData());
            }
            number = shared;
        }
        const lxw_col_t c = lxw_col_t(columns.size());
        int pixels = grid.columnWidth(logical);
        if (pixels <= 0)
            pixels = grid.columnWidthKept(logical);
        worksheet_set_column(sheet, c, c, qMax(1.0, (pixels - kPaddingPixels) / kPixelsPerCharacter),
                             field && field->type() == FieldType::String ? asText : nullptr);
        columns.push_back({field, logical, number});
    }

    const Query* query = grid.query();
    // Rows as the grid shows them (one per NCM in that view), each read from the query row shown.
    const int rows = !query || !query->isActive() || query->isEmpty() ? 0
                     : grid.showsGroups()                             ? grid.model()->rowCount()
                                                                      : query->recordCount();
    for (size_t c = 0; c < columns.size(); ++c)
        b.check(worksheet_write_string(sheet, 0, lxw_col_t(c),
                                       grid.columnAt(columns[c].logical).title.toUtf8().constData(), title));
    worksheet_freeze_panes(sheet, 1, 0);
    if (!columns.empty())
        b.check(worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows), lxw_col_t(columns.size() - 1)));

    QByteArray utf8;
    char buffer[40];
    for (int g = 0; g < rows; ++g) {
        if (progress && g % kProgressStep == 0 && !progress(g, rows))
            return false;
        const int r = grid.queryRow(g);
        const lxw_row_t row = lxw_row_t(g + 1);
        for (size_t c = 0; c < columns.size(); ++c) {
            const Column& col = columns[c];
            if (!col.field) {
                // A column of no field (the NCM view's count) goes out as the number it shows.
                const QVariant value =
                    grid.columnAt(col.logical).value ? grid.columnAt(col.logical).value(g) : QVariant();
                if (value.isValid())
                    b.check(worksheet_write_number(sheet, row, lxw_col_t(c), value.toDouble(), nullptr));
                continue;
            }
            if (shown && !shown(r, col.logical))
                continue;
            const int f = col.field->index();
            if (query->isNullAt(r, f))
                continue;
            if (col.field->type() != FieldType::String) {
                const double value = query->floatAt(r, f);
                size_t length = 0;
                if (std::isfinite(value) && heldByFifteenDigits(value, buffer, sizeof buffer, &length))
                    b.check(worksheet_write_number(sheet, row, lxw_col_t(c), value, col.number));
                else {
                    const QByteArray text = std::isfinite(value) ? QByteArray(buffer, qsizetype(length))
                                                                 : QByteArray::number(value);
                    b.check(worksheet_write_string(sheet, row, lxw_col_t(c), text.constData(), asText));
                }
                continue;
            }
            const QString text = query->textAt(r, f);
            if (text.isEmpty())
                continue;
            utf8 = text.toUtf8();
            b.check(worksheet_write_string(sheet, row, lxw_col_t(c), utf8.constData(), nullptr));
        }
    }
    if (progress && !progress(rows, rows))
        return false;
    b.commit();
    return true;
}

} // namespace XlsxExport
