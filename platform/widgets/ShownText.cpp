/*
 * Finds the earlier of the first line break and kMaxChars, then cuts there and adds the ellipsis
 * only if text remains.
 */
#include "platform/widgets/ShownText.h"

namespace ShownText {

QString oneLine(const QString& text) {
    qsizetype end = qMin(text.size(), kMaxChars);
    for (qsizetype i = 0; i < end; ++i)
        if (text[i] == u'\n' || text[i] == u'\r') {
            end = i;
            break;
        }
    if (end == text.size())
        return text;
    return text.left(end) + QChar(0x2026);
}

} // namespace ShownText
