/*
 * Builds the surroundings for a window test: a private database, an ini file that points to it,
 * the global data module Dm and, on request, the main window. The window is created only by the
 * first call of window(), which must precede column and cellText. The stored values are read from
 * the database, not through the window.
 */
#include "tests/fcp/WindowFixture.h"

#include "platform/db/Connection.h"
#include "platform/widgets/WaitCursor.h"

#include <QHeaderView>
#include <QSettings>

QString ufRows(const QMap<QString, QString>& otherFlags) {
    static const char* const codes[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO",
                                        "MA", "MG", "MS", "MT", "PA", "PB", "PE", "PI", "PR",
                                        "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
    QStringList values;
    for (const char* c : codes) {
        const QString code = QLatin1String(c);
        const QString flag = otherFlags.value(code, QStringLiteral("S"));
        if (flag == QLatin1String("MISSING"))
            continue;
        // NULL goes in without quotes, as in ('AC', 'Estado AC', NULL); other flags are quoted.
        values.append(QStringLiteral("('%1', 'Estado %1', %2)")
                          .arg(code, flag == QLatin1String("NULL") ? flag : u'\'' + flag + u'\''));
    }
    return QStringLiteral("INSERT INTO UF (Sigla, NOMEST, UF_Aderiu_FCP) VALUES ") + values.join(u',') + u';';
}

WindowFixture::WindowFixture(const QString& fixture, const QString& tag) : db(tag) {
    WaitCursor::install(); // as the program does
    // What the window keeps for its user goes to a folder of this fixture, never to the real one.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir());
    // The fixture's rows must exist before the data module opens its table.
    if (!fixture.isEmpty())
        db.exec(fixture);
    recreateDm();
}

WindowFixture::~WindowFixture() {
    // The window goes before the data module, in reverse order of their creation.
    m_window.reset();
    delete Dm;
    Dm = nullptr;
}

void WindowFixture::recreateDm() {
    delete Dm;
    Dm = new TDm(nullptr, db.writeAdminIni(m_dir.path()));
    Dm->DataModuleCreate();
}

TfrmFCP_NCM_UF* WindowFixture::window() {
    if (!m_window)
        m_window = std::make_unique<TfrmFCP_NCM_UF>();
    return m_window.get();
}

int WindowFixture::column(const QString& fieldName) const {
    return m_window->dbgrdCFP->logicalColumnOfField(fieldName);
}

QString WindowFixture::cellText(int row, const QString& fieldName) const {
    const QAbstractItemModel* model = m_window->dbgrdCFP->model();
    return model->index(row, column(fieldName)).data().toString();
}

QString WindowFixture::stored(const QString& uf, const QString& ncm) {
    const auto r = db.rows(QStringLiteral("SELECT fcp FROM fcpuf WHERE uf = ? AND ncm = ?"), {uf, ncm});
    // A missing row gives a null string.
    return r.isEmpty() ? QString() : r.first().first();
}

int WindowFixture::fcpufRows() {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM fcpuf")).toInt();
}
