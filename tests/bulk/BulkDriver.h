#pragma once
// The main window driven for the work on many cells: its context menu's actions, answers for the
// file and text prompts, files in a folder of the test's own, and the modal windows the actions
// open, handled the moment they show.
#include "tests/fcp/MainGridDriver.h"
#include "tests/support/ScriptedPrompts.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

class FcpBulkActions;
class QTableView;

// A table's cells as text: its rows one a line, the cells of a row joined by "|".
QString rowsOf(const QTableView* table);

class BulkDriver : public MainGridDriver {
public:
    explicit BulkDriver(const QString& fixture) : MainGridDriver(fixture) { start(); }

    ScriptedPrompts prompts;
    QTemporaryDir dir;

    FcpBulkActions* bulk() const;
    // The context menu of the column of this field, as the user would open it there.
    std::unique_ptr<QMenu> menu(const QString& field) const;
    // Triggers an entry of that menu; false when it is greyed.
    bool trigger(const QString& field, const char* action) const;
    QString writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& path) const;

    // Runs f on the first widget of type T that the window holds once the event loop turns (inside
    // the modal loop of the action that opened it).
    template <class T> void whenShown(std::function<void(T*)> f) {
        QTimer::singleShot(0, w, [this, f] {
            T* found = w->findChild<T*>();
            if (!found)
                qWarning("no %s was shown", T::staticMetaObject.className());
            f(found);
        });
    }
    // "uf:ncm=value" for every fcpuf row, and the dump of all four tables.
    QString dump() { return fx.db.dumpTables(); }
};
