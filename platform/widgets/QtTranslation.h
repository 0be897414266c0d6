#pragma once
// Qt's own texts in Brazilian Portuguese: the file dialogs, the standard buttons, "already exists.
// Do you want to replace it?" and the system's error texts that Qt words itself. Qt ships them as
// qtbase_pt_BR.qm: on Linux in Qt's translations folder (Debian's qt6-translations-l10n), on
// Windows in a "translations" folder beside the program, where the zip and the MSI put it.
//
// Ownership: the translator is a child of the application and lives as long as it does.
#include <QString>

namespace QtTranslation {
// Loads and installs the translation, the folder beside the program first; returns the file
// loaded, or an empty string when none was found (Qt then speaks English; nothing else changes).
QString install();
} // namespace QtTranslation
