#pragma once
// The one seam through which the program asks the user for a file or a short text. Tests
// install answers of their own, so nothing modal blocks them.
//
// The program reads and writes files only where the user chose in these dialogs.
#include <QString>
#include <optional>

class Prompts {
public:
    virtual ~Prompts() = default;
    // The file to read; empty when the user cancelled.
    virtual QString openFileName(const QString& caption, const QString& filter) = 0;
    // The file to write, starting from a suggested name; empty when the user cancelled. The dialog
    // itself asks before an existing file is replaced.
    virtual QString saveFileName(const QString& caption, const QString& suggestedName,
                                 const QString& filter) = 0;
    // A line of text; nullopt when the user cancelled.
    virtual std::optional<QString> askText(const QString& title, const QString& label) = 0;

    // The prompts in use; by default the real, modal dialogs over the active window.
    static Prompts& current();
    // Replaces the prompts in use (nullptr restores the real ones); the caller keeps ownership.
    static void install(Prompts* prompts);
};
