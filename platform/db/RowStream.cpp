/*
 * Runs a prepared statement and hands its rows to a callback through reused buffers, so memory
 * does not grow with the number of rows. start() prepares on first use, checks the column count,
 * describes the columns and executes; a Fetcher then binds the columns and turns each fetched row
 * into cells. fetch() calls back from that same loop. fetchInBatches() runs the Fetcher on a
 * second thread and passes a fixed set of batches round between two queues, full and empty, under
 * one mutex.
 */
#include "platform/db/RowStream.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/ServerBusy.h"
#include "platform/db/Statement.h"

#include <mysql.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace {
// Bytes bound per text column: a text of up to 256 bytes arrives with its row, a longer one costs
// a second call in Fetcher::next().
constexpr unsigned long kTextBuffer = 256;

// A double holds integers exactly up to 2^53, so those of up to 32 bits qualify. 64-bit ones do
// not: 9007199254740993 would read as 9007199254740992. Nor do decimals, since 0.1 has no exact
// binary form.
bool exactAsDouble(enum_field_types type) {
    switch (type) {
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_YEAR:
        return true;
    default:
        return false;
    }
}
bool isNumeric(enum_field_types type) {
    return exactAsDouble(type) || type == MYSQL_TYPE_LONGLONG || type == MYSQL_TYPE_DECIMAL ||
           type == MYSQL_TYPE_NEWDECIMAL || type == MYSQL_TYPE_NULL;
}

// MYSQL_TYPE_NULL is accepted here and in isNumeric(), so a column of that type passes as either.
bool isText(enum_field_types type) {
    switch (type) {
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_NULL:
        return true;
    default:
        return false;
    }
}
} // namespace

RowStream::RowStream(Connection& connection, QString sql, std::vector<Kind> kinds)
    : m_connection(connection), m_sql(std::move(sql)), m_kinds(std::move(kinds)) {}

// Defined here, where Statement is a complete type, because the unique_ptr member must be able to
// delete it.
RowStream::~RowStream() = default;

void RowStream::run(const QVariantList& params, const std::function<void(const Cell*)>& row,
                    const std::function<void(const std::vector<Column>&)>& columns) {
    start(params, columns);
    fetch(*m_statement, m_kinds, row);
}

void RowStream::runInBatches(const QVariantList& params,
                             const std::function<void(const Cell*, size_t)>& batch,
                             const std::function<void(const std::vector<Column>&)>& columns) {
    start(params, columns);
    // The watched thread reads as run() does, so that its waits stay watched.
    if (ServerBusy::watchesThisThread())
        fetch(*m_statement, m_kinds, [&](const Cell* cells) { batch(cells, 1); });
    else
        fetchInBatches(*m_statement, m_kinds, batch);
}

void RowStream::start(const QVariantList& params,
                      const std::function<void(const std::vector<Column>&)>& columns) {
    // Prepared once, run as often as asked (the weight strings come in batches of one statement).
    if (!m_statement) {
        // Kept in a local until prepare() succeeds: if it throws, m_statement stays empty and the
        // next run prepares again.
        auto fresh = m_connection.newStatement();
        fresh->prepare(m_sql);
        m_statement = std::move(fresh);
    }
    Statement* statement = m_statement.get();
    MYSQL_STMT* stmt = statement->handle();
    const unsigned int count = mysql_stmt_field_count(stmt);
    // Fetcher sizes its bind array by the kinds while the client library expects one bind per
    // result column, so a differing count must stop here, before anything is bound.
    if (count != m_kinds.size())
        throw DbError(
            QStringLiteral("The statement returns %1 columns, %2 expected").arg(count).arg(m_kinds.size()));
    if (columns) {
        MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
        if (!meta)
            throw DbError(QStringLiteral("Query returned no result set"));
        std::vector<Column> described;
        const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
        for (unsigned int c = 0; c < count; ++c)
            described.push_back({QString::fromUtf8(fields[c].name, qsizetype(fields[c].name_length)),
                                 exactAsDouble(fields[c].type), isNumeric(fields[c].type),
                                 isText(fields[c].type)});
        mysql_free_result(meta);
        columns(described);
    }
    // Comes after columns(), so a callback that throws there keeps the statement from being
    // executed.
    statement->execute(params);
}

