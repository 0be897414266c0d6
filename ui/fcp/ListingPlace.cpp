/*
 * Finds a listing's row again after a re-read by the values of its code and NCM, since its row
 * number may have changed. current must be called before the query is closed; restore then
 * searches the reopened query through rowIn and moves the cursor.
 */
#include "ui/fcp/ListingPlace.h"

#include "platform/db/Field.h"
#include "platform/db/Query.h"

namespace {
// Null and empty are different NCMs to the grouping that makes the rows, so they are here too.
bool same(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}
} // namespace

ListingPlace ListingPlace::current(const Query* query, const Field* code, const Field* ncm) {
    ListingPlace place;
    if (!query || !query->isActive() || query->isEmpty() || query->recNo() < 0)
        return place;
    place.m_valid = true;
    place.m_code = query->valueAt(query->recNo(), code->index());
    place.m_ncm = query->valueAt(query->recNo(), ncm->index());
    return place;
}

int ListingPlace::rowIn(const Query* query, const Field* code, const Field* ncm) const {
    if (!m_valid || !query || !query->isActive())
        return -1;
    const int codeIndex = code->index();
    const int ncmIndex = ncm->index();
    // The search runs from the top and stops at the first match, so its cost grows with the
    // listing.
    for (int r = 0; r < query->recordCount(); ++r)
        if (same(query->valueAt(r, codeIndex), m_code) && same(query->valueAt(r, ncmIndex), m_ncm))
            return r;
    return -1;
}

void ListingPlace::restore(Query* query, const Field* code, const Field* ncm) const {
    const int row = rowIn(query, code, ncm);
    // A row no longer listed gives -1 and moves nothing.
    if (row >= 0 && row != query->recNo())
        query->setRecNo(row);
}
