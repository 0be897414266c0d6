#include "platform/db/NumberText.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

namespace {
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}
// The comma, and a point standing alone (as an English spreadsheet writes 1.5): taken as 1,5, never
// as fifteen. A point beside a comma is a thousands separator and is refused with the text.
bool isDecimalSeparator(QChar c) {
    return c == u',' || c == u'.';
}

const QLocale& brazil() {
    static const QLocale locale = [] {
        QLocale l(QLocale::Portuguese, QLocale::Brazil);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return locale;
}
} // namespace

namespace NumberText {

std::optional<double> parse(const QString& text, bool* isEmpty) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    if (isEmpty)
        *isEmpty = begin == end;
    if (begin == end)
        return std::nullopt;
    if (text[end - 1] == u'%') {
        --end;
        while (end > begin && isBlank(text[end - 1]))
            --end;
    }

    // Checked by hand, so that only what a Brazilian user writes is taken: strtod would also take
    // hexadecimal, exponents, "nan" and "inf", and read a comma as the end of the number.
    std::string ascii;
    ascii.reserve(size_t(end - begin));
    qsizetype i = begin;
    bool negative = false;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int digits = 0;
    bool separator = false;
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            ascii.push_back(char(c.unicode()));
            ++digits;
        } else if (isDecimalSeparator(c) && !separator) {
            separator = true;
            ascii.push_back('.');
        } else {
            break;
        }
    }
    if (digits == 0 || i != end)
        return std::nullopt;

    double value = 0;
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ptr != ascii.data() + ascii.size())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Underflow (a long run of zeros after the separator) reads as zero; overflow is no number
        // a field can hold. Tell them apart by the first significant digit: before the separator,
        // the number is large.
        const size_t point = ascii.find('.');
        const size_t firstDigit = ascii.find_first_of("123456789");
        if (firstDigit != std::string::npos && (point == std::string::npos || firstDigit < point))
            return std::nullopt;
        value = 0;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

QString invalidFloatMessage(const QString& text, const QString& fieldName) {
    return QStringLiteral("'%1' is not a valid floating point value for field '%2'").arg(text, fieldName);
}

QString general(double value) {
    if (value == 0)
        return QStringLiteral("0");
    const QString text = brazil().toString(value, 'g', 15);
    if (!text.contains(u'e') && !text.contains(u'E'))
        return text;
    // Written out in digits, as the reader takes it back: the 15 significant digits after the
    // leading zeros of a small value, none after the point of a large one.
    const int magnitude = int(std::floor(std::log10(std::fabs(value))));
    QString digits = brazil().toString(value, 'f', qMax(0, 14 - magnitude));
    const QChar point = brazil().decimalPoint().at(0);
    if (digits.contains(point)) {
        while (digits.endsWith(u'0'))
            digits.chop(1);
        if (digits.endsWith(point))
            digits.chop(1);
    }
    return digits;
}

QString formatted(double value, const QString& format) {
    // Pattern such as "##0.00#": '0' after the point is a decimal always shown, '#' one shown only
    // when it is not zero.
    const qsizetype point = format.indexOf(u'.');
    int minDecimals = 0, maxDecimals = 0;
    if (point >= 0) {
        for (qsizetype i = point + 1; i < format.size(); ++i) {
            if (format[i] == u'0') {
                ++minDecimals;
                ++maxDecimals;
            } else if (format[i] == u'#') {
                ++maxDecimals;
            }
        }
    }
    QString text = brazil().toString(value, 'f', maxDecimals);
    if (maxDecimals > minDecimals) {
        qsizetype keep = text.size();
        int dropped = 0;
        while (dropped < maxDecimals - minDecimals && text[keep - 1] == u'0') {
            --keep;
            ++dropped;
        }
        if (dropped == maxDecimals && keep > 0 && text[keep - 1] == brazil().decimalPoint()[0])
            --keep;
        text.truncate(keep);
    }
    return text;
}

} // namespace NumberText
