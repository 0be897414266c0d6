#pragma once
// One workbook being written with libxlsxwriter: made in a private folder and copied whole to the
// chosen name by commit(), so that a failure or an abandoned export leaves nothing half-written
// there. Rows are written out as they are done (constant memory).
//
// Errors: every failure raises DbError with "Não foi possível gravar o arquivo NAME: why".
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <xlsxwriter.h>

class XlsxBook {
public:
    // innerName: the file's name inside the private folder (libxlsxwriter writes to a path).
    XlsxBook(const QString& fileName, const QString& innerName);
    ~XlsxBook();
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    lxw_workbook* book() const { return m_book; }
    // Raises DbError for anything but LXW_NO_ERROR.
    void check(lxw_error e) const;
    // Closes the workbook and puts it in place under the chosen name.
    void commit();

private:
    [[noreturn]] void fail(const QString& why) const;

    QString m_fileName;
    QTemporaryDir m_work;
    QByteArray m_bookPath;
    QByteArray m_tmpdir;
    lxw_workbook* m_book = nullptr;
};
