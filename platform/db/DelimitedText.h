#pragma once
// Text files and clipboard texts of rows and fields, as spreadsheets read and write them: the
// decoding of a file whatever program saved it, fields split on a separator with quoted fields,
// and fields written back so that a spreadsheet reads them as they stand.
//
// No errors: any bytes decode to some text, and any text splits into records.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace DelimitedText {

// A byte-order mark says UTF-8, UTF-16 little or big endian; without one, text whose every other
// byte is mostly zero is UTF-16 in that order, text that is valid UTF-8 is UTF-8, and anything else
// is Windows-1252, what a spreadsheet on a Brazilian PC saves as CSV.
// The mark itself is not part of the text.
QString decode(const QByteArray& bytes);
// Windows-1252 alone (the five codes it leaves undefined read as the C1 controls of Latin-1).
QString fromWindows1252(const QByteArray& bytes);

struct Record {
    int line = 0; // the number (from 1) of the line on which the record starts
    QStringList fields;
};

// Splits text into records at line ends (CR LF, LF or CR) and into fields at the separator. A
// field that starts with a double quote runs to the matching quote, may hold separators and line
// ends, and reads "" as one quote. A last line end adds no empty record; empty lines between
// records are records with one empty field.
QList<Record> split(const QString& text, QChar separator);
// The same, but a field without quotes points into text (QString::fromRawData) instead of
// holding a copy: for a reader that is done with the records before text goes or changes (a
// file of a hundred thousand lines split without a string allocated for each field).
QList<Record> splitInPlace(const QString& text, QChar separator);

// The separator a file of records uses: the tab when a line holds one outside quotes, else the
// semicolon, else the comma.
QChar detectSeparator(const QString& text);

// Appends the field so that split() reads it back: in double quotes, with its quotes doubled,
// when it holds the separator, a quote or a line end, or starts or ends with a blank.
void appendField(QString& out, const QString& field, QChar separator);

} // namespace DelimitedText

// A line number and Qt's own list: a file's hundred thousand records grow by moving their bytes.
Q_DECLARE_TYPEINFO(DelimitedText::Record, Q_RELOCATABLE_TYPE);
