/*
 * Takes the place of the program's message boxes: the constructor installs the object, and each
 * call appends a Box and returns without waiting for a user. The destructor installs nullptr
 * again.
 */
#include "tests/support/RecordingMessageBoxes.h"

RecordingMessageBoxes::RecordingMessageBoxes() {
    MessageBoxes::install(this);
}

RecordingMessageBoxes::~RecordingMessageBoxes() {
    MessageBoxes::install(nullptr);
}

void RecordingMessageBoxes::showError(const QString& caption, const QString& text) {
    boxes.append({Box::Error, caption, text});
    if (onShow)
        onShow(boxes.last());
}

void RecordingMessageBoxes::showRefusal(const QString& text) {
    boxes.append({Box::Refusal, QStringLiteral("ERRO"), text});
    if (onShow)
        onShow(boxes.last());
}

bool RecordingMessageBoxes::confirm(const QString& title, const QString& text) {
    boxes.append({Box::Confirm, title, text});
    if (onShow)
        onShow(boxes.last());
    // Read after onShow has run, so the callback can still change the answer to this very box.
    return confirmAnswer;
}

bool RecordingMessageBoxes::ask(const QString& caption, const QString& text) {
    boxes.append({Box::Question, caption, text});
    if (onShow)
        onShow(boxes.last());
    return askAnswer;
}

QStringList RecordingMessageBoxes::texts() const {
    QStringList t;
    for (const Box& b : boxes)
        t.append(b.text);
    return t;
}
