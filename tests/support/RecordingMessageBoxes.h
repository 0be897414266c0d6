#pragma once
// Installs itself as the message-box seam for its lifetime and records every box shown.
#include "platform/widgets/MessageBoxes.h"
#include <QList>
#include <QString>
#include <functional>

class RecordingMessageBoxes : public MessageBoxes {
public:
    struct Box {
        enum Kind { Error, Refusal, Confirm, Question } kind;
        QString caption;
        QString text;
    };
    RecordingMessageBoxes();
    ~RecordingMessageBoxes() override;

    void showError(const QString& caption, const QString& text) override;
    void showRefusal(const QString& text) override;
    bool confirm(const QString& title, const QString& text) override;
    bool ask(const QString& caption, const QString& text) override;

    QList<Box> boxes;
    bool confirmAnswer = true;
    bool askAnswer = false; // "Não", the default button
    // Runs while a box is "open", to check what the user sees at that moment.
    std::function<void(const Box&)> onShow;

    void clear() { boxes.clear(); }
    QStringList texts() const;
};
