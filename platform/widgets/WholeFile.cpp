/*
 * Writes bytes through QSaveFile's temporary file and turns a failed step into a DbError worded
 * for the user. write() chains open, write, sync and commit, and stops at the first that fails.
 * failure() then compares the bytes needed with the room left on the target's disk, and falls back
 * on Qt's own reason when room is not the cause.
 */
#include "platform/widgets/WholeFile.h"

#include "platform/db/DbError.h"

#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStorageInfo>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
QString kilobytes(qint64 bytes) {
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    return brazil.toString(bytes);
}

bool synced(QSaveFile& file) {
    const int fd = file.handle();
    if (fd < 0)
        return true; // nothing of ours to sync: the commit says what happened
#ifdef Q_OS_WIN
    return ::_commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}
} // namespace

namespace WholeFile {

QString failure(const QString& fileName, qint64 needed, const QString& qtReason) {
    const QStorageInfo disk(QFileInfo(fileName).absolutePath());
    // Free room is rounded down and the need up, so the two figures always differ when room is
    // short: 4097 bytes free and 4098 needed read 4 and 5.
    if (disk.isValid() && disk.isReady() && disk.bytesAvailable() < needed)
        return QStringLiteral("não há espaço livre no disco (%1 KB livres, %2 KB necessários).")
            .arg(kilobytes(disk.bytesAvailable() / 1024), kilobytes((needed + 1023) / 1024));
    return qtReason;
}

void write(const QString& fileName, const QByteArray& bytes) {
    QSaveFile file(fileName);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                         file.write(bytes) == bytes.size() && synced(file) && file.commit();
    if (!written) {
        // The file being written is dropped with `file`; the old one was never touched.
        const QString why = file.errorString();
        file.cancelWriting();
        throw DbError(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                          .arg(fileName, failure(fileName, bytes.size(), why)));
    }
}

} // namespace WholeFile
