/*
 * Helpers that let a test work the main window's column menu and check files and tables as text.
 * The menu is built anew for each trigger() and destroyed on return. Files live in the driver's
 * temporary folder, and one that cannot be written ends the whole test program.
 */
#include "tests/bulk/BulkDriver.h"

#include "ui/fcp/FcpBulkActions.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QTableView>

FcpBulkActions* BulkDriver::bulk() const {
    return w->findChild<FcpBulkActions*>();
}

std::unique_ptr<QMenu> BulkDriver::menu(const QString& field) const {
    return std::unique_ptr<QMenu>(bulk()->buildMenu(g->logicalColumnOfField(field), w));
}

// Also false when the menu has no action of that name. True says only that the action was enabled
// and has run, not that its work succeeded.
bool BulkDriver::trigger(const QString& field, const char* action) const {
    const std::unique_ptr<QMenu> m = menu(field);
    QAction* a = m->findChild<QAction*>(QLatin1String(action));
    if (!a || !a->isEnabled())
        return false;
    a->trigger();
    return true;
}

QString BulkDriver::writeFile(const QString& name, const QByteArray& bytes) const {
    const QString path = QDir(dir.path()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray BulkDriver::readFile(const QString& path) const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString rowsOf(const QTableView* table) {
    const QAbstractItemModel* model = table->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells.append(model->index(r, c).data().toString());
        rows.append(cells.join(u'|'));
    }
    return rows.join(u'\n');
}
