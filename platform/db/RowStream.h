#pragma once
// The rows of one prepared statement, handed to a callback as they arrive from the network and
// kept nowhere: for readers that build their own structures from a large result (the listing
// joins two such reads in memory) and must not hold a second copy of it.
//
// Ownership: uses, never owns, its Connection; owns its prepared statement, which must not
// outlive the session (a RowStream lives for the reads of one listing).
// Errors: run() throws DbError through the connection (server or client code and text). A
// callback that throws ends the run; the rest of the result is dropped with the statement.
// Threads: a RowStream may run on another thread than its connection was opened on, provided
// nothing else uses that connection meanwhile.
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

class Connection;
class Statement;

class RowStream {
public:
    // How a column is bound: numbers come as double, integers as 64 bits, texts as their bytes;
    // a skipped column is read and dropped.
    enum class Kind { Number, Integer, Text, Skip };
    struct Cell {
        bool null;
        double number;
        long long integer;
        const char* text;
        size_t length;
    };
    // What the result says about a column before its rows come.
    struct Column {
        QString name;
        // Every value of the column's type reads as a double without loss (floating-point
        // columns and integers of up to 32 bits), so that equal doubles are equal values.
        bool exactAsDouble;
        bool numeric; // any number, decimals included
        bool text;    // characters or bytes
    };

    RowStream(Connection& connection, QString sql, std::vector<Kind> kinds);
    ~RowStream();

    // Prepares and executes the statement; `columns`, when set, is called once with the result's
    // columns before any row (it may throw to stop there); then `row` once per row with one cell
    // per column, valid during the call only.
    void run(const QVariantList& params, const std::function<void(const Cell*)>& row,
             const std::function<void(const std::vector<Column>&)>& columns = {});
    // As run(), but the rows are read off the network on a thread of their own and handed to
    // `batch` (on the calling thread) a few thousand at a time, `rows` rows of one cell a column
    // one after another, so that the work on one batch overlaps the transfer of the next (and may
    // look ahead within it): for a reader whose own work on a row costs about as much as reading
    // it. `batch` must not use the connection. On the watched thread (see ServerBusy) the rows are
    // read there, as run() reads them, and handed over one at a time.
    void runInBatches(const QVariantList& params, const std::function<void(const Cell*, size_t rows)>& batch,
                      const std::function<void(const std::vector<Column>&)>& columns = {});

    // The rows of a statement that has run, to the end of its result, one cell per column bound
    // as `kinds` says (so that the next statement on the connection can run).
    static void fetch(Statement& statement, const std::vector<Kind>& kinds,
                      const std::function<void(const Cell*)>& row);

private:
    // Prepares on the first call, checks and describes the columns, executes.
    void start(const QVariantList& params, const std::function<void(const std::vector<Column>&)>& columns);
    static void fetchInBatches(Statement& statement, const std::vector<Kind>& kinds,
                               const std::function<void(const Cell*, size_t)>& batch);

    Connection& m_connection;
    QString m_sql;
    std::vector<Kind> m_kinds;
    std::unique_ptr<Statement> m_statement; // prepared by the first run
};
