#pragma once
// The statement of the main listing, and the fixed order of the UF columns.
#include <QString>
#include <QStringList>

// The one table of the UF columns' order: grid column i (3 to 29) shows UF SiglasUF[i] (MT before
// MS); columns 0 to 2 have none.
extern const QString SiglasUF[30];

// The same 27 codes as a list, in that order.
const QStringList& siglasUFOrder();

// The listing's statement. With a filter it takes one text parameter, :codigo, at each place it is
// compared; without one it takes none.
QString fcpListingSql(bool emptyFilter);
// The listing's statement for a heading filter of `headingDigits` digits: beside the rows of the
// filter's own condition (:codigo), the products whose NCM, without its dots and blanks, begins
// with the text parameter :cabecalho (those digits).
QString fcpHeadingListingSql(int headingDigits);
