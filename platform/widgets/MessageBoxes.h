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

    // The boxes in use; by default real, modal QMessageBoxes over the active window.
    static MessageBoxes& current();
    // Replaces the boxes in use (nullptr restores the real ones); the caller keeps ownership.
    static void install(MessageBoxes* boxes);
};
