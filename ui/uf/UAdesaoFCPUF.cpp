#include "ui/uf/UAdesaoFCPUF.h"

#include "data/UDM.h"
#include "data/WriteOrigin.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/ServerRepeat.h"
#include "platform/widgets/ErrorHandler.h"
#include "ui/frame/Anchors.h"
#include "ui/uf/AdesaoHistoryMenu.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

const QString TfrmAdesaoFCPUF::FlagFieldName = QStringLiteral("UF_Aderiu_FCP");

namespace {

const QColor kFlagColumnColor(255, 255, 128); // #FFFF80, light yellow: shows only while the query is closed
const QColor kAdheredColor(0, 255, 0);        // #00FF00, green
const QColor kNotAdheredColor(255, 0, 0);     // #FF0000, red

// The footer: a flat panel in the system's button colour (Qt's Button role).
constexpr int kFooterHeight = 39;
const QRect kOkGeometry(232, 8, 65, 25);

// The writing statements of myqryUF, line by line. ":Old_ID" is the key read from the database, so
// an update or delete finds its row by ID alone; an insert gives only the flag and lets the server
// generate the ID and default the other columns.
const QString kSelectSql = QStringLiteral("select * from UF\norder by sigla;");
const QString kUpdateSql =
    QStringLiteral("UPDATE UF\nSET\n  UF_Aderiu_FCP = :UF_Aderiu_FCP\nWHERE\n  ID = :Old_ID");
const QString kInsertSql = QStringLiteral("INSERT INTO UF\n  (UF_Aderiu_FCP)\nVALUES\n  (:UF_Aderiu_FCP)");
const QString kDeleteSql = QStringLiteral("DELETE FROM UF\nWHERE\n  ID = :Old_ID");

} // namespace

