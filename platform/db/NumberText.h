#pragma once
// How the data layer reads and writes numbers under Brazilian settings (decimal comma).
#include <QString>
#include <optional>

namespace NumberText {
// Reads a floating-point value as typed, pasted, imported or answered: blanks around, an optional
// sign, digits with at most one decimal separator (the comma, or a point: "1.5" reads as 1,5), and
// an optional per cent sign after them ("1,5%", "1,5 %"), as percentages are written. No exponent
// ("1e-3" is no way a clerk writes a number, and it reads as a value the grid shows rounded), no
// second separator, so no thousands separator; no NaN or infinity. Returns nullopt for text that is
// not a number; empty (or blank) text is reported through *isEmpty and yields nullopt.
std::optional<double> parse(const QString& text, bool* isEmpty = nullptr);
// The data layer's message for text that does not read as a number.
QString invalidFloatMessage(const QString& text, const QString& fieldName);
// General format: up to 15 significant digits, no trailing zeros, decimal comma, never an exponent
// (what it writes, the reader takes back).
QString general(double value);
// Display format such as "##0.00#", decimal comma.
QString formatted(double value, const QString& format);
} // namespace NumberText
