#pragma once
// The statement of the main listing, and the fixed order of the UF columns.
#include <QString>
#include <QStringList>

// The 27 UF codes in the order of the main grid's columns 3 to 29 (MT before MS).
const QStringList& siglasUFOrder();

// The listing's statement. With a filter it takes one text parameter, :codigo, at each place it is
// compared; without one it takes none.
QString fcpListingSql(bool emptyFilter);
