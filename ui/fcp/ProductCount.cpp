/*
 * Words a row count in Portuguese, with none, one and several as separate cases, the last grouped
 * by groupedCount().
 */
#include "ui/fcp/ProductCount.h"

#include <QLocale>

QString groupedCount(qsizetype n) {
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    return brazil.toString(qlonglong(n));
}

QString productCountText(qsizetype rows) {
    // A negative count reads as none too.
    if (rows <= 0)
        return QStringLiteral("Nenhum produto encontrado");
    if (rows == 1)
        return QStringLiteral("1 produto");
    return groupedCount(rows) + QStringLiteral(" produtos");
}
