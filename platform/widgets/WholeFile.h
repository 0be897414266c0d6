#pragma once
// A file of the user's written whole or not at all: under the chosen name there is either the new
// content, complete, or what was there before (nothing, or the old file).
//
// QSaveFile alone is not enough: its commit() ignores a failed flush of what it buffered (and a
// failed sync), so a full disk renamed an empty or cut file over the old one and reported
// success. The bytes are therefore written unbuffered and synced before the commit, each step
// checked.
//
// Errors: DbError "Não foi possível gravar o arquivo NAME: why", a full disk said in the user's
// words (the free room beside what the file needed).
#include <QByteArray>
#include <QString>

namespace WholeFile {
void write(const QString& fileName, const QByteArray& bytes);
// Why a write of `needed` bytes failed: Qt's reason, or the disk's lack of room.
QString failure(const QString& fileName, qint64 needed, const QString& qtReason);
} // namespace WholeFile
