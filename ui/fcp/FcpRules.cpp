/*
 * Checks percentages against the limit and brings NCM texts to comparable forms: a text key, a
 * number for hashing, or bare digits. The functions keep no state, and those returning digits
 * answer an unacceptable text with an empty string, so callers test for empty rather than catch an
 * error.
 */
#include "ui/fcp/FcpRules.h"

namespace FcpRules {

QString limitRefusal(double fcp) {
    return fcp < 0 ? QStringLiteral("Valor não pode ser negativo")
                   : QStringLiteral("Valor deve ser até 2,00%");
}

bool withinLimit(double fcp) {
    // NaN fails both comparisons and is refused.
    return fcp <= 2 && fcp >= 0;
}

QString ncmKey(const QString& ncm) {
    qsizetype end = ncm.size();
    bool digits = true;
    while (end > 0 && ncm[end - 1] == u' ')
        --end;
    for (qsizetype i = 0; i < end && digits; ++i)
        digits = ncm[i].isDigit();
    // Digits have no case, so folding is skipped; without trailing blanks the same string is
    // returned, sharing its data.
    if (digits)
        return end == ncm.size() ? ncm : ncm.left(end);
    return ncm.left(end).toCaseFolded();
}

std::optional<quint64> ncmNumber(QStringView ncm) {
    constexpr qsizetype kLongest = 15; // fcpuf.ncm
    qsizetype end = ncm.size();
    while (end > 0 && ncm[end - 1] == u' ')
        --end;
    if (end == 0 || end > kLongest)
        return std::nullopt;
    quint64 key = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = ncm[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        key = key * 10 + quint64(c - u'0');
    }
    // The count, at most 15, fits below the factor 16: "0401" gives 401 * 16 + 4 = 6420 and "401"
    // gives 6419. Fifteen digits stay far below the limit of 64 bits.
    return key * 16 + quint64(end);
}

std::optional<quint64> ncmNumber(const char* ncm, size_t length) {
    constexpr size_t kLongest = 15;
    while (length > 0 && ncm[length - 1] == ' ')
        --length;
    if (length == 0 || length > kLongest)
        return std::nullopt;
    quint64 key = 0;
    for (size_t i = 0; i < length; ++i) {
        if (ncm[i] < '0' || ncm[i] > '9')
            return std::nullopt;
        key = key * 10 + quint64(ncm[i] - '0');
    }
    // Must stay the same formula as the overload above, or keys from bytes and from text would not
    // match.
    return key * 16 + quint64(length);
}

QString ncmDigits(const QString& ncm) {
    QString digits;
    digits.reserve(ncm.size());
    for (const QChar c : ncm) {
        if (c >= u'0' && c <= u'9')
            digits += c;
        else if (c != u'.' && c != u' ' && c != u'\t' && c != QChar(0xA0))
            return QString();
    }
    return digits;
}

QString ncmHeading(const QString& filter) {
    if (!filter.endsWith(u'*'))
        return QString();
    QString digits;
    // Stops before the final "*"; an earlier one is refused like any other character.
    for (qsizetype i = 0; i + 1 < filter.size(); ++i) {
        const QChar c = filter[i];
        if (c >= u'0' && c <= u'9')
            digits += c;
        else if (c != u'.' && c != u' ')
            return QString();
    }
    return digits.size() >= 2 ? digits : QString();
}

} // namespace FcpRules
