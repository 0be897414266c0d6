// Any text as a typed or pasted number: the reader must neither crash nor take anything but a finite
// number, and what the grid shows of that number must read back as the same number.
#include "platform/db/NumberText.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition) {
    if (!condition)
        std::abort();
}

bool close(double a, double b) {
    if (a == b)
        return true;
    return std::fabs(a - b) <= 1e-13 * std::fmax(std::fabs(a), std::fabs(b));
}

void one(const QString& text) {
    bool empty = false;
    const std::optional<double> value = NumberText::parse(text, &empty);
    check(!(empty && value));
    // Empty means nothing but blanks (spaces and tabs).
    bool onlyBlanks = true;
    for (QChar c : text)
        onlyBlanks = onlyBlanks && (c == u' ' || c == u'\t');
    check(empty == onlyBlanks);
    if (!value) {
        // A text that is refused gets the data layer's message, which names it as it stands.
        check(NumberText::invalidFloatMessage(text, QStringLiteral("_AC")).contains(QStringLiteral("'_AC'")));
        return;
    }
    check(std::isfinite(*value));
    // The general form keeps 15 digits: it reads back as the same number within that precision.
    const QString general = NumberText::general(*value);
    const std::optional<double> again = NumberText::parse(general);
    check(again.has_value());
    check(close(*again, *value));
    // The grid's display format reads back as a number too (rounded to its decimals).
    const QString shown = NumberText::formatted(*value, QStringLiteral("##0.00#"));
    const std::optional<double> fromDisplay = NumberText::parse(shown);
    check(fromDisplay.has_value());
    check(std::fabs(*fromDisplay - *value) <=
          0.0005 * (1 + 1e-12 * std::fabs(*value)) + std::fabs(*value) * 1e-15);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    one(QString::fromUtf8(bytes));
    one(QString::fromLatin1(bytes));
    return 0;
}
