#pragma once
// Who writes and from where: the two session variables that the history's triggers
// (sql/history.sql) record with each change of fcpuf and UF. The program sets them before each of
// its writes; other programs leave them empty, and the history then names their account only.
// Without the history installed they are set all the same and nothing reads them.
//
// Errors: mark() raises DbError as any statement does (then the write that follows is not made).
#include <QString>

class Connection;

namespace WriteOrigin {

// The origins as the history shows them.
QString typedCell();                     // a cell typed (or emptied) and left
QString paste();                         // a cell or a block pasted
QString import(const QString& fileName); // a state's table imported, with its file's name
QString applyToAll();                    // "Aplicar um percentual a todos os NCMs listados"
QString adhesionDialog();                // the UF adhesion dialog

// The back-office user's name: the program's second argument unless set here (tests).
QString userName();
void setUserName(const QString& name);

// Sets @fcp_usuario and @fcp_origem on the connection's session, as bound parameters: the name and
// the file name reach the server as they are, quotes and percent signs included. The origin
// given is replaced by the one of an open Override. Nothing is sent when the open session already
// carries these two values (a new session, after a lost connection, is told again).
void mark(Connection& connection, const QString& origin);

// While it lives, every mark() records this origin instead (a single pasted value goes through
// the typed cell's own save).
class Override {
public:
    explicit Override(const QString& origin);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    QString m_previous;
};

} // namespace WriteOrigin
