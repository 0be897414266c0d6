#pragma once
// The main grid's second view of the same listing: one row for each distinct NCM, with the number
// of its products ("Produtos") and the description of its product of the smallest code, then the
// 27 UF columns as in the product view. FCP is kept per NCM, so a state's table is entered here
// without passing the same NCM once per product.
//
// Nothing is read again and nothing is copied: the grid shows, for each NCM, the listing row of
// its product of the smallest code (DbGridRows), and every other row of that NCM holds the same
// percentages, since a save spreads to all of them. Typing, the check, the save, paste, copy,
// "Aplicar", import and export are therefore the product view's own, on that row; what is saved
// in one view shows in the other at once. NCMs are grouped as the save spreads: by the server's
// comparison where the listing loader knows it, by FcpRules::ncmKey otherwise.
//
// Switched by the grid's context menu and its shortcut; the choice is kept for the user with the
// window's other settings (KeptLayout). A switch keeps the current row's NCM and the column.
//
// Ownership: a child of the main window. Errors: setOn raises when the cell being left cannot be
// saved (the error is the save's); then the view stays as it was.
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class DbGridRows;
class Query;
class QAction;
class QLabel;
class TfrmFCP_NCM_UF;
struct DbColumn;

class FcpNcmView : public QObject {
    Q_OBJECT
public:
    explicit FcpNcmView(TfrmFCP_NCM_UF* window);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    // "Um NCM por linha" or "Um produto por linha", whichever switches, with its shortcut.
    QAction* action() const { return m_action; }

    // Runs f while the grid has the product view's columns (the view itself stays): the widths
    // kept for the user are those of that view's columns.
    void withProductColumns(const std::function<void()>& f);
    // The listing was read again: in the NCM view its rows are grouped anew.
    void listingRead();
    // The products of the NCM of a grid row of the NCM view (0 beyond them).
    int productsAt(int gridRow) const;

    // The listing's rows grouped: groupOf[r] is the group of row r, 0 to groups - 1. The grid's
    // rows come in the order of their NCM's text, each shown by its product of the smallest code
    // (a null code last).
    struct Groups {
        std::shared_ptr<const DbGridRows> rows;
        std::shared_ptr<const std::vector<int>> products; // for each grid row
    };
    // groupOf becomes the grid row of each listing row, without a second copy of it.
    static Groups group(const Query& listing, int codeField, int ncmField, std::vector<int> groupOf,
                        int groups);

private:
    void regroup();
    void keepWidths();
    void applyWidths();
    QList<DbColumn> ncmColumns() const;
    void showFooter();

    TfrmFCP_NCM_UF* m_w;
    bool m_on = false;
    QAction* m_action;
    QLabel* m_lblProdutos; // the footer's count of the NCM's products
    QList<DbColumn> m_productColumns;
    QHash<QString, int> m_widths; // by field, across both views
    std::shared_ptr<const std::vector<int>> m_products;
    int m_productRow = -1; // the product view's row when the NCM view was entered
};
