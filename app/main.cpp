// The program's entry: the start-up sequence, from detection to the message loop and the end.
#include "app/SingleInstance.h"
#include "data/UDM.h"
#include "platform/widgets/ErrorHandler.h"
#include "platform/widgets/QtTranslation.h"
#include "platform/widgets/WaitCursor.h"
#include "ui/fcp/UFcpUPProd.h"

#include <QApplication>
#include <QLocale>

#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char* argv[]) {
#if defined(__GLIBC__)
    // One heap arena for every thread: the listing is read on a helper thread and shown on the GUI
    // thread, and with an arena each the memory a re-read gives back stays in the other one.
    mallopt(M_ARENA_MAX, 1);
#endif
    // 1. Before anything of our own runs: is another instance of this executable running?
    SingleInstance& guard =
        SingleInstance::detect(SingleInstance::currentExecutablePath(QString::fromLocal8Bit(argv[0])));

    // 2-3. The application object and its title, the caption of every error box.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    // Brazilian settings whatever the machine's: numbers show and read with a decimal comma.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Qt's own dialogs and buttons in Portuguese too.
    QtTranslation::install();
    // Every wait for the server that outlasts a glance shows the wait cursor.
    WaitCursor::install();

    // 4. The data module; an error of its creation is shown and start-up goes on.
    Dm = new TDm(&app);
    guarded([] { Dm->DataModuleCreate(); });

    // 5. The main window; the guard reacts once its components exist, before its creation handler.
    // The window shows before its creation handler reads the first listing, so that it is drawn
    // and keeps painting while a large catalogue loads.
    auto window = std::make_unique<TfrmFCP_NCM_UF>(nullptr, [&guard](QWidget* w) {
        guard.reactToEarlierInstance(w);
        if (!guard.terminating())
            w->show();
    });

    // 6. The message loop. A later instance never shows its window: it ends as the loop starts.
    const int rc = app.exec();

    // 7. Windows first, then the data module, which closes the queries and the connection.
    window.reset();
    delete Dm;
    Dm = nullptr;
    return rc;
}
