#pragma once
// The first sheet of an Excel workbook (.xlsx), read as lines of cells, each cell as the
// spreadsheet shows it: a text as it stands (shared or inline), a number in full with a point
// as decimal separator, with the decimals its format shows ("1.50" for 0.00), and a cell shown
// as a percentage as the number before its sign (0,015 shown "1,5%" gives "1.5"). A line's
// number is the sheet's row number; rows with no cell are absent.
//
// The zip is opened with libzip, the sheet's XML read with QXmlStreamReader. No errors are
// raised: what is not a workbook comes back with the reason, in the words the user reads.
#include "platform/db/DelimitedText.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace XlsxReader {

// Whether the bytes begin as a zip archive does (an .xlsx is one).
bool looksLikeZip(const QByteArray& bytes);

struct Sheet {
    QString error; // empty when read
    QList<DelimitedText::Record> rows;
};

Sheet firstSheet(const QByteArray& bytes);

// One part of the archive as it is stored ("xl/styles.xml"); empty when missing or unreadable.
QByteArray part(const QByteArray& bytes, const QString& name);

} // namespace XlsxReader
