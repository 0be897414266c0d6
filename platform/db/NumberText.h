#pragma once
// How the data layer reads and writes numbers under Brazilian settings (decimal comma).
#include <QString>
#include <optional>

namespace NumberText {
// Reads a floating-point value as typed or pasted: blanks around, an optional sign, digits with at
// most one decimal separator (the comma, or a point: "1.5" reads as 1,5), an optional exponent. No
// second separator, so no thousands separator; no NaN or infinity. Returns nullopt for text that is not a
// number; empty (or blank) text is reported through *isEmpty and yields nullopt.
std::optional<double> parse(const QString& text, bool* isEmpty = nullptr);
// The data layer's message for text that does not read as a number.
QString invalidFloatMessage(const QString& text, const QString& fieldName);
// General format: up to 15 significant digits, no trailing zeros, decimal comma.
QString general(double value);
// Display format such as "##0.00#", decimal comma.
QString formatted(double value, const QString& format);
} // namespace NumberText
