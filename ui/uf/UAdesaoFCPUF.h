#pragma once
// TfrmAdesaoFCPUF: the modal list of the UFs in which the user says which of them have adhered to
// FCP. One left click on a flag cell flips that UF's flag between "S" and "N" and writes it at once,
// with one statement for that one row; nothing is re-read.
//
// Ownership: owned by the window that opens it (its Qt parent; still a top-level window of its own).
// Owns its query, data source, grid and footer. Its query runs on Dm->MyConnection1, which must
// outlive the dialog.
// Errors: every handler runs inside the application's error handler (the grid's dispatch point, or
// guarded() in FormCreate): an error is shown and the dialog stays usable. A failed post leaves the
// row in edit state with the flipped flag; closing the dialog abandons it.
#include "ui/frame/UPadrao1.h"

#include "platform/widgets/DbGrid.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QVariant>

class DataSource;
class Field;
class QFrame;
class QPushButton;
class Query;

class TfrmAdesaoFCPUF : public TfrmPadrao1 {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmAdesaoFCPUF)
public:
    // Client size, and the one field whose column is the flag column wherever it stands.
    static constexpr int ClientWidth = 329;
    static constexpr int ClientHeight = 610;
    static const QString FlagFieldName; // "UF_Aderiu_FCP"

    // Builds the components and runs FormCreate: the dialog is created even when the query fails.
    explicit TfrmAdesaoFCPUF(QWidget* owner);
    ~TfrmAdesaoFCPUF() override;

    QFrame* pnlRodape = nullptr;
    QPushButton* btnOK = nullptr;
    DbGrid* dbgrdUF = nullptr;
    DataSource* dsUF = nullptr;
    Query* myqryUF = nullptr;
    Field* myqryUFID = nullptr;
    Field* myqryUFSigla = nullptr;
    Field* myqryUFNOMEST = nullptr;
    Field* myqryUFUF_Aderiu_FCP = nullptr;

    // Opens myqryUF: every row of UF in the order of Sigla. Raises DbError.
    void FormCreate();
    void dbgrdUFDrawColumnCell(const DbGrid::DrawCell& cell);
    void dbgrdUFColEnter();
    void dbgrdUFColExit();
    void dbgrdUFCellClick(int logicalColumn);
    // Flips the current row's flag ("N" gives "S", anything else "N") and posts it. Raises DbError.
    void AlternaAdesao();

    // The drawing rule's decisions, readable by tests: only exactly "S" counts as adhered.
    static bool flagChecked(const QVariant& flag);
    static QColor flagColor(const QVariant& flag);
    static QString flippedFlag(const QVariant& flag);
    // Where the check box goes in a flag cell: the cell less 2 pixels a side, and within that the
    // largest square, centred, as the system's own check boxes are drawn.
    static QRect checkBoxRect(const QRect& cell);
    // Whether this grid column is bound to the flag field (by the field's name, never by position).
    bool isFlagColumn(int logicalColumn) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void btnOKClick();

    // The grid's options saved while the flag column is current; meaningless at other times.
    DbGrid::Options OpcoesGrade;
};
