#pragma once
// Where the cursor stands in the listing, held by what its row is (the product's code and NCM, one
// row of the listing each), so that the same row can be found again after the listing is read anew
// and the cursor put back on it. The column needs no keeping: the grid keeps its current column
// across a re-read.
#include <QVariant>

class Field;
class Query;

class ListingPlace {
public:
    ListingPlace() = default;
    // The current row of an open listing; no place when it is closed or empty.
    static ListingPlace current(const Query* query, const Field* code, const Field* ncm);

    bool isValid() const { return m_valid; }
    // The row of the listing that holds the same code and NCM, or -1.
    int rowIn(const Query* query, const Field* code, const Field* ncm) const;
    // Makes that row current, without leaving a cell (the listing was just read: nothing to save);
    // otherwise the cursor stays where the opening put it, on the first row. The grid follows and
    // scrolls the row into view.
    void restore(Query* query, const Field* code, const Field* ncm) const;

private:
    bool m_valid = false;
    QVariant m_code;
    QVariant m_ncm;
};
