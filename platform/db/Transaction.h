#pragma once
// One transaction on a Connection, for a write of many rows that must land whole or not at all.
//
// Ownership: uses, never owns, its Connection; lives on the stack around the writes.
// Errors: the constructor and commit() throw DbError. Destroyed without commit(), it rolls back
// (quietly: when the session is gone, the server has rolled back already). A lost connection
// during commit() leaves it unknown whether the server committed: isCommitUnknown() says so.
#include <QtGlobal>

class Connection;

class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    // True after commit() failed because the connection was lost on its way.
    bool isCommitUnknown() const { return m_commitUnknown; }

private:
    Connection& m_connection;
    quint64 m_session = 0; // the thread id of the session it began in
    bool m_done = false;
    bool m_commitUnknown = false;
};
