/*
 * Compares the window at closing with what it was at opening and stores only the differences.
 * restore() applies the stored widths and then records the resulting ones, the event filter
 * records the place at the first show, and keep() measures both again. Without an earlier
 * restore() the recorded widths are empty, so untouched columns would count as resized.
 */
#include "ui/fcp/KeptLayout.h"

#include "platform/widgets/DbGrid.h"
#include "ui/frame/UPadrao1.h"

#include <QEvent>
#include <QHeaderView>

KeptLayout::KeptLayout(TfrmPadrao1* window, DbGrid* grid, const QString& userName)
    : QObject(window), m_window(window), m_grid(grid), m_settings(userName) {
    window->installEventFilter(this);
}

QHash<QString, int> KeptLayout::columnWidths() const {
    QHash<QString, int> widths;
    for (int c = 0; c < m_grid->columnCountLogical(); ++c)
        widths.insert(m_grid->columnAt(c).fieldName, m_grid->columnWidthKept(c));
    return widths;
}

UserSettings::Place KeptLayout::placeNow() const {
    // The geometry of a maximized window is the size it fills, so the normal one is taken instead,
    // to have a size to return to.
    return {m_window->isMaximized() ? m_window->normalGeometry() : m_window->geometry(),
            m_window->isMaximized()};
}

void KeptLayout::restore() {
    const QString name = m_window->objectName();
    QStringList fields;
    for (int c = 0; c < m_grid->columnCountLogical(); ++c)
        fields.append(m_grid->columnAt(c).fieldName);
    const QHash<QString, int> stored = m_settings.columnWidths(name, fields);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        m_grid->horizontalHeader()->resizeSection(m_grid->logicalColumnOfField(it.key()), it.value());
    // Taken after the stored widths are applied: a column restored to 90 and still 90 at closing
    // is no change, and keep() does not write it.
    m_openedWidths = columnWidths();
    m_ncmViewOpened = m_ncmViewNow =
        m_settings.choice(name, QStringLiteral("um_ncm_por_linha")).value_or(false);
    if (const auto place = m_settings.windowPlace(name, m_window->minimumSize()))
        m_window->setInitialPlace(place->geometry, place->maximized);
}

bool KeptLayout::eventFilter(QObject* watched, QEvent* event) {
    // Where the window opened, centred or restored, is known once it shows.
    if (watched == m_window && event->type() == QEvent::Show && !m_openedPlace)
        m_openedPlace = placeNow();
    return QObject::eventFilter(watched, event);
}

void KeptLayout::keep() {
    const QString name = m_window->objectName();
    // Only the columns the user resized: the others keep following the window's own widths.
    QHash<QString, int> changed;
    const QHash<QString, int> widths = columnWidths();
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        if (m_openedWidths.value(it.key(), -1) != it.value())
            changed.insert(it.key(), it.value());
    if (!changed.isEmpty())
        m_settings.setColumnWidths(name, changed);
    if (m_ncmViewNow != m_ncmViewOpened)
        m_settings.setChoice(name, QStringLiteral("um_ncm_por_linha"), m_ncmViewNow);
    // A window that was never shown has no opening place to compare with, so no place is written.
    if (m_openedPlace) {
        const UserSettings::Place now = placeNow();
        if (now != *m_openedPlace)
            m_settings.setWindowPlace(name, now);
    }
}
