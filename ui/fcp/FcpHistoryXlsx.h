#pragma once
// The history's lists as an Excel workbook (.xlsx), written with libxlsxwriter as the grid's list
// is: one sheet, the titles in a bold first row that stays in view with the filter buttons, every
// cell as the list shows it, as text (an NCM keeps its leading zero, a time stays as written).
// Built only where the program has the spreadsheet writer (QUORVANE_XLSX).
//
// Errors: raises DbError when the file cannot be written; the file is written whole or not at all.
#include "ui/history/FcpHistoryTable.h"

namespace FcpHistoryXlsx {
void write(const FcpHistoryTable& table, const QString& fileName);
} // namespace FcpHistoryXlsx
