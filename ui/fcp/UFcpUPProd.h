#pragma once
// The main window: the filter, the listing of products with the FCP percentage of their NCM in each
// of the 27 UFs, and the grid in which percentages are typed, checked and saved as a cell is left.
//
// Ownership: owned by the application; owns its query, data source and grid, and the adhesion
// dialog while it is open.
// Errors: every handler runs inside the application's error handler; Filtra raises to its caller.
#include "ui/frame/UPadrao1.h"

#include "platform/widgets/DbGrid.h"
#include "ui/fcp/FcpListing.h"
#include "ui/fcp/ListingPlace.h"

#include <QColor>
#include <QHash>
#include <QVector>
#include <functional>
#include <memory>

class Anchors;
class DataSource;
class FcpListingLoader;
class FcpNcmView;
class DbText;
class KeptLayout;
class Field;
class Query;
class QLabel;
class QLineEdit;
class QToolButton;

class TfrmFCP_NCM_UF : public TfrmPadrao1 {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmFCP_NCM_UF)
public:
    // Heights of the filter bar below the caption band and of the footer; the grid fills between.
    static constexpr int BarHeight = 63;
    static constexpr int FooterHeight = 71;

    // componentsLoaded runs once the window's components exist and before FormCreate (the
    // single-instance guard reacts there).
    explicit TfrmFCP_NCM_UF(QWidget* parent = nullptr,
                            const std::function<void(QWidget*)>& componentsLoaded = {});
    ~TfrmFCP_NCM_UF() override;

    QFrame* pnlBarra = nullptr;
    QLabel* lblCodProd = nullptr;
    QLineEdit* edtFiltro = nullptr;
    QToolButton* btnFiltra = nullptr;
    QToolButton* btnAlterarUF = nullptr;
    QToolButton* btnFechar = nullptr;
    DbGrid* dbgrdCFP = nullptr;
    QFrame* pnlRodape = nullptr;
    QLabel* lblProduto = nullptr;
    DbText* dbtxtcodigoproduto = nullptr;
    DbText* dbtxtdescricao = nullptr;
    QLabel* lblUsuarioEmpresa = nullptr; // who is working, on which company's table
    QLabel* lblContagem = nullptr;       // how many products are listed
    Query* myqryFCP = nullptr;
    DataSource* dsFCP = nullptr;
    Field* myqryFCPcodigoproduto = nullptr;
    Field* myqryFCPdescricao = nullptr;
    Field* myqryFCPncm = nullptr;

    QString NomeUsuario;
    bool SemDigitacao = false;

    void FormCreate();
    void FormActivate();
    void Filtra();
    void btnFiltraClick();
    void btnAlterarUFClick();
    void btnFecharClick();

    void dbgrdCFPDrawColumnCell(const DbGrid::DrawCell& cell);
    void dbgrdCFPKeyPress(QChar& key);
    void dbgrdCFPKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void dbgrdCFPColExit();
    void dbgrdCFPColEnter();

    // The drawing rule's decisions, readable by tests.
    static QColor titleColor(bool adhered) { return adhered ? QColor(0, 255, 0) : QColor(255, 0, 0); }
    static QColor titleTextColor(bool adhered) { return adhered ? QColor(0, 0, 0) : QColor(255, 255, 0); }
    static QColor cellColor(bool adhered, bool current);
    // The UF of a value field ("_BA" gives "BA"), empty for any other field.
    static QString ufOfField(const QString& fieldName);
    // Whether row `row`'s flag for this UF is exactly "S".
    bool ufAdhered(const QString& uf, int row) const;
    // Whether the current cell accepts typed characters.
    bool cellAcceptsTyping() const;
    // The product under the cursor, to be found again after a re-read.
    ListingPlace currentPlace() const;
    void restorePlace(const ListingPlace& place);
    KeptLayout* keptLayout() const { return m_keptLayout; }
    // What reads the listing without a filter.
    const FcpListingLoader& listingLoader() const { return *m_listing; }
    // The grid's view of one row per NCM.
    FcpNcmView* ncmView() const { return m_ncmView; }
    // The listing's rows by NCM as a save spreads to them: a group number for each row, from 0 to
    // *groups - 1.
    std::vector<int> ncmGroupsOfRows(int* groups) const;
    // The rows of the listing whose NCM is that of `row` (row included), as a save spreads to them.
    std::vector<int> rowsWithTheNcmOf(int row) const;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildComponents();
    void saveCell(const QString& uf, Field* field);
    void indexRowsByNcm();
    void spreadToSameNcm(const QString& ncm, Field* field, const QVariant& value);
    void leaveCellWithoutColumnChange();
    // Asks whether to leave without the value typed; true for "Sim", with nothing left pending.
    bool leaveWithoutSaving();
    void buildForGrowth();
    void listingChanged();

    QString m_filterRead; // the filter of the listing shown
    KeptLayout* m_keptLayout = nullptr;
    FcpNcmView* m_ncmView = nullptr;

    bool m_activatedOnce = false;
    bool m_loading = false;                      // the loader is opening the listing
    bool m_ncmIndexFromLoader = false;           // the rows by NCM are the loader's, not m_rowsByNcm
    std::unique_ptr<FcpListingLoader> m_listing; // the listing without a filter
    QHash<QString, QVector<int>> m_rowsByNcm;    // rows of each NCM, built as the listing opens
};
