#pragma once
// The grid's cells as text for other programs: a block of cells for the clipboard
// (tab-separated lines) and the whole list for a file (semicolon-separated, titled), both as a
// spreadsheet on a Brazilian PC reads them: numbers in full with a decimal comma and no thousands
// separator, texts as they stand, nulls empty.
//
// Columns are taken in the grid's order on screen, rows in the grid's order (the query's, or one
// for each group the grid shows); the query is read as it holds the rows (the current row shows
// its edit buffer). A column of no field goes out with the value it shows. No errors.
#include <QByteArray>
#include <QString>
#include <functional>

class DbGrid;
class Field;
class Query;

namespace DbGridText {

// Whether the cell of this query row and logical column goes out with its value; false: empty.
using CellShown = std::function<bool(int row, int logical)>;
// Called every few thousand rows with the rows done and the total; false abandons the work.
using Progress = std::function<bool(int done, int total)>;

// One value as it goes out: "1,5", "12", "2,5E-07" (up to 15 significant digits), a text as it
// stands, empty for null.
QString cellText(const Query& query, int row, const Field& field);

// Rows row0 to row1 and the columns at positions col0 to col1 on screen (those scrolled out of
// view past the kept columns left out), one line per row, cells
// separated by tabs, lines ended by a line feed; a single cell has no line end. Cells holding a
// tab, a line end or a quote are quoted as spreadsheets quote them.
QString tabSeparated(const DbGrid& grid, int row0, int row1, int col0, int col1, const CellShown& shown = {});

// The title line and every row of the grid's query: semicolon-separated, CR LF line ends, UTF-8
// with a byte-order mark. A text that a spreadsheet would take for a formula (it begins with =,
// +, -, @, a tab or a carriage return) gets an apostrophe in front, so that it opens as the text it
// is. Empty when progress
// abandoned the work.
QByteArray semicolonSeparated(const DbGrid& grid, const CellShown& shown = {}, const Progress& progress = {});

} // namespace DbGridText
