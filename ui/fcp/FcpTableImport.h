#pragma once
// A state's FCP table for one UF, read from the file the user chose: one NCM and one percentage a
// line, checked line by line, then set beside what fcpuf holds for that UF, so that the user sees
// what would change before anything is written.
//
// The file: separated by a semicolon, a tab or a comma (with a comma, the percentage takes a
// point as decimal separator; with the others, a comma or a point, as a typed cell does); optional
// title lines (a title and the column titles under it); UTF-8, UTF-8 or UTF-16 with a byte-order
// mark, UTF-16 without one, or Windows-1252. Further fields of a line are ignored.
#include "platform/db/DelimitedText.h"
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
// Plain values and Qt's own containers: a list of a hundred thousand of them grows by moving
// their bytes, not by copying each one.
Q_DECLARE_TYPEINFO(FcpTableLine, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(FcpTableRefusal, Q_RELOCATABLE_TYPE);

// Where a table's NCM and percentage are: the first two fields, or, under a title line among the
// first five that names a field "NCM", that one and the UF's ("BA" or "_BA", as the listing's
// export has it), else the first after it whose title speaks of a percentage ("FCP",
// "Alíquota", "%"), else the one beside it.
struct FcpTableColumns {
    int ncm = 0;
    int fcp = 1;
    int titleLine = -1; // the line of those titles; -1: none
};
FcpTableColumns findFcpTableColumns(const QList<DelimitedText::Record>& records, const QString& uf);

// Reads the table meant for the UF (whose column's field names a percentage that is not a
// number, as a cell does). An NCM on two lines with two values is refused on both; with the same
// value it counts once.
FcpTable readFcpTable(const QByteArray& bytes, const QString& uf);
// The same for lines already split into cells (a spreadsheet's sheet); separator joins the cells
// of a refused line as it is shown.
FcpTable readFcpTableRecords(const QList<DelimitedText::Record>& records, QChar separator, const QString& uf);

struct FcpImportChange {
    QString ncm;                  // as the deployment writes it, or the digits alone
    std::optional<double> before; // what fcpuf holds; none: no row or no percentage
    double fcp = 0;
    int line = 0;
    bool heading = false; // "Sem produto" only: a chapter or heading, never written as an NCM
};

// One accepted line of the file and what it reaches in the deployment.
struct FcpImportLine {
    int line = 0;
    QString digits;   // as read
    QString repaired; // the digits with the leading zero a spreadsheet dropped put back; or empty
    double fcp = 0;
    bool heading = false;  // 2, 4 or 6 digits: every NCM starting with them
    QStringList ncms;      // the deployment's NCMs it is written to (longer lines taken out)
    int products = 0;      // how many products carry them
    int takenByLonger = 0; // NCMs of its heading that a longer line of the file sets instead
};
Q_DECLARE_TYPEINFO(FcpImportChange, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(FcpImportLine, Q_RELOCATABLE_TYPE);

struct FcpImportPlan {
    QString uf;
    QList<FcpImportChange> added;          // no percentage before
    QList<FcpImportChange> changed;        // another percentage before
    QList<FcpImportChange> unchanged;      // the same percentage already
    QList<FcpImportChange> withoutProduct; // NCMs and headings that no product carries
    QList<FcpTableRefusal> refused;
    QList<FcpImportLine> lines; // every accepted line, in the file's order
    // The new and changed lines, as the writes that Gravar makes: a line that changes nothing
    // writes nothing. The NCMs no product carries only when asked for (headings never), and
    // again only those that change.
    QList<FcpWrite> writes(bool alsoWithoutProduct = false) const;
    // What the preview showed for each of those writes ("Atual").
    QList<FcpShown> shown(bool alsoWithoutProduct = false) const;
    // How many of withoutProduct would write something when asked for.
    qsizetype writableWithoutProduct() const;
};

// An NCM text of the deployment and how many products carry it.
struct DeploymentNcm {
    QString ncm;
    int products = 0;
};

// fcpuf's percentages of one UF by FcpRules::ncmKey. A key of digits alone (every NCM of a
// state's table) is kept as a number: a state's hundred thousand rows are looked up without a
// string comparison each.
class StoredFcp {
public:
    void insert(const QString& key, std::optional<double> fcp);
    // A row's NCM as the server sends it (UTF-8), keyed here by FcpRules::ncmKey.
    void insertRow(const char* ncm, size_t length, std::optional<double> fcp);
    // None: no row, or a row without a percentage.
    std::optional<double> value(const QString& key) const;
    qsizetype size() const { return m_numbers.size() + m_texts.size(); }

private:
    QHash<quint64, std::optional<double>> m_numbers;
    QHash<QString, std::optional<double>> m_texts;
};

// Each accepted NCM goes to every NCM text of the deployment with the same digits
// ("2201.10.00" in produto takes the table's 22011000). Seven digits whose form with a leading
// zero is an NCM of the deployment go to that NCM (a spreadsheet took the NCM for a number). A
// chapter, heading or subheading (2, 4 or 6 digits) goes to every NCM of the deployment starting
// with it, except those that a longer line of the file sets. What reaches no product goes to
// withoutProduct. stored: fcpuf's percentages of the UF by FcpRules::ncmKey.
FcpImportPlan planFcpImport(const FcpTable& table, const QString& uf, const QList<DeploymentNcm>& deployment,
                            const StoredFcp& stored);

// The distinct NCMs the products carry with their counts, and fcpuf's percentages of one UF by
// FcpRules::ncmKey. Both raise DbError.
QList<DeploymentNcm> readDeploymentNcms(Connection& connection);
StoredFcp readStoredFcp(Connection& connection, const QString& uf);