namespace {

// The rows of a statement that has run, one at a time, bound as `kinds` says.
class Fetcher {
public:
    // The binds keep the addresses of elements in the other vectors, so those get their full size
    // here and must not be resized while rows are fetched. `kinds` is held by reference and must
    // outlive the Fetcher.
    Fetcher(Statement& statement, const std::vector<RowStream::Kind>& kinds, bool watched)
        : m_statement(statement), m_kinds(kinds), m_count(kinds.size()), m_watched(watched), m_binds(m_count),
          m_numbers(m_count), m_integers(m_count), m_texts(m_count), m_lengths(m_count), m_nulls(m_count),
          m_errors(m_count), m_cells(m_count), m_wholes(m_count) {
        using Kind = RowStream::Kind;
        if (m_count > 0)
            std::memset(m_binds.data(), 0, sizeof(MYSQL_BIND) * m_count);
        for (size_t c = 0; c < m_count; ++c) {
            MYSQL_BIND& b = m_binds[c];
            b.length = &m_lengths[c];
            b.is_null = &m_nulls[c];
            b.error = &m_errors[c];
            switch (kinds[c]) {
            case Kind::Number:
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &m_numbers[c];
                break;
            case Kind::Integer:
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &m_integers[c];
                break;
            case Kind::Text:
                m_texts[c].resize(kTextBuffer);
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = m_texts[c].data();
                b.buffer_length = kTextBuffer;
                break;
            case Kind::Skip:
                // Bound to nothing: the value is not kept.
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = nullptr;
                b.buffer_length = 0;
                break;
            }
        }
        if (m_count > 0 && mysql_stmt_bind_result(statement.handle(), m_binds.data()))
            statement.raise();
    }

    // The next row into cells(), valid until the next call; false at the end of the result.
    bool next() {
        MYSQL_STMT* stmt = m_statement.handle();
        // Off the watched thread nobody sees the wait: the plain call, without the switch into the
        // client library's non-blocking context for every row.
        const int rc = m_watched ? m_statement.fetch() : mysql_stmt_fetch(stmt);
        if (rc == MYSQL_NO_DATA)
            return false;
        // The rows read so far, told in batches: a long wait shows them.
        if (++m_unreported == kProgressBatch) {
            ServerBusy::addProgress(m_unreported);
            m_unreported = 0;
        }
        // Only 1 is an error. MYSQL_DATA_TRUNCATED is let through, since it is how a text longer
        // than its buffer shows up, and such a text is read again below.
        if (rc == 1)
            m_statement.raise();
        for (size_t c = 0; c < m_count; ++c) {
            RowStream::Cell& cell = m_cells[c];
            cell.null = m_nulls[c];
            cell.number = m_numbers[c];
            cell.integer = m_integers[c];
            cell.text = nullptr;
            cell.length = 0;
            if (cell.null || m_kinds[c] != RowStream::Kind::Text)
                continue;
            // m_lengths has the full length even when the buffer took only part of the value: a
            // text of 300 bytes gives 300 and is read again, one of 256 just fits. No terminator
            // is added, so readers must go by `length`.
            if (m_lengths[c] > kTextBuffer) {
                // Longer than the buffer: read the column again at its full length.
                std::string& whole = m_wholes[c];
                // One string per column, so that several long texts of the same row stay valid
                // together.
                whole.assign(m_lengths[c], '\0');
                MYSQL_BIND again;
                std::memset(&again, 0, sizeof again);
                unsigned long length = 0;
                again.buffer_type = MYSQL_TYPE_STRING;
                again.buffer = whole.data();
                again.buffer_length = m_lengths[c];
                again.length = &length;
                if (mysql_stmt_fetch_column(stmt, &again, unsigned(c), 0))
                    m_statement.raise();
                cell.text = whole.data();
                cell.length = length;
            } else {
                cell.text = m_texts[c].data();
                cell.length = m_lengths[c];
            }
        }
        return true;
    }
    const RowStream::Cell* cells() const { return m_cells.data(); }

private:
    static constexpr long long kProgressBatch = 4096;
    Statement& m_statement;
    const std::vector<RowStream::Kind>& m_kinds;
    size_t m_count;
    bool m_watched;
    std::vector<MYSQL_BIND> m_binds;
    std::vector<double> m_numbers;
    std::vector<long long> m_integers;
    std::vector<std::string> m_texts;
    std::vector<unsigned long> m_lengths;
    std::vector<my_bool> m_nulls, m_errors;
    std::vector<RowStream::Cell> m_cells;
    std::vector<std::string> m_wholes;
    long long m_unreported = 0;
};

// Rows copied off the network, handed from the reading thread to the caller's.
struct Batch {
    std::vector<RowStream::Cell> cells; // a row's cells one after another; texts as offsets into bytes
    std::string bytes;
    // Rows filled by the reader. `cells` keeps its full size between uses, so cells past rows *
    // count may be left from an earlier use and must not be read.
    size_t rows = 0;
};

} // namespace

