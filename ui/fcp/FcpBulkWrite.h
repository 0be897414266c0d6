#pragma once
// Writing many percentages into fcpuf at once: all of them in one transaction, so that a failure
// on the way leaves fcpuf as it was.
#include "platform/db/DbError.h"

#include <QList>
#include <QString>
#include <optional>

class Connection;

struct FcpWrite {
    QString uf;
    QString ncm;
    std::optional<double> fcp; // none: the stored percentage is cleared, as an emptied cell does
};

// The cell's save: insert the row of uf and ncm, or update its fcp when the key is there. Not
// REPLACE: REPLACE deletes and re-inserts, wiping the columns other programs keep in this
// shared table. With rows > 1, the same for that many rows in one statement.
QString fcpSaveSql(int rows = 1);
// An emptied cell: the existing row's percentage is cleared; no row is inserted.
QString fcpClearSql();

// What the user was shown for a row that is about to be written: the write is only made while
// fcpuf still holds that.
struct FcpShown {
    QString uf;
    QString ncm;
    std::optional<double> fcp; // none: no row or no percentage
};
// Plain values: a list of a state's table of them grows by moving their bytes.
Q_DECLARE_TYPEINFO(FcpWrite, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(FcpShown, Q_RELOCATABLE_TYPE);

struct FcpConflict {
    QString uf;
    QString ncm;
    std::optional<double> shown;
    std::optional<double> now;
};

// Where the user was shown the values the check compares with: the words of the conflict's text.
enum class FcpShownIn {
    Preview, // the import's preview: "Desde a prévia, …: a prévia mostrava A, agora é B"
    Grid,    // the main grid (a pasted block, "Aplicar"): "Desde a leitura da lista, …: a grade mostrava A"
};
// "Desde …, N percentuais que seriam gravados mudaram no banco:", the first rows named, "Nenhum
// percentual foi gravado."
QString fcpConflictText(const QList<FcpConflict>& conflicts, FcpShownIn where);

// Rows that changed in fcpuf since the user was shown them: nothing was written. Its text is the
// preview's; the grid's callers say it in their own words with fcpConflictText.
class FcpConflictError : public DbError {
public:
    explicit FcpConflictError(QList<FcpConflict> conflicts);
    const QList<FcpConflict>& conflicts() const { return m_conflicts; }

private:
    QList<FcpConflict> m_conflicts;
};

// Writes every entry in one transaction on the connection. Raises DbError when anything fails;
// then nothing was written, and the error's text says so (or says that the connection was lost
// while the server committed, so that the user checks the list).
//
// With `shown`, the rows about to be written are first read inside the transaction, locked until
// it ends, and compared with what the user saw: when any differs, nothing is written and
// FcpConflictError names them.
//
// A conflict the server asks to repeat (1213) is repeated whole, in a new transaction and with the
// check again (see ServerRepeat); only one that persists is raised.
void writeFcp(Connection& connection, const QList<FcpWrite>& writes, const QList<FcpShown>* shown = nullptr);
