#include "ui/frame/UserSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <memory>

namespace {

const QString kOrganization = QStringLiteral("Quorvane");
const QString kApplication = QStringLiteral("Quorvane");
// These strings are the stored key names, so changing one makes values already saved unfindable.
const QString kVersionKey = QStringLiteral("versao");
const QString kColumns = QStringLiteral("colunas");

// How much of a window's top band must be on a screen for the user to take hold of it.
constexpr int kReachableWidth = 100;
constexpr int kReachableHeight = 30;
constexpr int kBandHeight = 54; // the outline, the navy band and the caption

// The caller owns the result.
QSettings* openStore() {
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganization, kApplication);
}

// An integer within bounds, written as a number or as the text of one; anything else is no value.
std::optional<int> readInt(const QSettings& settings, const QString& key, int least, int most) {
    const QVariant v = settings.value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    int n = 0;
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::LongLong ||
        v.typeId() == QMetaType::ULongLong) {
        // The range is tested on the 64-bit value, because narrowing first could turn a bad number
        // into a good one: 4294967297 would become 1.
        const qlonglong wide = v.toLongLong(&ok);
        ok = ok && wide >= least && wide <= most;
        n = int(wide);
    } else if (v.typeId() == QMetaType::QString) {
        n = v.toString().toInt(&ok, 10);
    }
    if (!ok || n < least || n > most)
        return std::nullopt;
    return n;
}

std::optional<bool> readBool(const QSettings& settings, const QString& key) {
    const QVariant v = settings.value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Text is accepted because an INI-style store gives a saved bool back as "true" or "false".
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

// Screens are tested one at a time, so slivers on two screens do not add up. With a screen
// starting at 0,0, an 800 wide window at x = -700 still shows 100 pixels and passes, while -701
// fails; a y of -24 leaves 30 of the 54 band rows and passes.
bool reachable(const QRect& geometry) {
    const QRect band(geometry.left(), geometry.top(), geometry.width(), kBandHeight);
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect on = band & screen->availableGeometry();
        if (on.width() >= qMin(kReachableWidth, band.width()) && on.height() >= kReachableHeight)
            return true;
    }
    return false;
}

} // namespace

namespace {
// The user's name as the group's name: only what the store reads as a separator of groups (a slash,
// a backslash) is escaped, and the escape's own sign, so that no two names share a group. The
// store writes the rest as it writes any text (its file escapes a blank as %20 by itself).
QString groupOf(const QString& userName) {
    QString escaped;
    escaped.reserve(userName.size());
    for (const QChar c : userName) {
        if (c == u'%')
            escaped += QStringLiteral("%25");
        else if (c == u'/')
            escaped += QStringLiteral("%2F");
        else if (c == u'\\')
            escaped += QStringLiteral("%5C");
        else
            escaped += c;
    }
    return QStringLiteral("usuario_") + escaped;
}

// The group earlier versions wrote: the name percent-encoded whole, which the Linux file escaped a
// second time ("usuario_Maria%2520Souza"). Read while no group of the new name exists, and moved to
// the new name at the first write.
QString legacyGroupOf(const QString& userName) {
    return QStringLiteral("usuario_") + QString::fromLatin1(userName.toUtf8().toPercentEncoding());
}

bool hasOurVersion(QSettings& settings, const QString& group) {
    settings.beginGroup(group);
    const bool ours =
        readInt(settings, kVersionKey, UserSettings::FormatVersion, UserSettings::FormatVersion).has_value();
    settings.endGroup();
    return ours;
}
} // namespace

UserSettings::UserSettings(const QString& userName)
    : m_group(groupOf(userName)), m_legacyGroup(legacyGroupOf(userName)) {}

bool UserSettings::readable(QSettings& settings) const {
    if (settings.status() != QSettings::NoError)
        return false;
    if (m_legacyGroup != m_group && !hasOurVersion(settings, m_group) &&
        hasOurVersion(settings, m_legacyGroup)) {
        settings.beginGroup(m_legacyGroup);
        return true;
    }
    settings.beginGroup(m_group);
    return readInt(settings, kVersionKey, FormatVersion, FormatVersion).has_value();
}

