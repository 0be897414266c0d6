#pragma once
// What the program keeps of one user's way of working from one start to the next: a window's size
// and place and the widths of its grid's columns. It lives where the platform keeps a user's settings
// (under HKEY_CURRENT_USER in the registry on Windows, in the user's configuration folder on Linux),
// in one group per user name that the back office passes, so that clerks sharing a logon keep their
// own. The program writes nothing else there.
//
// Everything read is checked: a value that is missing, damaged, of another kind or out of range is
// ignored and the window's own default stands; a group written by another version of the format is
// ignored whole. Nothing here raises or shows anything: a setting that cannot be read or written is
// not worth stopping anyone's work for.
#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

class QSettings;

class UserSettings {
public:
    static constexpr int FormatVersion = 1;
    static constexpr int MinColumnWidth = 4; // the grid's own least
    static constexpr int MaxColumnWidth = 2000;
    static constexpr int MaxWindowSide = 20000;

    explicit UserSettings(const QString& userName);

    struct Place {
        QRect geometry; // the normal (not maximised) geometry, frame included
        bool maximized = false;
        bool operator==(const Place&) const = default;
    };
    // The stored place of a window, when it is sane: at least `least` in size, and with enough of its
    // top band on one of the screens there are now that the user can reach it to move it.
    std::optional<Place> windowPlace(const QString& window, const QSize& least) const;
    void setWindowPlace(const QString& window, const Place& place);

    // The stored widths of the window's columns among `fields`; other and insane entries are left out.
    QHash<QString, int> columnWidths(const QString& window, const QStringList& fields) const;
    // Writes these widths; the other columns' stored widths stay as they are.
    void setColumnWidths(const QString& window, const QHash<QString, int>& widths);

    // A choice of the user's about a window, kept as true or false ("the NCM view"): none when it
    // was never stored or cannot be read.
    std::optional<bool> choice(const QString& window, const QString& name) const;
    void setChoice(const QString& window, const QString& name, bool on);

    // The group of this user: the name as it stands, with the store's separators (slash, backslash)
    // and the per cent sign escaped, so that no name reaches another group or another key of the
    // registry or file. A group written by earlier versions under the name percent-encoded whole is
    // read while there is none of this name, and renamed to it at the first write.
    const QString& group() const { return m_group; }

private:
    // Opens the store and enters this user's group; false when the group is unreadable or foreign.
    bool readable(QSettings& settings) const;
    void markVersion(QSettings& settings) const;
    // Enters this user's group for writing, moving an earlier version's group of the name first.
    void enterForWriting(QSettings& settings) const;

    QString m_group;
    QString m_legacyGroup;
};
