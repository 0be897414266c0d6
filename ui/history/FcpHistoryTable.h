#pragma once
// The history's entries as the lists show them and as they are exported: titles and text rows.
//
// Errors: writeCsv raises DbError when the file cannot be written (then an old file of that name
// stays as it was).
#include "data/FcpHistory.h"

#include <QList>
#include <QStringList>
#include <functional>

struct FcpHistoryTable {
    QStringList titles;
    QList<QStringList> rows;

    // withNcm: the list of a whole UF names the NCM of each change; withUf: the adhesion's names
    // its UF.
    static FcpHistoryTable of(const QList<FcpHistoryEntry>& entries, bool withNcm, bool withUf = false);

    // Semicolon-separated, UTF-8 with a byte-order mark and CRLF, as the grid's list is exported;
    // a text that a spreadsheet would take for a formula gets a leading apostrophe.
    QByteArray csv() const;
    void writeCsv(const QString& fileName) const;

    // Writes the table as a workbook; set by the build that has a spreadsheet writer. Unset, the
    // lists offer CSV only. Raises DbError on failure.
    static std::function<void(const FcpHistoryTable& table, const QString& fileName)> xlsxWriter;
};
