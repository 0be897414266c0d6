#pragma once
// Reads the result of one prepared statement into a RecordStore: checks the result's columns
// against the query's fields before the statement runs, then binds every column and fetches
// every row straight into the store, with no second copy of the result beside it.
//
// Ownership: uses, never owns, the statement and the fields; the store it returns is the caller's.
// Errors: throws DbError: "Query returned no result set", "Field 'x' not found" (a field without
// a column of its name), "Type mismatch for field 'x', expecting: T actual: U", or the server's
// or client's error while fetching (a lost connection closes the Connection, see Statement).
#include "platform/db/FieldType.h"

#include <QList>
#include <memory>
#include <vector>

class Field;
class RecordStore;
class Statement;

class ResultReader {
public:
    // Checks the prepared statement's result columns against the fields. Columns no field names
    // are read and dropped; a field's first column of its name wins.
    ResultReader(Statement& statement, const QList<Field*>& fields);

    // After the statement has run: every row of its result, to the end (so that the next
    // statement on the connection can run).
    std::unique_ptr<RecordStore> readAll();

private:
    Statement& m_statement;
    QList<FieldType> m_types;         // of each field, in the fields' order
    std::vector<int> m_fieldOfColumn; // -1 for a column no field names
};
