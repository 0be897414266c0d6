#pragma once
// A test database with the data module on it, and the main window over both.
#include "data/UDM.h"
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/TestDatabase.h"
#include "ui/fcp/UFcpUPProd.h"

#include <QTemporaryDir>
#include <memory>

// The 27 UFs, all adhered except those listed with another flag ("" and "NULL" included).
QString ufRows(const QMap<QString, QString>& otherFlags = {});

class WindowFixture {
public:
    // fixture: SQL run after the schema; the window is not created until window() is called.
    explicit WindowFixture(const QString& fixture = QString(), const QString& tag = QString());
    ~WindowFixture();

    TestDatabase db;
    RecordingMessageBoxes boxes;
    TfrmFCP_NCM_UF* window(); // created (and FormCreate run) on first use
    void recreateDm();
    // Where the window's user settings go while this fixture lives.
    QString settingsDir() const { return m_dir.path() + QStringLiteral("/settings"); }

    // Cell helpers on the main grid.
    int column(const QString& fieldName) const; // logical column of a field
    QString cellText(int row, const QString& fieldName) const;
    QString stored(const QString& uf, const QString& ncm); // fcpuf.fcp as text, "" when no row
    int fcpufRows();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TfrmFCP_NCM_UF> m_window;
};
