#pragma once
// The footer's count of the products listed: "98.033 produtos", "1 produto", and for a listing that
// found nothing "Nenhum produto encontrado".
#include <QString>

QString productCountText(qsizetype rows);
// A count as Brazilian Portuguese writes it, thousands grouped by a point: "1.234".
QString groupedCount(qsizetype n);
