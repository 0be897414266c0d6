#pragma once
// A list of the history's changes, newest first (quando, usuário, de, para, origem, and the
// account), with "Exportar…" to a CSV file (or a workbook, where the build has a writer) and, for a
// whole UF, a period to filter by. The dialog reads through the loader it is handed and writes
// nothing to the database.
//
// Ownership: a modal dialog on its caller's stack. Errors: reload() raises DbError (the loader's);
// the buttons' handlers run inside the application's error handler.
#include "ui/history/FcpHistoryTable.h"

#include <QDate>
#include <QDialog>
#include <functional>

class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class QAbstractTableModel;

class FcpHistoryDialog : public QDialog {
    Q_OBJECT
public:
    // The entries between two days (both null when the list has no period).
    using Loader = std::function<QList<FcpHistoryEntry>(const QDate& from, const QDate& to)>;
    struct Options {
        QString title;
        QString exportName; // the suggested file name, without its suffix
        bool withNcm = false;
        bool withUf = false;
        bool withPeriod = false;
    };

    FcpHistoryDialog(const Options& options, Loader loader, QWidget* parent = nullptr);

    QLabel* lblContagem = nullptr;
    QDateEdit* dtDesde = nullptr; // only with a period
    QDateEdit* dtAte = nullptr;
    QPushButton* btnFiltrar = nullptr;
    QPushButton* btnExportar = nullptr;
    QPushButton* btnFechar = nullptr;
    QTableView* tblHistorico = nullptr;

    const FcpHistoryTable& table() const { return m_table; }
    // Reads the list again (with the period shown).
    void reload();
    // Asks where, then writes the list there.
    void exportList();

    // The period a whole UF's list opens with: the last 30 days up to today.
    static constexpr int DefaultDays = 30;

private:
    Options m_options;
    Loader m_loader;
    FcpHistoryTable m_table;
    QAbstractTableModel* m_model = nullptr;
};
