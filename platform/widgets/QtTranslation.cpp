/*
 * Tries each folder in turn and keeps the first translation that both loads and installs. The
 * application object must exist before install() is called; without it the result is empty.
 */
#include "platform/widgets/QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace QtTranslation {

QString install() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return QString();
    const QStringList folders{
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(app);
        if (translator->load(brazil, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator))
            return translator->filePath();
        // A failed translator would otherwise stay a child of the application until exit.
        delete translator;
    }
    return QString();
}

} // namespace QtTranslation
