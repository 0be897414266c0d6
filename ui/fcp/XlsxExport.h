#pragma once
// The grid's whole list as an Excel workbook (.xlsx), written with libxlsxwriter: one sheet, the
// grid's titles in a bold first row that stays in view and carries the filter buttons, the
// columns as wide as the grid shows them. Texts (the NCM above all, whose leading zero a
// spreadsheet would drop from a number) go as text cells; numbers as numbers, with the column's
// display format ("##0.00#") or the general one, and as text when 15 significant digits, all a
// spreadsheet shows and keeps, would not give back the same value.
//
// Columns in the grid's order on screen, rows in the query's order. Errors: raises DbError when
// the file cannot be written; the file is written whole or not at all (an old one stays as it
// was).
#include "platform/widgets/DbGridText.h"

#include <QString>

class DbGrid;

namespace XlsxExport {

// False when progress abandoned the work (nothing is written).
bool write(const DbGrid& grid, const QString& fileName, const DbGridText::CellShown& shown = {},
           const DbGridText::Progress& progress = {});

} // namespace XlsxExport
