#pragma once
// A state's FCP table for one UF, read from the file the user chose: one NCM and one percentage a
// line, checked line by line, then set beside what fcpuf holds for that UF, so that the user sees
// what would change before anything is written.
//
// The file: separated by a semicolon, a tab or a comma (with a comma, the percentage takes a
// point as decimal separator; with the others, a comma or a point, as a typed cell does); optional
// title lines (a title and the column titles under it); UTF-8, UTF-8 or UTF-16 with a byte-order
// mark, UTF-16 without one, or Windows-1252. Further fields of a line are ignored.
#include "ui/fcp/FcpBulkWrite.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class Connection;

struct FcpTableLine {
    int line = 0;
    QString digits; // the NCM's digits, without the dots and blanks it was written with
    double fcp = 0;
};

struct FcpTableRefusal {
    int line = 0;
    QString text;   // the line as read
    QString reason; // in the words the user reads
};

struct FcpTable {
    QChar separator;
    bool header = false;
    QList<FcpTableLine> accepted;   // one per NCM, in the file's order
    QList<FcpTableRefusal> refused; // in the file's order
};

// Reads the table meant for the UF (whose column's field names a percentage that is not a
// number, as a cell does). An NCM on two lines with two values is refused on both; with the same
// value it counts once.
FcpTable readFcpTable(const QByteArray& bytes, const QString& uf);

struct FcpImportChange {
    QString ncm;                  // as the deployment writes it, or the digits alone
    std::optional<double> before; // what fcpuf holds; none: no row or no percentage
    double fcp = 0;
    int line = 0;
};

struct FcpImportPlan {
    QString uf;
    QList<FcpImportChange> added;     // no percentage before
    QList<FcpImportChange> changed;   // another percentage before
    QList<FcpImportChange> unchanged; // the same percentage already
    QList<FcpTableRefusal> refused;
    // The new and changed lines, as the writes that Gravar makes: a line that changes nothing
    // writes nothing.
    QList<FcpWrite> writes() const;
    // What the preview showed for each of those writes ("Atual").
    QList<FcpShown> shown() const;
};

// Each accepted NCM goes to every NCM text of the deployment with the same digits
// ("2201.10.00" in produto takes the table's 22011000), or to the digits alone when no product
// carries them. stored: fcpuf's percentages of the UF by FcpRules::ncmKey.
FcpImportPlan planFcpImport(const FcpTable& table, const QString& uf, const QStringList& deploymentNcms,
                            const QHash<QString, std::optional<double>>& stored);

// The distinct NCMs the products carry, and fcpuf's percentages of one UF by FcpRules::ncmKey.
// Both raise DbError.
QStringList readDeploymentNcms(Connection& connection);
QHash<QString, std::optional<double>> readStoredFcp(Connection& connection, const QString& uf);
