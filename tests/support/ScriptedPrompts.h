#pragma once
// Installs itself as the prompts seam for its lifetime: answers file and text prompts from what
// the test set, and records every prompt asked.
#include "platform/widgets/Prompts.h"

#include <QStringList>

class ScriptedPrompts : public Prompts {
public:
    ScriptedPrompts();
    ~ScriptedPrompts() override;

    QString openFileName(const QString& caption, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& suggestedName,
                         const QString& filter) override;
    std::optional<QString> askText(const QString& title, const QString& label) override;

    QString fileAnswer;                // empty: the user cancels the file dialog
    std::optional<QString> textAnswer; // nullopt: the user cancels
    QStringList asked;                 // the captions and titles, in order
};