TfrmAdesaoFCPUF::TfrmAdesaoFCPUF(QWidget* owner) : TfrmPadrao1(owner) {
    setObjectName(QStringLiteral("frmAdesaoFCPUF"));
    setWindowTitle(QStringLiteral("Adesão UF ao FCP"));
    setCaptionText(QStringLiteral("Adesão UF ao FCP"));
    setClientSize(ClientWidth, ClientHeight);

    myqryUF = new Query(Dm ? Dm->MyConnection1 : nullptr, this);
    myqryUF->setObjectName(QStringLiteral("myqryUF"));
    myqryUF->setSql(kSelectSql);
    myqryUF->setUpdateSql(kUpdateSql);
    myqryUF->setInsertSql(kInsertSql);
    myqryUF->setDeleteSql(kDeleteSql);
    // A row added here learns its generated ID at once, so that a second click on it, or its
    // deletion, while this dialog is still open, addresses that row.
    myqryUF->setKeyField(QStringLiteral("ID"));
    // Each flip, added row and deletion carries the user's name to the history's triggers.
    myqryUF->beforeWrite = [this] {
        WriteOrigin::mark(*myqryUF->connection(), WriteOrigin::adhesionDialog());
    };
    myqryUFID = myqryUF->addField(QStringLiteral("ID"), FieldType::Integer);
    myqryUFID->setObjectName(QStringLiteral("myqryUFID"));
    myqryUFSigla = myqryUF->addField(QStringLiteral("Sigla"), FieldType::String, 2);
    myqryUFSigla->setObjectName(QStringLiteral("myqryUFSigla"));
    myqryUFNOMEST = myqryUF->addField(QStringLiteral("NOMEST"), FieldType::String, 25);
    myqryUFNOMEST->setObjectName(QStringLiteral("myqryUFNOMEST"));
    myqryUFUF_Aderiu_FCP = myqryUF->addField(FlagFieldName, FieldType::String, 1);
    myqryUFUF_Aderiu_FCP->setObjectName(QStringLiteral("myqryUFUF_Aderiu_FCP"));

    dsUF = new DataSource(myqryUF, this);
    dsUF->setObjectName(QStringLiteral("dsUF"));

    const int formWidth = pnlForm->width();
    const int formHeight = pnlForm->height();

    // The footer comes first in the tab order, so "OK" holds the focus when the dialog opens.
    pnlRodape = new QFrame(pnlForm);
    pnlRodape->setObjectName(QStringLiteral("pnlRodape"));
    pnlRodape->setFrameShape(QFrame::NoFrame);
    pnlRodape->setGeometry(0, formHeight - kFooterHeight, formWidth, kFooterHeight);
    QPalette footer = pnlRodape->palette();
    footer.setColor(QPalette::Window, footer.color(QPalette::Button));
    pnlRodape->setPalette(footer);
    pnlRodape->setAutoFillBackground(true);

    btnOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, this),
                            QStringLiteral("OK"), pnlRodape);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(kOkGeometry);
    // There is no QDialog here to run a default button: keyPressEvent gives it the Enter that
    // nothing else takes, and autoDefault lets it take Enter itself while it has the focus.
    btnOK->setAutoDefault(true);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

    dbgrdUF = new DbGrid(pnlForm);
    dbgrdUF->setObjectName(QStringLiteral("dbgrdUF"));
    dbgrdUF->setGeometry(0, CaptionHeight, formWidth, formHeight - CaptionHeight - kFooterHeight);
    // The title font before the columns: a column of default width is at least as wide as its title.
    dbgrdUF->horizontalHeader()->setFont(defaultFont());
    dbgrdUF->setDataSource(dsUF);
    DbColumn sigla;
    sigla.fieldName = QStringLiteral("Sigla");
    sigla.title = QStringLiteral("UF");
    sigla.width = 43;
    sigla.readOnly = true;
    sigla.tabStop = false;
    DbColumn nome;
    nome.fieldName = QStringLiteral("NOMEST");
    nome.title = QStringLiteral("Estado");
    nome.readOnly = true;
    nome.tabStop = false;
    DbColumn flag;
    flag.fieldName = FlagFieldName;
    flag.title = QStringLiteral("Aderiu FCP ?");
    flag.color = kFlagColumnColor;
    dbgrdUF->setColumns({sigla, nome, flag});
    dbgrdUF->onDrawColumnCell = [this](const DbGrid::DrawCell& cell) { dbgrdUFDrawColumnCell(cell); };
    dbgrdUF->onColExit = [this] { dbgrdUFColExit(); };
    connect(dbgrdUF, &DbGrid::colEntered, this, [this] { guarded([this] { dbgrdUFColEnter(); }); });
    connect(dbgrdUF, &DbGrid::cellClicked, this,
            [this](int logical) { guarded([this, logical] { dbgrdUFCellClick(logical); }); });

    // The flag's history, on the grid's context menu.
    new AdesaoHistoryMenu(this);

    setTabOrder(btnOK, dbgrdUF);
    btnOK->setFocus(Qt::OtherFocusReason);

    // The dialog may grow in height: its grid shows more rows, the footer stays at the bottom.
    setResizable(Qt::Vertical);
    auto* anchors = new Anchors(pnlForm);
    anchors->anchor(dbgrdUF, Qt::LeftEdge | Qt::RightEdge | Qt::TopEdge | Qt::BottomEdge);
    anchors->anchor(pnlRodape, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    // An error here is shown and the dialog still opens, with the grid's one blank line.
    guarded([this] { FormCreate(); });
}

TfrmAdesaoFCPUF::~TfrmAdesaoFCPUF() {
    // The children die after this body: the grid's hooks must not call into a dialog that is gone.
    // A change not yet saved is lost with the dialog.
    dbgrdUF->clearHooks();
    myqryUF->close();
}

void TfrmAdesaoFCPUF::FormCreate() {
    myqryUF->open();
}

bool TfrmAdesaoFCPUF::flagChecked(const QVariant& flag) {
    return !flag.isNull() && flag.toString() == QLatin1String("S");
}

QColor TfrmAdesaoFCPUF::flagColor(const QVariant& flag) {
    return flagChecked(flag) ? kAdheredColor : kNotAdheredColor;
}