void UserSettings::enterForWriting(QSettings& settings) const {
    // A group left by an earlier version under the old name moves to the new one whole, so that
    // writing the widths keeps the place kept before, and one group a user remains.
    if (m_legacyGroup != m_group && !hasOurVersion(settings, m_group) &&
        hasOurVersion(settings, m_legacyGroup)) {
        settings.beginGroup(m_legacyGroup);
        QList<std::pair<QString, QVariant>> kept;
        for (const QString& key : settings.allKeys())
            kept.append({key, settings.value(key)});
        settings.endGroup();
        settings.remove(m_legacyGroup);
        settings.beginGroup(m_group);
        settings.remove(QString());
        for (const auto& [key, value] : kept)
            settings.setValue(key, value);
        settings.endGroup();
    }
    settings.beginGroup(m_group);
    markVersion(settings);
}

// Must be called inside the user's group and before entering a window's: remove() with an empty
// key clears the current group, here the saved settings of all this user's windows.
void UserSettings::markVersion(QSettings& settings) const {
    // A group of another version, or a damaged one, is written over from scratch rather than mixed.
    if (!readInt(settings, kVersionKey, FormatVersion, FormatVersion))
        settings.remove(QString());
    settings.setValue(kVersionKey, FormatVersion);
}

std::optional<UserSettings::Place> UserSettings::windowPlace(const QString& window,
                                                             const QSize& least) const {
    std::unique_ptr<QSettings> settings(openStore());
    if (!readable(*settings))
        return std::nullopt;
    settings->beginGroup(window);
    // Negative positions are valid, since a screen may lie left of or above the primary one.
    const auto x = readInt(*settings, QStringLiteral("x"), -MaxWindowSide, MaxWindowSide);
    const auto y = readInt(*settings, QStringLiteral("y"), -MaxWindowSide, MaxWindowSide);
    const auto w = readInt(*settings, QStringLiteral("largura"), least.width(), MaxWindowSide);
    const auto h = readInt(*settings, QStringLiteral("altura"), least.height(), MaxWindowSide);
    const auto maximized = readBool(*settings, QStringLiteral("maximizada"));
    // One bad value discards the whole place, as a mix of stored and default values could fit no
    // screen.
    if (!x || !y || !w || !h || !maximized)
        return std::nullopt;
    const QRect geometry(*x, *y, *w, *h);
    if (!reachable(geometry))
        return std::nullopt;
    return Place{geometry, *maximized};
}

void UserSettings::setWindowPlace(const QString& window, const Place& place) {
    std::unique_ptr<QSettings> settings(openStore());
    if (settings->status() != QSettings::NoError)
        return; // a damaged store is left as it is rather than replaced by a guess
    enterForWriting(*settings);
    settings->beginGroup(window);
    settings->setValue(QStringLiteral("x"), place.geometry.x());
    settings->setValue(QStringLiteral("y"), place.geometry.y());
    settings->setValue(QStringLiteral("largura"), place.geometry.width());
    settings->setValue(QStringLiteral("altura"), place.geometry.height());
    settings->setValue(QStringLiteral("maximizada"), place.maximized);
}

std::optional<bool> UserSettings::choice(const QString& window, const QString& name) const {
    std::unique_ptr<QSettings> settings(openStore());
    if (!readable(*settings))
        return std::nullopt;
    settings->beginGroup(window);
    return readBool(*settings, name);
}

void UserSettings::setChoice(const QString& window, const QString& name, bool on) {
    std::unique_ptr<QSettings> settings(openStore());
    if (settings->status() != QSettings::NoError)
        return;
    settings->beginGroup(m_group);
    markVersion(*settings);
    settings->beginGroup(window);
    settings->setValue(name, on);
}

QHash<QString, int> UserSettings::columnWidths(const QString& window, const QStringList& fields) const {
    QHash<QString, int> widths;
    std::unique_ptr<QSettings> settings(openStore());
    if (!readable(*settings))
        return widths;
    settings->beginGroup(window);
    settings->beginGroup(kColumns);
    // Unlike a window's place, widths stand alone: a bad entry drops only its own column.
    for (const QString& field : fields)
        if (const auto w = readInt(*settings, field, MinColumnWidth, MaxColumnWidth))
            widths.insert(field, *w);
    return widths;
}

void UserSettings::setColumnWidths(const QString& window, const QHash<QString, int>& widths) {
    std::unique_ptr<QSettings> settings(openStore());
    if (settings->status() != QSettings::NoError)
        return;
    enterForWriting(*settings);
    settings->beginGroup(window);
    settings->beginGroup(kColumns);
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        settings->setValue(it.key(), qBound(MinColumnWidth, it.value(), MaxColumnWidth));
}
