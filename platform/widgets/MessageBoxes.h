#pragma once
// The one seam through which the program shows message boxes. Tests install a recorder that
// answers, so nothing modal blocks them.
#include <QString>

class QWidget;

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // An error: stop icon, OK, the given caption.
    virtual void showError(const QString& caption, const QString& text) = 0;
    // The program's own refusal: title "ERRO", exclamation icon, OK.
    virtual void showRefusal(const QString& text) = 0;
    // A question with OK and Cancel; true for OK.
    virtual bool confirm(const QString& title, const QString& text) = 0;
    // A question with "Sim" and "Não", "Não" the default; true for "Sim".
    virtual bool ask(const QString& caption, const QString& text) = 0;

    // A text cut so that its box fits on any screen: past kMaxChars characters or kMaxLines lines
    // the rest gives way to "…".
    static constexpr int kMaxChars = 400;
    static constexpr int kMaxLines = 12;
    static QString fitted(const QString& text);

    // The boxes in use; by default real, modal QMessageBoxes over the active window.
    static MessageBoxes& current();
    // Replaces the boxes in use (nullptr restores the real ones); the caller keeps ownership.
    static void install(MessageBoxes* boxes);
};
