#pragma once
// What every test of the adhesion dialog stands on: a database of its own with a log of every write
// to UF (kept by triggers, so that each statement the dialog sends is counted, also one that writes
// the value already there), the data module connected to it, and a recorder for message boxes.
#include "tests/support/RecordingMessageBoxes.h"
#include "tests/support/TestDatabase.h"

#include <QList>
#include <QPoint>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TfrmAdesaoFCPUF;

class UfFixture {
public:
    // The UF rows, in the order of Sigla, and the flag each holds ("NULL" for null).
    static const QStringList Siglas;
    static const QStringList Flags;

    // withRows: the rows above; else an empty table UF. fault: SQL run before the data module
    // connects (to break the table), or empty.
    explicit UfFixture(bool withRows = true, const QString& fault = QString());
    ~UfFixture();

    TestDatabase db;
    RecordingMessageBoxes boxes;

    // The writes made to UF so far, oldest first: "U <id> <flag>", "I <id> <flag>", "D <id>".
    QStringList writes();
    QString flagInDatabase(const QString& sigla);
    QString idOf(const QString& sigla);

private:
    QTemporaryDir m_dir;
};

// Mouse and key helpers on the dialog's grid.
QPoint cellCentre(TfrmAdesaoFCPUF* dialog, int row, int logicalColumn);
// A left click (press and release) on a data cell, as the user makes it.
void clickCell(TfrmAdesaoFCPUF* dialog, int row, int logicalColumn, Qt::MouseButton button = Qt::LeftButton);
// The flag column's logical index, found by its field.
int flagColumn(TfrmAdesaoFCPUF* dialog);
