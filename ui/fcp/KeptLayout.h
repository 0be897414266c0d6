#pragma once
// The main window as the user left it: its place and its grid's column widths, read from the user's
// settings before the window is first shown and written back when it closes. Only what the user
// changed since the window opened is written: a user who changes nothing leaves nothing behind, and
// the window keeps opening at its own size, centred.
//
// Ownership: lives in the window; holds the window and the grid, which it does not own.
#include "ui/frame/UserSettings.h"

#include <QObject>
#include <optional>

class DbGrid;
class TfrmPadrao1;

class KeptLayout : public QObject {
    Q_OBJECT
public:
    KeptLayout(TfrmPadrao1* window, DbGrid* grid, const QString& userName);

    // Applies what is stored and sane; before the first show.
    void restore();
    // Writes what changed; when the window closes.
    void keep();

    QHash<QString, int> columnWidths() const;

    // Whether the grid showed one row per NCM when the user last closed the window (read by
    // restore()), and whether it does now (written by keep() when it changed).
    bool ncmViewKept() const { return m_ncmViewOpened; }
    void setNcmView(bool on) { m_ncmViewNow = on; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UserSettings::Place placeNow() const;

    TfrmPadrao1* m_window;
    DbGrid* m_grid;
    UserSettings m_settings;
    QHash<QString, int> m_openedWidths;
    std::optional<UserSettings::Place> m_openedPlace; // taken at the first show
    bool m_ncmViewOpened = false;
    bool m_ncmViewNow = false;
};
