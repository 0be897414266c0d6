// The open cell editor and the shortcut look-up: for every key, the editor inside the grid answers
// a ShortcutOverride as a line edit of its own would (the keys the grid moves with are skipped
// there without a look-up, and must stay none of the editor's own shortcuts), so that the window's
// shortcuts keep the keys they had and the editor keeps its copy, paste, undo and cursor keys. The
// query's rows are made in memory: no server is involved.
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/widgets/DbGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

class TestGridEditorKeys : public QObject {
    Q_OBJECT
private slots:
    void shortcutOverrideAsALineEdit_data();
    void shortcutOverrideAsALineEdit();
};

namespace {
// Whether the widget claims the key for itself when Qt asks before looking for a shortcut.
bool claims(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent event(QEvent::ShortcutOverride, key, modifiers, text);
    event.ignore();
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}
} // namespace

void TestGridEditorKeys::shortcutOverrideAsALineEdit_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ownByEditor"); // the editor claims it (as a line edit does here)
    const auto none = Qt::KeyboardModifiers(Qt::NoModifier);
    const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << "\r" << false;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << "\r"
                                  << false;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << "\t" << false;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << none << "\x1b" << false;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << "" << false;
    QTest::newRow("Down") << int(Qt::Key_Down) << none << "" << false;
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << Qt::KeyboardModifiers(Qt::ShiftModifier) << ""
                               << false;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << ctrl << "\r" << false;
    QTest::newRow("Home") << int(Qt::Key_Home) << none << "" << true;
    QTest::newRow("Left") << int(Qt::Key_Left) << none << "" << true;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << "\b" << true;
    QTest::newRow("digit") << int(Qt::Key_1) << none << "1" << true;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << "\x03" << true;
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << "\x16" << true;
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << "\x1a" << true;
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << "\x01" << true;
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << ctrl << "" << true;
    QTest::newRow("Ctrl+N (a window's shortcut)") << int(Qt::Key_N) << ctrl << "\x0e" << false;
}

void TestGridEditorKeys::shortcutOverrideAsALineEdit() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, ownByEditor);

    Query q(nullptr);
    Field* value = q.addField(QStringLiteral("valor"), FieldType::Float);
    q.load([&](RecordWriter& w) {
        for (int r = 0; r < 3; ++r) {
            w.appendRow();
            w.setFloat(r, value->index(), r + 0.5);
        }
    });
    DataSource source(&q);
    DbGrid grid;
    grid.setDataSource(&source);
    grid.setColumns({{QStringLiteral("valor"), QStringLiteral("Valor")}});
    grid.resize(200, 120);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(grid.requestMove(1, 0));
    grid.openEditor(false);
    QLineEdit* editor = grid.editor();
    QVERIFY(editor);

    QLineEdit alone;
    alone.setText(editor->text());
    alone.end(false);

    const bool asLineEdit = claims(&alone, key, modifiers, text);
    QCOMPARE(asLineEdit, ownByEditor); // the table's own expectation, so that it keeps meaning
    QCOMPARE(claims(editor, key, modifiers, text), asLineEdit);
    // Asking changed nothing of the cell.
    QVERIFY(grid.isEditorOpen());
    QCOMPARE(grid.currentRow(), 1);
    QCOMPARE(editor->text(), alone.text());
}

QTEST_MAIN(TestGridEditorKeys)
#include "tst_grid_editor_keys.moc"
