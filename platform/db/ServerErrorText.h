#pragma once
// What a server's or the client library's error means for the clerk, in Portuguese, put before
// the error's own text in the error box: what happened and what to do. The data layer's own
// messages (code 0) and codes without an entry are shown as they stand.
//
// One table by code (ServerErrorText.cpp): a new kind of answer gets its sentence there.
#include <QString>

namespace ServerErrorText {
// The sentence for this code; empty when it has none.
QString explanation(int code);
// What the error box says: the explanation, a blank line, then the error's own text; the text
// alone when the code has no explanation or the text already says in Portuguese what happened.
QString forBox(int code, const QString& text);
} // namespace ServerErrorText
