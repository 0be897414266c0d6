#pragma once
// Reader for "Admin.ini", following the rules by which Windows reads profile files, so that a file
// written for the Windows deployment reads the same here.
//
// - Section and key names match without regard to case.
// - A value is the text after the first '=' with the blanks (space, tab) around it removed; a value
//   wrapped in one matching pair of double or single quotes loses them. There are no escapes and no
//   inline comments: a ';' inside a value is part of it.
// - The first section of a name counts; a later section of the same name is ignored as a whole.
//   Within a section the first occurrence of a key counts.
// - Lines without '=' (and lines before the first section) are ignored. LF and CRLF line ends are
//   accepted, as is a last line without a line end, and a UTF-8 byte-order mark.
// - A file that starts with a UTF-16 byte-order mark (as Notepad saves "Unicode") is UTF-16 of that
//   byte order. Otherwise the text is UTF-8; a file that is not valid UTF-8 is read as Windows-1252.
//
// The file is read once; the object keeps no handle on it. Nothing here throws: an unreadable or
// missing file reads as an empty one, so that every value takes its default. Parsing is linear in the
// size of the input, whatever it holds.
#include <QByteArray>
#include <QHash>
#include <QString>

class IniFile {
public:
    IniFile() = default;

    // Reads the file at path. A missing or unreadable file gives an empty IniFile.
    static IniFile load(const QString& path);
    // Parses the bytes of a whole file.
    static IniFile fromBytes(const QByteArray& bytes);

    // The value of key in section, or def when the section or the key is missing.
    QString readString(const QString& section, const QString& key, const QString& def) const;
    // The value of key in section as an integer; def when the key is missing or its value is not an
    // integer as parseInteger() takes it.
    int readInteger(const QString& section, const QString& key, int def) const;

    // An optional sign and decimal digits (0-9), with blanks around; anything else, and a number out
    // of the range of int, gives def.
    static int parseInteger(const QString& text, int def);
    // The text of a file's bytes: UTF-16 after a UTF-16 byte-order mark; otherwise a leading UTF-8
    // byte-order mark dropped, UTF-8 when the bytes are valid UTF-8, Windows-1252 otherwise.
    static QString decode(const QByteArray& bytes);

private:
    using Section = QHash<QString, QString>; // case-folded key -> value
    const QString* find(const QString& section, const QString& key) const;

    QHash<QString, Section> m_sections; // case-folded section name -> its keys
};