QString TfrmAdesaoFCPUF::flippedFlag(const QVariant& flag) {
    // Only an exact "N" becomes "S": empty, null, lower case or any other text is set to "N".
    const QString text = flag.isNull() ? QString() : flag.toString();
    return text == QLatin1String("N") ? QStringLiteral("S") : QStringLiteral("N");
}

QRect TfrmAdesaoFCPUF::checkBoxRect(const QRect& cell) {
    const QRect inner = cell.adjusted(2, 2, -2, -2);
    const int side = qMax(0, qMin(inner.width(), inner.height()));
    QRect box(0, 0, side, side);
    box.moveCenter(inner.center());
    return box;
}

bool TfrmAdesaoFCPUF::isFlagColumn(int logicalColumn) const {
    if (logicalColumn < 0 || logicalColumn >= dbgrdUF->columnCountLogical())
        return false;
    const Field* field = dbgrdUF->fieldOfColumn(logicalColumn);
    return field && field->fieldName() == FlagFieldName;
}

void TfrmAdesaoFCPUF::dbgrdUFDrawColumnCell(const DbGrid::DrawCell& cell) {
    // A closed query (one that failed to open) keeps the grid's own drawing: the column's colour.
    if (!isFlagColumn(cell.column) || !myqryUF->isActive())
        return;
    // The blank line of an empty table reads as null: red, unchecked.
    const QVariant flag = myqryUF->valueAt(cell.row, myqryUFUF_Aderiu_FCP->index());
    const bool checked = flagChecked(flag);
    cell.painter->fillRect(cell.rect, flagColor(flag));

    QStyleOptionButton box;
    box.initFrom(cell.grid);
    box.rect = checkBoxRect(cell.rect);
    box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    cell.grid->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, cell.painter, cell.grid);
}

void TfrmAdesaoFCPUF::dbgrdUFColEnter() {
    // In the flag column the grid gets no editor: typing, F2 and Enter open nothing, no row is added,
    // and Enter is left to the default button.
    if (!isFlagColumn(dbgrdUF->currentLogicalColumn()))
        return;
    OpcoesGrade = dbgrdUF->options();
    DbGrid::Options withoutEditing = OpcoesGrade;
    withoutEditing.editing = false;
    dbgrdUF->setOptions(withoutEditing);
}

void TfrmAdesaoFCPUF::dbgrdUFColExit() {
    if (isFlagColumn(dbgrdUF->currentLogicalColumn()))
        dbgrdUF->setOptions(OpcoesGrade);
}

void TfrmAdesaoFCPUF::dbgrdUFCellClick(int logicalColumn) {
    if (isFlagColumn(logicalColumn))
        AlternaAdesao();
}

void TfrmAdesaoFCPUF::AlternaAdesao() {
    // A row left in edit state by a failed post stays so: the click flips its pending value back.
    // An empty query starts a new row instead.
    myqryUF->edit();
    myqryUFUF_Aderiu_FCP->setValue(flippedFlag(myqryUFUF_Aderiu_FCP->value()));
    // One statement of the flag the clerk chose for this one row: when the server rolled it back
    // on a conflict, posting it again writes the same thing.
    ServerRepeat::run([this] { myqryUF->post(); });
}

void TfrmAdesaoFCPUF::btnOKClick() {
    setModalResult(ModalResultOK);
}

void TfrmAdesaoFCPUF::keyPressEvent(QKeyEvent* event) {
    // Only a key that no control took arrives here. Esc is not among the ways out: "OK" is the only one.
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier && btnOK->isVisible() &&
        btnOK->isEnabled()) {
        btnOK->click();
        event->accept();
        return;
    }
    TfrmPadrao1::keyPressEvent(event);
}

void TfrmAdesaoFCPUF::closeEvent(QCloseEvent* event) {
    // Whatever was posted is in the database; a change still pending (a failed post) is abandoned.
    if (myqryUF->isEditing())
        guarded([this] { myqryUF->cancel(); });
    TfrmPadrao1::closeEvent(event);
}
