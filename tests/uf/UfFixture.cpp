/*
 * Prepares a fresh database for one test of the dialog, with helpers to read it back and to click
 * in the grid. The constructor fills UF, adds the triggers, runs the fault and only then connects
 * the global Dm, so the log starts empty and the data module meets a table that is already broken.
 * Later writes to UF land in uf_writes, which writes() turns into text.
 */
#include "tests/uf/UfFixture.h"

#include "data/UDM.h"
#include "platform/widgets/DbGrid.h"
#include "ui/uf/UAdesaoFCPUF.h"

#include <QTest>

const QStringList UfFixture::Siglas = {"AC", "AL", "BA", "CE", "DF", "ES", "GO"};
const QStringList UfFixture::Flags = {"S", "N", "", "NULL", "s", "n", "x"};

namespace {
// Inserts are logged afterwards because an auto-increment ID is still 0 in a BEFORE INSERT
// trigger. An UPDATE that matches no row logs nothing.
const char* const kWriteLog =
    "CREATE TABLE uf_writes (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY, kind CHAR(1) NOT NULL,\n"
    "  uf_id INT NULL, flag CHAR(1) NULL);\n"
    "CREATE TRIGGER uf_log_update BEFORE UPDATE ON UF FOR EACH ROW INSERT INTO uf_writes (kind, uf_id, flag) "
    "VALUES ('U', OLD.ID, NEW.UF_Aderiu_FCP);\n"
    "CREATE TRIGGER uf_log_insert AFTER INSERT ON UF FOR EACH ROW INSERT INTO uf_writes (kind, uf_id, flag) "
    "VALUES ('I', NEW.ID, NEW.UF_Aderiu_FCP);\n"
    "CREATE TRIGGER uf_log_delete AFTER DELETE ON UF FOR EACH ROW INSERT INTO uf_writes (kind, uf_id, flag) "
    "VALUES ('D', OLD.ID, NULL);\n";
} // namespace

UfFixture::UfFixture(bool withRows, const QString& fault) {
    // The rows go in out of order, so the dialog's order is the server's sorting by Sigla.
    if (withRows) {
        QStringList values;
        for (int i = int(Siglas.size()) - 1; i >= 0; --i) {
            // SQL null must go in unquoted; in quotes it would be a four-letter text.
            const QString flag = Flags[i] == "NULL" ? QStringLiteral("NULL") : u'\'' + Flags[i] + u'\'';
            values.append(QStringLiteral("('%1', 'Estado %1', %2)").arg(Siglas[i], flag));
        }
        db.exec(QStringLiteral("INSERT INTO UF (Sigla, NOMEST, UF_Aderiu_FCP) VALUES %1;")
                    .arg(values.join(", ")));
    }
    db.exec(QString::fromLatin1(kWriteLog));
    if (!fault.isEmpty())
        db.exec(fault);

    Dm = new TDm(nullptr, db.writeAdminIni(m_dir.path()));
    Dm->DataModuleCreate();
}

UfFixture::~UfFixture() {
    // Members are destroyed after this body, so the data module goes while db still exists.
    delete Dm;
    Dm = nullptr;
}

// A delete has no flag, so its null is left out; an update to null would read "U <id> NULL".
QStringList UfFixture::writes() {
    QStringList out;
    for (const QStringList& r : db.rows(QStringLiteral("SELECT kind, uf_id, flag FROM uf_writes ORDER BY n")))
        out.append(r[0] == "D" ? r[0] + u' ' + r[1] : r.join(u' '));
    return out;
}

QString UfFixture::flagInDatabase(const QString& sigla) {
    return db.scalar(QStringLiteral("SELECT UF_Aderiu_FCP FROM UF WHERE Sigla = ?"), {sigla});
}

QString UfFixture::idOf(const QString& sigla) {
    return db.scalar(QStringLiteral("SELECT ID FROM UF WHERE Sigla = ?"), {sigla});
}

QPoint cellCentre(TfrmAdesaoFCPUF* dialog, int row, int logicalColumn) {
    DbGrid* grid = dialog->dbgrdUF;
    return grid->visualRect(grid->model()->index(row, logicalColumn)).center();
}

void clickCell(TfrmAdesaoFCPUF* dialog, int row, int logicalColumn, Qt::MouseButton button) {
    QWidget* viewport = dialog->dbgrdUF->viewport();
    // The point is fixed before the press, so the release stays there even if the press moves
    // rows.
    const QPoint at = cellCentre(dialog, row, logicalColumn);
    QTest::mousePress(viewport, button, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, button, Qt::NoModifier, at);
}

int flagColumn(TfrmAdesaoFCPUF* dialog) {
    return dialog->dbgrdUF->logicalColumnOfField(TfrmAdesaoFCPUF::FlagFieldName);
}
