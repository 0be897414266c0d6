/*
 * Builds the workbook in a temporary folder, and commit() closes it, reads the finished bytes back
 * and hands them to WholeFile under the chosen name. Without a commit(), the destructor frees the
 * workbook and the chosen name is left alone.
 */
#include "ui/fcp/XlsxBook.h"

#include "platform/db/DbError.h"
#include "platform/widgets/WholeFile.h"

#include <QDir>
#include <QFile>

XlsxBook::XlsxBook(const QString& fileName, const QString& innerName) : m_fileName(fileName) {
    if (!m_work.isValid())
        fail(m_work.errorString());
    m_bookPath = QFile::encodeName(m_work.filePath(innerName));
    m_tmpdir = QFile::encodeName(QDir::toNativeSeparators(m_work.path()));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_tmpdir.data();
    m_book = workbook_new_opt(m_bookPath.constData(), &options);
    if (!m_book)
        fail(QStringLiteral("a biblioteca de planilhas não abriu o arquivo"));
}

XlsxBook::~XlsxBook() {
    // An abandoned workbook is freed without being written.
    if (m_book)
        lxw_workbook_free(m_book);
}

void XlsxBook::check(lxw_error e) const {
    if (e != LXW_NO_ERROR)
        fail(QString::fromUtf8(lxw_strerror(e)));
}

void XlsxBook::commit() {
    const lxw_error closed = workbook_close(m_book);
    // workbook_close frees the workbook even when it reports an error, so the pointer is cleared
    // before check can raise; otherwise the destructor would free it again.
    m_book = nullptr;
    check(closed);
    QFile made(QFile::decodeName(m_bookPath));
    if (!made.open(QIODevice::ReadOnly))
        fail(made.errorString());
    WholeFile::write(m_fileName, made.readAll());
}

void XlsxBook::fail(const QString& why) const {
    throw DbError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(m_fileName, why));
}
