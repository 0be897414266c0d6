#pragma once
// Texts from the database can be any length (a description of a megabyte): a widget that shows one
// line shows this much of it, which is more than a screen's width, and lays out no more.
#include <QString>

namespace ShownText {
constexpr qsizetype kMaxChars = 300;
// The first line of text, cut with "…" past kMaxChars characters or at its first line break.
QString oneLine(const QString& text);
} // namespace ShownText
