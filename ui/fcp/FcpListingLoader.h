#pragma once
// The listing without a filter, the one every clerk waits for at start-up and after the adhesion
// dialog, built from plain reads rather than by the server's grouping: the adhered UFs'
// percentages and the products of the listing are read on the window's connection, off the GUI
// thread; products are grouped by code and NCM, and joined to the percentages of their NCM, in
// memory. (Reading the two on two connections at once is kept for the benchmark's comparison:
// the program itself speaks through its one connection.)
//
// The rows are the server's: NCMs are grouped and matched under the collation the server reads
// from the columns (case, trailing blanks and accents as it has them), the description is the
// smallest one in that collation, the flags come from the server's own scalar subqueries (so a
// repeated Sigla fails with 1242), and "adhered" is the server's exact comparison with "S". A
// deployment whose data memory cannot settle as the server would (two NCM texts of one code
// that the collation takes as equal, two smallest descriptions that tie, column types or
// collations that differ from the usual ones) gets the server's own statement instead.
//
// Ownership: uses, never owns, the window's connection; with two connections, owns the second,
// opened with the same settings on first use and kept for the next listing.
// Errors: open() throws DbError as the server's statement would, and leaves the query closed.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class Connection;
class Query;
class RecordWriter;
class ServerCollation;

class FcpListingLoader {
public:
    explicit FcpListingLoader(Connection* connection, bool twoConnections = false);
    ~FcpListingLoader();

    // Opens `query`, which declares the listing's fields, with the rows of the listing without a
    // filter.
    void open(Query& query);

    // Called over and over on the calling thread while the reads run on theirs: the window
    // repaints here. Empty: the calling thread just waits.
    std::function<void()> waiting;

    // Why the last open() handed the listing to the server's statement; empty when it did not.
    const QString& handedToServer() const { return m_handedToServer; }

    // The rows of the last listing opened here whose NCM the server takes as equal to that of
    // `row` (row included); empty when the listing came from the server's statement. Rows are
    // those the listing was opened with.
    std::vector<int> rowsWithTheNcmOf(int row) const;
    bool hasNcmIndex() const { return !m_keyOfRow.empty(); }

    struct FieldIndexes;

private:
    // Shuts the sockets the helper thread reads on.
    void abandonReads();
    void build(const ServerCollation& ncm, const ServerCollation& description, const FieldIndexes& fields,
               RecordWriter& rows);

    Connection* m_connection;
    bool m_twoConnections;
    std::unique_ptr<Connection> m_second;
    QString m_handedToServer;
    std::vector<uint32_t> m_keyOfRow;      // an NCM number for each row
    std::vector<uint32_t> m_firstRowOfKey; // where each number's rows start in m_rowsOfKey
    std::vector<uint32_t> m_rowsOfKey;
    size_t m_lastRows = 0;             // rows of the last listing read here
    size_t m_lastDescriptionBytes = 0; // and the bytes of its descriptions
};
