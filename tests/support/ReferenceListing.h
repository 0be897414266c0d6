#pragma once
// The listing written the plain way, one correlated subquery per UF value and flag, as the rules
// of the listing read. Tests compare the program's statement with it; the benchmark times both.
// Two points are written as the rules say rather than as a naive statement would: only exactly
// "S" counts as adhered (binary comparison), and the description's LIKE treats backslashes as
// ordinary characters. The code is compared only when the whole filter is digits.
#include <QString>
#include <QStringList>

class Query;

QString referenceListingSql(bool emptyFilter);

// The listing's 57 fields on a query, the three product fields first, then each UF's value and flag.
void addListingFields(Query& query);

// Every row of an open listing as text, the description left out (which of several products
// sharing code and NCM it shows is open), sorted: two listings compare equal as lists.
QStringList listingRows(const Query& query);