void RowStream::fetch(Statement& statement, const std::vector<Kind>& kinds,
                      const std::function<void(const Cell*)>& row) {
    Fetcher rows(statement, kinds, ServerBusy::watchesThisThread());
    while (rows.next())
        row(rows.cells());
}

void RowStream::fetchInBatches(Statement& statement, const std::vector<Kind>& kinds,
                               const std::function<void(const Cell*, size_t)>& handle) {
    // Small enough to stay in the caches between the two threads, large enough that handing one
    // over costs nothing beside its rows.
    constexpr size_t kRowsInBatch = 2048;
    // Bounds what is held in memory to 8 x 2048 = 16 384 rows. When the caller falls behind,
    // `empty` runs dry and the reader waits.
    constexpr size_t kBatches = 8;
    const size_t count = kinds.size();
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Batch>> full, empty;
    for (size_t i = 0; i < kBatches; ++i) {
        empty.push_back(std::make_unique<Batch>());
        empty.back()->cells.resize(kRowsInBatch * count);
    }
    // Guarded by `mutex` while the reader runs, as are `failure` and both queues; each change the
    // other thread waits for is announced through `changed`.
    bool done = false, stop = false;
    std::exception_ptr failure;

    std::thread reader([&] {
        std::exception_ptr error;
        try {
            Fetcher rows(statement, kinds, false);
            bool more = true;
            while (more) {
                std::unique_ptr<Batch> batch;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return stop || !empty.empty(); });
                    if (stop)
                        break;
                    batch = std::move(empty.front());
                    empty.pop_front();
                }
                batch->rows = 0;
                batch->bytes.clear();
                try {
                    // The row count is tested first, so a full batch ends the loop without
                    // fetching a row it could not store. `more` is then still true: a result of
                    // exactly 2048 rows yields a second, empty batch, which the caller skips.
                    while (batch->rows < kRowsInBatch && (more = rows.next())) {
                        const Cell* from = rows.cells();
                        Cell* to = &batch->cells[batch->rows * count];
                        for (size_t c = 0; c < count; ++c) {
                            to[c] = from[c];
                            if (from[c].text) {
                                // The offset for now (+ 1, so that an empty text stays non-null):
                                // the bytes may move as they grow.
                                to[c].text = reinterpret_cast<const char*>(batch->bytes.size() + 1);
                                batch->bytes.append(from[c].text, from[c].length);
                            }
                        }
                        ++batch->rows;
                    }
                } catch (...) {
                    // The rows read before the error are handed over first, as run() hands them.
                    error = std::current_exception();
                    more = false;
                }
                std::lock_guard<std::mutex> lock(mutex);
                full.push_back(std::move(batch));
                changed.notify_all();
            }
        } catch (...) {
            // Reached when the Fetcher cannot bind, for example. An exception leaving a thread's
            // function would end the program, so it is kept for the caller.
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        failure = error;
        done = true;
        changed.notify_all();
    });

    // The reader uses this function's locals by reference, and destroying a joinable thread ends
    // the program, so both ways out below join it first. `stop` wakes a reader waiting for an
    // empty batch; one in the middle of a batch finishes that batch before it looks.
    auto finish = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            changed.notify_all();
        }
        reader.join();
    };
    try {
        for (;;) {
            std::unique_ptr<Batch> batch;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return done || !full.empty(); });
                // `done` alone does not end the loop: batches still queued are handled first.
                if (full.empty())
                    break;
                batch = std::move(full.front());
                full.pop_front();
            }
            Cell* cells = batch->cells.data();
            // Turns offsets into addresses now that `bytes` no longer grows: texts AB and C at the
            // start of a batch were stored as 1 and 3 and become bytes.data() + 0 and + 2.
            for (size_t i = 0; i < batch->rows * count; ++i)
                if (cells[i].text)
                    cells[i].text = batch->bytes.data() + (reinterpret_cast<size_t>(cells[i].text) - 1);
            if (batch->rows > 0)
                handle(cells, batch->rows);
            std::lock_guard<std::mutex> lock(mutex);
            // From here the reader may overwrite the batch, so the cells passed to handle() are
            // valid only during that call.
            empty.push_back(std::move(batch));
            changed.notify_all();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // Looked at after the join, once the batches read before the error have been handled, so the
    // reader's error surfaces on the calling thread.
    if (failure)
        std::rethrow_exception(failure);
}
