// Renders the UF adhesion dialog on the demo data into a PNG, for the README: as the user sees it
// when it opens. Not a test: it runs against the private test server (FCP_TEST_* as for the tests).
//
//   quorvane_uf_screenshot FILE.png
#include "data/UDM.h"
#include "tests/support/TestDatabase.h"
#include "ui/uf/UAdesaoFCPUF.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvane"));
    if (argc != 2) {
        qWarning("usage: quorvane_uf_screenshot FILE.png");
        return 2;
    }
    TestDatabase db(QStringLiteral("uf_screenshot"));
    db.execFile(QStringLiteral(FCP_SOURCE_DIR "/sql/demo.sql"));

    QTemporaryDir dir;
    Dm = new TDm(nullptr, db.writeAdminIni(dir.path()));
    Dm->DataModuleCreate();

    int rc = 0;
    {
        TfrmAdesaoFCPUF dialog(nullptr);
        dialog.show();
        dialog.activateWindow();
        if (!QTest::qWaitForWindowActive(&dialog))
            qWarning("the dialog did not become active; the picture shows it inactive");
        QCoreApplication::processEvents();
        if (!dialog.grab().save(QString::fromLocal8Bit(argv[1]), "PNG"))
            rc = 1;
    }
    delete Dm;
    Dm = nullptr;
    return rc;
}
