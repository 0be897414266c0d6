#pragma once
// Drives the main window's grid as the user does: a cell to start from, keys typed one by one,
// clicks delivered through the window; and reads back what the grid and fcpuf hold.
#include "tests/fcp/WindowFixture.h"

#include <QString>

class MainGridDriver {
public:
    explicit MainGridDriver(const QString& fixture);
    virtual ~MainGridDriver() = default;

    // How the window is laid out while the keys are typed: as it opens, or maximised with the UF
    // columns scrolled as far right as the cell being started from allows (a real window manager).
    enum class Layout { Opening, MaximisedScrolledRight };

    // Creates the window (its FormCreate runs the first listing), shows it and puts the focus in
    // the grid with SemDigitacao armed.
    void start(Layout layout = Layout::Opening);

    WindowFixture fx;
    TfrmFCP_NCM_UF* w = nullptr;
    DbGrid* g = nullptr;
    Layout layout = Layout::Opening;

    int rowOf(int code) const;
    int codeAt(int row) const;
    QString currentField() const;
    // Puts the cursor on a cell as a test's starting point: the cell left is not saved on the way.
    bool go(int code, const QString& field);
    QWidget* target() const;
    // Plain text is typed key by key; {Name} is a key, with S- and C- prefixes for Shift and Ctrl.
    void keys(const QString& script);
    // A click as the window system delivers it: through the window, before Qt moves the focus.
    void click(QWidget* widget, QPoint pos = QPoint());
    // "uf:ncm=value" for every fcpuf row, sorted.
    QString table();
};
