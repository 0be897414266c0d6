/*
 * Shows the main window, places the grid's cursor, sends keys and clicks to it and reads back what
 * grid and database hold. start has to come first, since it fills w and g, on which the cursor,
 * cell and click methods depend; table needs only the fixture's database. After that a test
 * usually calls go for a starting cell, then keys, then reads the result.
 */
#include "tests/fcp/MainGridDriver.h"

#include "platform/db/Field.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QHeaderView>
#include <QMap>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

MainGridDriver::MainGridDriver(const QString& fixture) : fx(fixture) {}

void MainGridDriver::start(Layout how) {
    layout = how;
    w = fx.window();
    g = w->dbgrdCFP;
    if (layout == Layout::MaximisedScrolledRight)
        w->showMaximized();
    else
        w->show();
    if (!QTest::qWaitForWindowExposed(w))
        qWarning("the main window was not exposed");
    w->activateWindow();
    if (layout == Layout::MaximisedScrolledRight) {
        // Maximising happens asynchronously, so the scrolling in go would work with the wrong
        // width without this wait. A timeout only warns and the test goes on.
        if (!QTest::qWaitForWindowActive(w) || !QTest::qWaitFor([this] {
                return w->isMaximized() && w->size() == w->screen()->availableGeometry().size();
            }))
            qWarning("the main window was not maximised");
    }
    g->setFocus();
    QApplication::processEvents();
    w->SemDigitacao = true;
}

// Gives -1 when no listed row has the code.
int MainGridDriver::rowOf(int code) const {
    for (int r = 0; r < w->myqryFCP->recordCount(); ++r)
        if (codeAt(r) == code)
            return r;
    return -1;
}

int MainGridDriver::codeAt(int row) const {
    return w->myqryFCP->valueAt(row, w->myqryFCPcodigoproduto->index()).toInt();
}

QString MainGridDriver::currentField() const {
    return g->columnAt(g->currentLogicalColumn()).fieldName;
}

bool MainGridDriver::go(int code, const QString& field) {
    g->setFocus();
    w->SemDigitacao = true;
    // requestMove takes the column's position on screen, while the field lookup gives its logical
    // number; the two differ once columns have been moved.
    const bool moved =
        g->requestMove(rowOf(code), g->horizontalHeader()->visualIndex(g->logicalColumnOfField(field)));
    if (layout == Layout::MaximisedScrolledRight) {
        // As far right as it goes, then back only as far as the cell needs to be in view.
        g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
        g->scrollTo(g->model()->index(g->currentRow(), g->currentLogicalColumn()));
    }
    // Armed again, so that the next keys start from the same state whatever the move did to it.
    w->SemDigitacao = true;
    return moved;
}

QWidget* MainGridDriver::target() const {
    return QApplication::focusWidget() ? QApplication::focusWidget() : g;
}

// The target is looked up anew for each key, so an editor that opens halfway receives the rest.
// Every { needs its }.
void MainGridDriver::keys(const QString& script) {
    static const QMap<QString, Qt::Key> names{
        {"Enter", Qt::Key_Return}, {"Tab", Qt::Key_Tab},       {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down},    {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},
        {"Esc", Qt::Key_Escape},   {"F2", Qt::Key_F2},         {"Del", Qt::Key_Delete},
        {"BS", Qt::Key_Backspace}, {"PgDn", Qt::Key_PageDown}, {"PgUp", Qt::Key_PageUp},
        {"Home", Qt::Key_Home},    {"End", Qt::Key_End},       {"Ins", Qt::Key_Insert}};
    for (qsizetype i = 0; i < script.size(); ++i) {
        if (script[i] != u'{') {
            QTest::keyClick(target(), script[i].toLatin1());
            continue;
        }
        const qsizetype end = script.indexOf(u'}', i);
        QString name = script.mid(i + 1, end - i - 1);
        i = end;
        Qt::KeyboardModifiers mods;
        // For {S-Tab} this strips S- and adds Shift, leaving Tab. Prefixes may be stacked, as in
        // C-S-End.
        while (name.size() > 2 && name[1] == u'-') {
            mods |= name[0] == u'S' ? Qt::ShiftModifier : Qt::ControlModifier;
            name = name.mid(2);
        }
        Qt::Key key = names.value(name);
        // Qt reports Shift+Tab as a key of its own, Backtab.
        if (key == Qt::Key_Tab && (mods & Qt::ShiftModifier))
            key = Qt::Key_Backtab;
        QTest::keyClick(target(), key, mods);
    }
}

void MainGridDriver::click(QWidget* widget, QPoint pos) {
    // The point (0,0) counts as null and therefore means the centre.
    if (pos.isNull())
        pos = widget->rect().center();
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, widget->mapTo(w, pos));
    QApplication::processEvents();
}

QString MainGridDriver::table() {
    QStringList out;
    for (const QStringList& r : fx.db.rows(QStringLiteral("SELECT uf, ncm, fcp FROM fcpuf ORDER BY uf, ncm")))
        out.append(r[0] + u':' + r[1] + u'=' + r[2]);
    return out.join(u';');
}
