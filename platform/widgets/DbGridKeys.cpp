// The grid's keys: the window's key-down hook, the grid's own navigation, then the character the
// key types, delivered in the cell the key moved to.
#include "platform/widgets/DbGrid.h"

#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/widgets/ErrorHandler.h"
#include "platform/widgets/MessageBoxes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
bool isControlCharacter(QChar c) {
    return c.category() == QChar::Other_Control;
}

// The character a key types, decided from the key: Enter, Tab, Esc and Backspace type theirs, keys
// with printable text type that text, and every other key types nothing.
QChar characterOf(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(u'\r');
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Ctrl+Tab types nothing; Tab and Shift+Tab type their character.
        return e->modifiers() & Qt::ControlModifier ? QChar() : QChar(u'\t');
    case Qt::Key_Escape:
        return QChar(u'\x1b');
    case Qt::Key_Backspace:
        return QChar(u'\b');
    // Under X11 Delete carries the text "\x7f": it is an editing key, never a typed character.
    case Qt::Key_Delete:
        return QChar();
    default:
        break;
    }
    const QString text = e->text();
    // Ctrl+letters carry control characters as their text: no typing either. The editor still
    // gets them (Ctrl+V pastes, as Shift+Insert does).
    if (text.size() == 1 && !(e->modifiers() & Qt::AltModifier) && !isControlCharacter(text[0]))
        return text[0];
    return QChar();
}
} // namespace

// Returns true when the key was used up; false lets the editor (or the parent) have it.
bool DbGrid::handleKey(QKeyEvent* event, bool fromEditor) {
    int key = event->key();
    Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        mods |= Qt::ShiftModifier;
    }
    if (event->modifiers() & Qt::KeypadModifier && key == Qt::Key_Enter)
        key = Qt::Key_Return;

    // Key down: the window's hook first, then the grid's own handling; a refusal ends both.
    bool claimed = false;
    bool refused = !guarded([&] {
        if (onKeyDown)
            onKeyDown(key, mods);
    });
    if (!refused)
        refused = !guarded([&] { navigate(key, mods, claimed); });

    // The character follows, in the cell the key moved to: Enter's character after Enter moved
    // the cursor is the next cell's, as the window's handlers expect.
    const QChar ch = characterOf(event);
    if (ch.isNull())
        return claimed || refused;
    QChar filtered = ch;
    if (!guarded([&] {
            if (onKeyPress)
                onKeyPress(filtered);
        }))
        return true;
    if (filtered.isNull())
        return true;
    if (filtered == u'\r') {
        if (claimed || refused)
            return true;
        if (!m_options.editing)
            return false; // not the grid's: the window's default button may take it
        guarded([&] {
            if (m_editor) {
                storeEditorText();
                closeEditor();
            } else {
                openEditor();
            }
        });
        return true;
    }
    if (filtered == u'\t' || filtered == u'\x1b' || claimed)
        return true;
    if (!m_options.editing || m_columns.isEmpty())
        return true;
    if (filtered.unicode() < 0x20 && filtered != u'\b' && !m_editor)
        return true;
    // A character typed on a closed cell opens its editor with the text selected, so that the
    // character replaces it, as typing over a cell does.
    if (!m_editor) {
        openEditor(true);
        if (!m_editor || m_editor->isReadOnly())
            return true;
        if (filtered == u'\b') {
            m_editor->del(); // the selection, i.e. the whole text
        } else {
            m_editor->insert(QString(filtered));
        }
        m_editor->setModified(true);
        emit m_editor->textEdited(m_editor->text());
        return true;
    }
    if (m_editor->isReadOnly())
        return true;
    if (fromEditor && filtered == ch)
        return false; // the editor types it itself
    // The editor types the character the hook left: a key sent to the grid itself while the editor
    // is open, or an editor's key whose character the hook changed.
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), QString(filtered));
    m_forwarding = true;
    QApplication::sendEvent(m_editor, &copy);
    m_forwarding = false;
    return true;
}

void DbGrid::navigate(int key, Qt::KeyboardModifiers mods, bool& claimed) {
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool editorOpen = m_editor != nullptr;
    const int lastCol = int(m_columns.size()) - 1;
    const int lastRow = rowCountShown() - 1;
    const int vis = selectedIndex();
    Query* q = query();
    claimed = true;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (editorOpen) {
            claimed = false;
            return;
        }
        if (ctrl)
            moveTo(m_row, key == Qt::Key_Left ? 0 : lastCol);
        else
            moveTo(m_row, key == Qt::Key_Left ? vis - 1 : vis + 1);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (editorOpen) {
            claimed = false;
            return;
        }
        if (ctrl)
            moveTo(key == Qt::Key_Home ? 0 : lastRow, vis);
        else
            moveTo(m_row, key == Qt::Key_Home ? 0 : lastCol);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (ctrl) {
            // Ctrl+Up and Ctrl+Down go to the first and last row on screen, as Ctrl+PgUp/PgDn do.
            moveTo(visibleEdgeRow(key == Qt::Key_Up), vis);
            return;
        }
        if (key == Qt::Key_Down && m_row == lastRow) {
            const bool untouchedNew = q && q->state() == Query::State::Insert && !q->isModified();
            if (m_options.editing && m_canModifyRows && q && q->isActive() && !untouchedNew)
                addRow(true);
            return;
        }
        moveTo(key == Qt::Key_Up ? m_row - 1 : m_row + 1, vis);
        return;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (ctrl) {
            moveTo(visibleEdgeRow(key == Qt::Key_PageUp), vis);
        } else {
            moveTo(m_row + (key == Qt::Key_PageUp ? -visibleRows() : visibleRows()), vis);
        }
        return;
    case Qt::Key_Tab: {
        if (!m_options.tabs || ctrl)
            return;
        const int step = shift ? -1 : 1;
        const int next = nextTabStop(vis, step);
        if (next >= 0) {
            moveTo(m_row, next);
            return;
        }
        const int row = m_row + step;
        if (row < 0 || row > lastRow)
            return;
        const int wrapped = nextTabStop(shift ? int(m_columns.size()) : -1, step);
        if (wrapped >= 0)
            moveTo(row, wrapped);
        return;
    }
    case Qt::Key_F2:
        if (!m_options.editing)
            return;
        if (editorOpen) {
            m_editor->deselect();
            m_editor->end(false);
        } else {
            openEditor(true);
        }
        return;
    case Qt::Key_Escape:
        cancelEdit();
        return;
    case Qt::Key_Insert:
        if (editorOpen || ctrl || shift) {
            claimed = editorOpen ? false : true;
            return;
        }
        if (m_options.editing && m_canModifyRows)
            addRow(false);
        return;
    case Qt::Key_Delete:
        if (ctrl) {
            if (!m_canModifyRows || !q || !q->isActive() || q->isEmpty() || showsGroups())
                return;
            if (m_options.confirmDelete &&
                !MessageBoxes::current().confirm(QStringLiteral("Confirm"), QStringLiteral("Delete record?")))
                return;
            closeEditor();
            q->remove();
            m_row = qMax(0, q->recNo());
            syncCurrent();
            return;
        }
        claimed = false; // the editor deletes; a closed editor does nothing
        return;
    default:
        claimed = false;
        return;
    }
}

void DbGrid::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event, false))
        event->accept();
    else
        event->ignore();
}
