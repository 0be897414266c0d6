/*
 * Answers file and text prompts without opening a dialog: each call notes its caption or title in
 * asked and returns the preset answer, which stays set for later calls.
 */
#include "tests/support/ScriptedPrompts.h"

ScriptedPrompts::ScriptedPrompts() {
    Prompts::install(this);
}

ScriptedPrompts::~ScriptedPrompts() {
    Prompts::install(nullptr);
}

QString ScriptedPrompts::openFileName(const QString& caption, const QString&) {
    asked.append(caption);
    return fileAnswer;
}

QString ScriptedPrompts::saveFileName(const QString& caption, const QString&, const QString&) {
    asked.append(caption);
    return fileAnswer;
}

std::optional<QString> ScriptedPrompts::askText(const QString& title, const QString&) {
    asked.append(title);
    return textAnswer;
}
