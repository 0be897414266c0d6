#include "ui/fcp/ProductCount.h"

QString productCountText(qsizetype rows) {
    if (rows <= 0)
        return QStringLiteral("Nenhum produto encontrado");
    if (rows == 1)
        return QStringLiteral("1 produto");
    // Thousands grouped by a blank, as the back office writes counts.
    QString digits = QString::number(rows);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u' ');
    return digits + QStringLiteral(" produtos");
}
