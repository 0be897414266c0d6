#include "ui/fcp/UFcpUPProd.h"

#include "data/UDM.h"
#include "data/WriteOrigin.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/ServerRepeat.h"
#include "platform/widgets/DbText.h"
#include "platform/widgets/ErrorHandler.h"
#include "platform/widgets/MessageBoxes.h"
#include "ui/fcp/FcpBulkActions.h"
#include "ui/fcp/FcpBulkWrite.h"
#include "ui/fcp/FcpHistoryMenu.h"
#include "ui/fcp/FcpListing.h"
#include "ui/fcp/FcpListingLoader.h"
#include "ui/fcp/FcpNcmView.h"
#include "ui/fcp/FcpPictures.h"
#include "ui/fcp/FcpRules.h"
#include "ui/fcp/KeptLayout.h"
#include "ui/fcp/ProductCount.h"
#include "ui/frame/Anchors.h"
#include "ui/uf/UAdesaoFCPUF.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace {
const QString kCaptionPrefix = QStringLiteral("Atualizado 28-06-2018 / 11:00 - Nome do Usuário : ");
QToolButton* makeButton(QWidget* parent, const char* name, const QString& text, const QIcon& icon,
                        int iconSize, const QRect& geometry) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setIcon(icon);
    b->setIconSize(QSize(iconSize, iconSize));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setGeometry(geometry);
    return b;
}
} // namespace

TfrmFCP_NCM_UF::TfrmFCP_NCM_UF(QWidget* parent, const std::function<void(QWidget*)>& componentsLoaded)
    : TfrmPadrao1(parent) {
    setObjectName(QStringLiteral("frmFCP_NCM_UF"));
    buildComponents();
    buildForGrowth();
    // The user's place and widths before anything can show the window: the program shows it as
    // soon as its components exist, so that it is drawn while the first listing loads.
    m_keptLayout->restore();
    // The view the user left the window in, before the first listing is read.
    if (m_keptLayout->ncmViewKept())
        guarded([this] { m_ncmView->setOn(true); });
    if (componentsLoaded)
        componentsLoaded(this);
    guarded([this] { FormCreate(); });
    // Who and where, also when the listing could not be read.
    const QString user = QCoreApplication::arguments().value(2);
    const QString company = Dm ? Dm->tbConfiguracaoNome->asString() : QString();
    lblUsuarioEmpresa->setText(QStringLiteral("Usuário: %1    Empresa: %2")
                                   .arg(user.isEmpty() ? QStringLiteral("—") : user,
                                        company.isEmpty() ? QStringLiteral("—") : company));
}

