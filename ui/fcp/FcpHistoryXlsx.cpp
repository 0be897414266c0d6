#include "ui/fcp/FcpHistoryXlsx.h"

#include "platform/db/DbError.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <vector>

namespace {
QString failed(const QString& fileName, const QString& why) {
    return QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(fileName, why);
}

struct Book {
    lxw_workbook* book = nullptr;
    ~Book() {
        if (book)
            lxw_workbook_free(book);
    }
};
} // namespace

namespace FcpHistoryXlsx {

void write(const FcpHistoryTable& table, const QString& fileName) {
    // Made in a private folder and copied whole, so that a failure leaves nothing half-written.
    QTemporaryDir work;
    if (!work.isValid())
        throw DbError(failed(fileName, work.errorString()));
    const QByteArray bookPath = QFile::encodeName(work.filePath(QStringLiteral("historico.xlsx")));
    const QByteArray tmpdir = QFile::encodeName(QDir::toNativeSeparators(work.path()));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // a UF's year of changes holds no memory
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    Book b;
    b.book = workbook_new_opt(bookPath.constData(), &options);
    if (!b.book)
        throw DbError(failed(fileName, QStringLiteral("a biblioteca de planilhas não abriu o arquivo")));
    lxw_worksheet* sheet = workbook_add_worksheet(b.book, "Historico");
    lxw_format* title = workbook_add_format(b.book);
    format_set_bold(title);
    lxw_format* asText = workbook_add_format(b.book);
    format_set_num_format(asText, "@");
    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR)
            throw DbError(failed(fileName, QString::fromUtf8(lxw_strerror(e))));
    };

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
        check(worksheet_write_string(sheet, 0, c, table.titles[c].toUtf8().constData(), title));
    worksheet_freeze_panes(sheet, 1, 0);
    if (columns > 0)
        check(worksheet_autofilter(sheet, 0, 0, lxw_row_t(table.rows.size()), columns - 1));
    QByteArray utf8;
    for (qsizetype r = 0; r < table.rows.size(); ++r)
        for (lxw_col_t c = 0; c < columns; ++c) {
            const QString text = table.rows[r].value(c);
            if (text.isEmpty())
                continue;
            utf8 = text.toUtf8();
            check(worksheet_write_string(sheet, lxw_row_t(r + 1), c, utf8.constData(), nullptr));
        }
    const lxw_error closed = workbook_close(b.book);
    b.book = nullptr;
    if (closed != LXW_NO_ERROR)
        throw DbError(failed(fileName, QString::fromUtf8(lxw_strerror(closed))));

    QFile made(QFile::decodeName(bookPath));
    if (!made.open(QIODevice::ReadOnly))
        throw DbError(failed(fileName, made.errorString()));
    const QByteArray bytes = made.readAll();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw DbError(failed(fileName, file.errorString()));
}

} // namespace FcpHistoryXlsx
