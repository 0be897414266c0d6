#pragma once
// The application's default error handler and the one dispatch point of event handlers.
//
// Every slot or event handler that can raise runs inside guarded(): a DbError or other exception
// is shown (text with the full-stop rule, caption = application title, stop icon, OK; a server's
// error gets the Portuguese sentence of ServerErrorText before its own text), an Abort is
// swallowed silently. Exceptions never cross Qt's event loop.
#include <QString>
#include <exception>
#include <utility>

// The silent abort: ends the action that raised it and shows nothing. Only the user interface
// raises it (a refusal, after its box), never the data layer.
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// The error's text as the error box shows it: a full stop is appended when the text's last
// character has a code above that of ".".
QString withFullStop(const QString& text);

// The application's title, the caption of its error boxes and questions.
QString applicationTitle();

// Shows the error in flight (from a catch block) as the application's default handler does.
void handleException(std::exception_ptr error);

// Runs f; returns false when it raised (the error already shown, or silently aborted).
template <class F> bool guarded(F&& f) {
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        handleException(std::current_exception());
        return false;
    }
}

// The program's refusal: the box titled "ERRO", then a silent abort of the action.
[[noreturn]] void refuse(const QString& text);