void TfrmFCP_NCM_UF::buildForGrowth() {
    // The window opens at its own size; the user may make it bigger, never smaller. The grid takes
    // the room gained, the bar and the footer keep their heights, "Saída" stays at the bar's right end.
    setResizable(Qt::Horizontal | Qt::Vertical);
    auto* form = new Anchors(pnlForm);
    form->anchor(pnlBarra, Qt::LeftEdge | Qt::RightEdge | Qt::TopEdge);
    form->anchor(dbgrdCFP, Qt::LeftEdge | Qt::RightEdge | Qt::TopEdge | Qt::BottomEdge);
    form->anchor(pnlRodape, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    (new Anchors(pnlBarra))->anchor(btnFechar, Qt::RightEdge | Qt::TopEdge);

    // The footer's second line: who works on which company's table, and at its right end the count.
    constexpr int kCountWidth = 220;
    constexpr int kLine = 40;
    const int footerWidth = pnlRodape->width();
    lblUsuarioEmpresa = new QLabel(pnlRodape);
    lblUsuarioEmpresa->setObjectName(QStringLiteral("lblUsuarioEmpresa"));
    lblUsuarioEmpresa->setTextFormat(Qt::PlainText);
    lblUsuarioEmpresa->setGeometry(16, kLine, footerWidth - 16 - kCountWidth - 24, 16);
    lblContagem = new QLabel(pnlRodape);
    lblContagem->setObjectName(QStringLiteral("lblContagem"));
    lblContagem->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblContagem->setGeometry(footerWidth - 16 - kCountWidth, kLine, kCountWidth, 16);
    auto* footer = new Anchors(pnlRodape);
    footer->anchor(lblUsuarioEmpresa, Qt::LeftEdge | Qt::RightEdge | Qt::TopEdge);
    footer->anchor(lblContagem, Qt::RightEdge | Qt::TopEdge);

    // The product's columns stay in view while the UF columns scroll past them.
    dbgrdCFP->setFrozenColumns(3);
    connect(myqryFCP, &Query::opened, this, [this] { listingChanged(); });
    connect(myqryFCP, &Query::closed, this, [this] { listingChanged(); });
    m_keptLayout = new KeptLayout(this, dbgrdCFP, QCoreApplication::arguments().value(2));
}

void TfrmFCP_NCM_UF::listingChanged() {
    const bool open = myqryFCP->isActive();
    lblContagem->setText(open ? productCountText(myqryFCP->recordCount()) : QString());
    // No row says whether a UF has adhered: its title keeps the grid's ordinary look.
    if (!open || myqryFCP->isEmpty())
        for (int c = 0; c < dbgrdCFP->columnCountLogical(); ++c)
            if (!ufOfField(dbgrdCFP->columnAt(c).fieldName).isEmpty())
                dbgrdCFP->setTitleColors(c, QColor(), QColor());
}

TfrmFCP_NCM_UF::~TfrmFCP_NCM_UF() {
    // The children die after this body: the grid's hooks must not call into a window that is gone.
    dbgrdCFP->clearHooks();
}

void TfrmFCP_NCM_UF::buildComponents() {
    setCaptionText(QStringLiteral("FCP por NCM/UF"));
    setClientSize(1025, 431);
    const int width = pnlForm->width();
    const int top = CaptionHeight;

    pnlBarra = new QFrame(pnlForm);
    pnlBarra->setObjectName(QStringLiteral("pnlBarra"));
    pnlBarra->setGeometry(0, top, width, BarHeight);

    lblCodProd = new QLabel(QStringLiteral("Produto ou NCM"), pnlBarra);
    lblCodProd->setObjectName(QStringLiteral("lblCodProd"));
    lblCodProd->setGeometry(32, 17, 79, 13);
    lblCodProd->adjustSize(); // labels size themselves to their text, whatever the font

    edtFiltro = new QLineEdit(pnlBarra);
    edtFiltro->setObjectName(QStringLiteral("edtFiltro"));
    edtFiltro->setGeometry(120, 14, 329, 19);
    edtFiltro->setToolTip(
        QStringLiteral("Código do produto, NCM (como está cadastrado) ou o início da descrição.\n"
                       "Um NCM com \"*\" no fim lista a posição inteira: \"2203*\" ou \"22.03*\" "
                       "traz todos os NCMs que começam por 2203."));

    btnFiltra = makeButton(pnlBarra, "btnFiltra", QStringLiteral("Filtrar"), FcpPictures::filtrar(), 32,
                           {452, 3, 66, 55});
    btnAlterarUF = makeButton(pnlBarra, "btnAlterarUF", QStringLiteral("Adesão UF"), FcpPictures::adesaoUF(),
                              24, {596, 3, 66, 55});
    btnFechar = makeButton(pnlBarra, "btnFechar", QStringLiteral("Saída"), FcpPictures::saida(), 32,
                           {924, 3, 66, 55});
    // "Saída" takes no focus from a click: the cell being left is then checked by the close itself,
    // which lets the user leave without the value when the save fails.
    btnFechar->setFocusPolicy(Qt::TabFocus);
    connect(btnFiltra, &QToolButton::clicked, this, [this] { guarded([this] { btnFiltraClick(); }); });
    connect(btnAlterarUF, &QToolButton::clicked, this, [this] { guarded([this] { btnAlterarUFClick(); }); });
    connect(btnFechar, &QToolButton::clicked, this, [this] { guarded([this] { btnFecharClick(); }); });

    pnlRodape = new QFrame(pnlForm);
    pnlRodape->setObjectName(QStringLiteral("pnlRodape"));
    pnlRodape->setGeometry(0, pnlForm->height() - FooterHeight, width, FooterHeight);
    lblProduto = new QLabel(QStringLiteral("Produto"), pnlRodape);
    lblProduto->setObjectName(QStringLiteral("lblProduto"));
    lblProduto->move(16, 16);
    lblProduto->adjustSize();

    // The query and its fields, in the order they are declared.
    myqryFCP = new Query(Dm ? Dm->MyConnection1 : nullptr, this);
    myqryFCP->setObjectName(QStringLiteral("myqryFCP"));
    myqryFCPcodigoproduto = myqryFCP->addField(QStringLiteral("codigoproduto"), FieldType::Float);
    myqryFCPdescricao = myqryFCP->addField(QStringLiteral("descricao"), FieldType::String, 100);
    myqryFCPncm = myqryFCP->addField(QStringLiteral("ncm"), FieldType::String, 15);
    const QStringList& siglas = siglasUFOrder();
    auto isGeneral = [](const QString& uf) { return uf == QLatin1String("MT") || uf == QLatin1String("SC"); };
    for (const QString& uf : siglas)
        if (!isGeneral(uf))
            myqryFCP->addField(u'_' + uf, FieldType::Float)->setDisplayFormat(QStringLiteral("##0.00#"));
    for (const QString& uf : siglas)
        if (!isGeneral(uf))
            myqryFCP->addField(uf + QStringLiteral("_Aderiu_FCP"), FieldType::String, 1);
    for (const QString& uf : {QStringLiteral("MT"), QStringLiteral("SC")}) {
        myqryFCP->addField(u'_' + uf, FieldType::Float); // general format, as the deployment has it
        myqryFCP->addField(uf + QStringLiteral("_Aderiu_FCP"), FieldType::String, 1);
    }
    m_listing = std::make_unique<FcpListingLoader>(myqryFCP->connection());
    // A shown window keeps painting while the listing is read; what the user types waits.
    m_listing->waiting = [this] {
        if (isVisible())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    connect(myqryFCP, &Query::opened, this, [this] { indexRowsByNcm(); });
    connect(myqryFCP, &Query::closed, this, [this] {
        m_rowsByNcm.clear();
        m_ncmIndexFromLoader = false;
    });

    dsFCP = new DataSource(myqryFCP, this);
    dsFCP->setObjectName(QStringLiteral("dsFCP"));

    dbtxtcodigoproduto = new DbText(pnlRodape);
    dbtxtcodigoproduto->setObjectName(QStringLiteral("dbtxtcodigoproduto"));
    dbtxtcodigoproduto->move(64, 16);
    dbtxtcodigoproduto->setDataSource(dsFCP);
    dbtxtcodigoproduto->setDataField(QStringLiteral("codigoproduto"));
    dbtxtdescricao = new DbText(pnlRodape);
    dbtxtdescricao->setObjectName(QStringLiteral("dbtxtdescricao"));
    dbtxtdescricao->move(168, 16);
    dbtxtdescricao->setDataSource(dsFCP);
    dbtxtdescricao->setDataField(QStringLiteral("descricao"));

    dbgrdCFP = new DbGrid(pnlForm);
    dbgrdCFP->setObjectName(QStringLiteral("dbgrdCFP"));
    dbgrdCFP->setGeometry(0, top + BarHeight, width, pnlForm->height() - FooterHeight - top - BarHeight);
    dbgrdCFP->horizontalHeader()->setFont(defaultFont());
    dbgrdCFP->setDataSource(dsFCP);
    dbgrdCFP->setCanModifyRows(false);
    dbgrdCFP->setEscapeRestoresCell(true);
    QVector<DbColumn> columns{{QStringLiteral("codigoproduto"), QStringLiteral("Cod.Prod."), 60},
                              {QStringLiteral("descricao"), QStringLiteral("Descrição"), 232},
                              {QStringLiteral("ncm"), QStringLiteral("NCM"), 84}};
    columns[1].elide = true; // a description cut at the column's edge ends in "…", whole in its tooltip
    for (int i = 3; i < 30; ++i)
        columns.append({u'_' + SiglasUF[i], SiglasUF[i], isGeneral(SiglasUF[i]) ? -1 : 48});
    dbgrdCFP->setColumns(columns);
    dbgrdCFP->onDrawColumnCell = [this](const DbGrid::DrawCell& c) { dbgrdCFPDrawColumnCell(c); };
    dbgrdCFP->onKeyPress = [this](QChar& key) { dbgrdCFPKeyPress(key); };
    dbgrdCFP->onKeyDown = [this](int key, Qt::KeyboardModifiers m) { dbgrdCFPKeyDown(key, m); };
    dbgrdCFP->onColExit = [this] { dbgrdCFPColExit(); };
    connect(dbgrdCFP, &DbGrid::colEntered, this, [this] { guarded([this] { dbgrdCFPColEnter(); }); });
    // What the open editor shows is what leaving the cell stores: a text emptied by Delete or
    // pasted into the editor counts as typed, as a character key does.
    connect(dbgrdCFP, &DbGrid::editorTextEdited, this, [this] { SemDigitacao = false; });
    dbgrdCFP->onRowExit = [this] { leaveCellWithoutColumnChange(); };
    // Nothing pasted may change a cell that takes no typing either.
    dbgrdCFP->onCanEditCell = [this] { return cellAcceptsTyping(); };

    // Import, one percentage for a whole UF, paste, copy and export: the grid's context menu and
    // clipboard keys.
    new FcpBulkActions(this);
    FcpHistoryMenu::installWorkbookExport();
    m_ncmView = new FcpNcmView(this);

    setTabOrder(edtFiltro, btnFiltra);
    setTabOrder(btnFiltra, btnFechar);
    setTabOrder(btnFechar, btnAlterarUF);
    setTabOrder(btnAlterarUF, dbgrdCFP);
    edtFiltro->setFocus(Qt::OtherFocusReason);
}

void TfrmFCP_NCM_UF::FormCreate() {
    Filtra();
    const QStringList args = QCoreApplication::arguments();
    NomeUsuario = args.size() > 2 ? args[2] : QString();
    const QString company = Dm ? Dm->tbConfiguracaoNome->asString() : QString();
    setWindowTitle(kCaptionPrefix + NomeUsuario + QStringLiteral(" - ") + company);
}

void TfrmFCP_NCM_UF::FormActivate() {
    SemDigitacao = true;
}

bool TfrmFCP_NCM_UF::event(QEvent* e) {
    // Qt activates the window again whenever a message box or the dialog closes; only the first
    // activation after start-up counts, or every refusal would re-arm the flag.
    if (e->type() == QEvent::WindowActivate && !m_activatedOnce) {
        m_activatedOnce = true;
        guarded([this] { FormActivate(); });
    }
    return TfrmPadrao1::event(e);
}

void TfrmFCP_NCM_UF::Filtra() {
    const QString filtro = edtFiltro->text();
    const bool empty = filtro.isEmpty();
    // Read again with the same filter, the listing comes back at the product it was on; another
    // filter starts at the first row.
    const ListingPlace place = filtro == m_filterRead ? currentPlace() : ListingPlace();
    // A heading ("2203*") also lists every product of the NCMs that begin with its digits.
    const QString heading = FcpRules::ncmHeading(filtro);
    myqryFCP->close();
    myqryFCP->setSql(heading.isEmpty() ? fcpListingSql(empty) : fcpHeadingListingSql(int(heading.size())));
    myqryFCP->clearParams();
    if (!heading.isEmpty())
        myqryFCP->setParam(QStringLiteral("cabecalho"), heading);
    m_filterRead = filtro;
    if (empty) {
        // The loader indexes its rows by NCM itself, as the server compares NCMs.
        m_loading = true;
        struct Done {
            bool& loading;
            ~Done() { loading = false; }
        } done{m_loading};
        m_listing->open(*myqryFCP);
        m_ncmIndexFromLoader = m_listing->hasNcmIndex();
        if (!m_ncmIndexFromLoader) {
            m_loading = false;
            indexRowsByNcm();
        }
    } else {
        myqryFCP->setParam(QStringLiteral("codigo"), filtro);
        myqryFCP->open();
    }
    m_ncmView->listingRead();
    restorePlace(place);
}

ListingPlace TfrmFCP_NCM_UF::currentPlace() const {
    return ListingPlace::current(myqryFCP, myqryFCPcodigoproduto, myqryFCPncm);
}

void TfrmFCP_NCM_UF::restorePlace(const ListingPlace& place) {
    place.restore(myqryFCP, myqryFCPcodigoproduto, myqryFCPncm);
}

void TfrmFCP_NCM_UF::btnFiltraClick() {
    Filtra();
}

void TfrmFCP_NCM_UF::btnAlterarUFClick() {
    // A new dialog each time; released whatever happens, and the grid re-read with the new flags,
    // back at the product it was on when that product is still listed.
    const ListingPlace place = currentPlace();
    auto* dialog = new TfrmAdesaoFCPUF(this);
    guarded([dialog] { dialog->showModal(); });
    delete dialog;
    Filtra();
    restorePlace(place);
}

void TfrmFCP_NCM_UF::btnFecharClick() {
    close();
}

void TfrmFCP_NCM_UF::closeEvent(QCloseEvent* e) {
    // A typed value is checked and saved before the window goes. When that fails (a refused value,
    // a save the server refuses or cannot take), the error has been shown; the user then chooses
    // between leaving without the value and staying with it, so the program can always be ended.
    if (!guarded([this] { dbgrdCFP->leaveCell(); }) && !leaveWithoutSaving()) {
        e->ignore();
        return;
    }
    TfrmPadrao1::closeEvent(e);
    if (e->isAccepted()) {
        m_ncmView->withProductColumns([this] { m_keptLayout->keep(); });
    }
}

bool TfrmFCP_NCM_UF::leaveWithoutSaving() {
    if (!MessageBoxes::current().ask(applicationTitle(), QStringLiteral("Sair sem gravar o valor digitado?")))
        return false;
    // Nothing may try the save again on the way out.
    SemDigitacao = true;
    dbgrdCFP->closeEditor();
    if (myqryFCP->isEditing())
        myqryFCP->cancel();
    return true;
}

QColor TfrmFCP_NCM_UF::cellColor(bool adhered, bool current) {
    if (current)
        return QColor(166, 202, 240);
    return adhered ? QColor(255, 255, 128) : QColor(255, 255, 255);
}

QString TfrmFCP_NCM_UF::ufOfField(const QString& fieldName) {
    if (fieldName.size() != 3 || fieldName[0] != u'_')
        return QString();
    const QString uf = fieldName.mid(1);
    return siglasUFOrder().contains(uf) ? uf : QString();
}

bool TfrmFCP_NCM_UF::ufAdhered(const QString& uf, int row) const {
    const Field* flag = myqryFCP->findField(uf + QStringLiteral("_Aderiu_FCP"));
    if (!flag || !myqryFCP->isActive() || myqryFCP->isEmpty())
        return false;
    return myqryFCP->textAt(row, flag->index()) == QLatin1String("S") &&
           !myqryFCP->isNullAt(row, flag->index());
}

bool TfrmFCP_NCM_UF::cellAcceptsTyping() const {
    const QString uf = ufOfField(dbgrdCFP->columnAt(dbgrdCFP->currentLogicalColumn()).fieldName);
    return !uf.isEmpty() && ufAdhered(uf, qMax(0, dbgrdCFP->queryRow(dbgrdCFP->currentRow())));
}

void TfrmFCP_NCM_UF::dbgrdCFPDrawColumnCell(const DbGrid::DrawCell& cell) {
    const QString uf = ufOfField(dbgrdCFP->columnAt(cell.column).fieldName);
    if (uf.isEmpty())
        return;
    const bool adhered = ufAdhered(uf, qMax(0, dbgrdCFP->queryRow(cell.row)));
    // The blank line of an empty or closed listing says nothing of the UF: its title stays ordinary.
    if (myqryFCP->isActive() && !myqryFCP->isEmpty())
        dbgrdCFP->setTitleColors(cell.column, titleColor(adhered), titleTextColor(adhered));
    cell.defaultDraw(cellColor(adhered, cell.selected || cell.focused), QColor(0, 0, 0));
}

void TfrmFCP_NCM_UF::dbgrdCFPKeyPress(QChar& key) {
    // The characters of Enter, Tab and Shift+Tab arrive in the cell their key moved to, where
    // nobody typed: they must not make leaving it save the value it shows, which may be older
    // than what another clerk has stored since.
    if (key == u'\r' || key == u'\t') {
        key = QChar();
        return;
    }
    // Esc has just restored the cell: nothing typed is left in it, so leaving it writes nothing.
    // Otherwise a value the server keeps refusing (or one above 2,00 already stored) would be saved
    // again at every attempt to leave, and the cell could never be left.
    SemDigitacao = key == u'\x1b';
    if (!myqryFCP->isEditing())
        dsFCP->edit();
    // A point, from the main keyboard or from a US keypad, is the decimal separator the user means:
    // swallowing it would turn 0.2 into 2.
    if (key == u'.' && cellAcceptsTyping())
        key = u',';
    const bool allowed = key == u'\b' || key == u',' || (key >= u'0' && key <= u'9');
    if (!allowed || !cellAcceptsTyping())
        key = QChar();
}

void TfrmFCP_NCM_UF::dbgrdCFPKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const int ncmColumn =
        dbgrdCFP->horizontalHeader()->visualIndex(dbgrdCFP->logicalColumnOfField(QStringLiteral("ncm")));
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        dbgrdCFP->setSelectedIndex(dbgrdCFP->selectedIndex() + 1);
    else if (key == Qt::Key_Tab)
        dbgrdCFP->setSelectedIndex(ncmColumn);
    else if ((key == Qt::Key_Up || key == Qt::Key_Down) && modifiers == Qt::NoModifier)
        dbgrdCFP->setSelectedIndex(ncmColumn);
}

void TfrmFCP_NCM_UF::dbgrdCFPColExit() {
    if (SemDigitacao)
        return;
    const QString fieldName = dbgrdCFP->columnAt(dbgrdCFP->currentLogicalColumn()).fieldName;
    const QString uf = ufOfField(fieldName);
    if (uf.isEmpty() || !ufAdhered(uf, qMax(0, dbgrdCFP->queryRow(dbgrdCFP->currentRow()))))
        return;
    Field* field = myqryFCP->fieldByName(fieldName);
    const double value = field->asFloat();
    // A negative surcharge, which only a paste can bring, would go into invoices as well.
    if (!FcpRules::withinLimit(value))
        refuse(FcpRules::limitRefusal(value));
    saveCell(uf, field);
}

void TfrmFCP_NCM_UF::dbgrdCFPColEnter() {
    SemDigitacao = true;
}

void TfrmFCP_NCM_UF::leaveCellWithoutColumnChange() {
    // Row moves and the focus leaving the grid pass no column change, so the cell being left is
    // checked and saved here, under the NCM of the row being left, before the move happens.
    dbgrdCFPColExit();
    SemDigitacao = true;
}

void TfrmFCP_NCM_UF::saveCell(const QString& uf, Field* field) {
    const QString ncm = myqryFCPncm->asString();
    const QVariant value = field->value();
    Connection* connection = myqryFCP->connection();
    // An insert that updates fcp on the key, not REPLACE: REPLACE deletes and re-inserts, wiping
    // the columns other programs keep in this shared table. A cell without a value clears the
    // existing row's percentage and inserts nothing.
    // Either statement writes the value typed whatever the row holds, so one the server rolled
    // back on a conflict (another node's save of the same row) is run again as it stands.
    ServerRepeat::run([&] {
        WriteOrigin::mark(*connection, WriteOrigin::typedCell());
        if (value.isNull())
            connection->execute(fcpClearSql(), {uf, ncm});
        else
            connection->execute(fcpSaveSql(), {uf, ncm, value.toDouble()});
    });
    spreadToSameNcm(ncm, field, value);
}

void TfrmFCP_NCM_UF::indexRowsByNcm() {
    // Built as the listing opens (a few per cent of Filtra), so that every save costs the same.
    m_rowsByNcm.clear();
    if (m_loading)
        return;
    const int ncmIndex = myqryFCPncm->index();
    for (int r = 0; r < myqryFCP->recordCount(); ++r)
        m_rowsByNcm[FcpRules::ncmKey(myqryFCP->textAt(r, ncmIndex))].append(r);
}

void TfrmFCP_NCM_UF::spreadToSameNcm(const QString& ncm, Field* field, const QVariant& value) {
    // Every row of this NCM shows what is now stored, so that re-saving a cell that was left
    // untouched writes back the value just saved, not a stale one.
    const int current = myqryFCP->recNo();
    std::vector<int> rows;
    if (m_ncmIndexFromLoader) {
        rows = m_listing->rowsWithTheNcmOf(current);
    } else {
        const QVector<int> found = m_rowsByNcm.value(FcpRules::ncmKey(ncm));
        rows.assign(found.begin(), found.end());
    }
    rows.erase(std::remove(rows.begin(), rows.end(), current), rows.end());
    myqryFCP->setStoredValues(rows, field->index(), value);
}

std::vector<int> TfrmFCP_NCM_UF::ncmGroupsOfRows(int* groups) const {
    const int rows = myqryFCP->isActive() ? myqryFCP->recordCount() : 0;
    std::vector<int> groupOf(size_t(rows), -1);
    int count = 0;
    if (m_ncmIndexFromLoader) {
        for (int r = 0; r < rows; ++r) {
            if (groupOf[size_t(r)] >= 0)
                continue;
            for (int same : m_listing->rowsWithTheNcmOf(r))
                if (same >= 0 && same < rows)
                    groupOf[size_t(same)] = count;
            groupOf[size_t(r)] = count;
            ++count;
        }
    } else {
        for (auto it = m_rowsByNcm.cbegin(); it != m_rowsByNcm.cend(); ++it, ++count)
            for (int r : it.value())
                if (r >= 0 && r < rows)
                    groupOf[size_t(r)] = count;
        // A row the index does not hold (none is expected) still shows, as an NCM of its own.
        for (int r = 0; r < rows; ++r)
            if (groupOf[size_t(r)] < 0)
                groupOf[size_t(r)] = count++;
    }
    *groups = count;
    return groupOf;
}

std::vector<int> TfrmFCP_NCM_UF::rowsWithTheNcmOf(int row) const {
    if (!myqryFCP->isActive() || row < 0 || row >= myqryFCP->recordCount())
        return {};
    if (m_ncmIndexFromLoader)
        return m_listing->rowsWithTheNcmOf(row);
    const QVector<int> found =
        m_rowsByNcm.value(FcpRules::ncmKey(myqryFCP->textAt(row, myqryFCPncm->index())));
    return std::vector<int>(found.begin(), found.end());
}
