#include "data/IniFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringView>

#include <climits>

namespace {

// Code points of the bytes 0x80-0x9F in Windows-1252. The five bytes that the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control character of the same value, as
// Windows' own conversion does. From 0xA0 on, Windows-1252 and Latin-1 agree.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeCp1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(char16_t(b));
    }
    return text;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QStringView trimBlanks(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

QString foldName(QStringView name) {
    return name.toString().toCaseFolded();
}

} // namespace

QString IniFile::decode(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    // Notepad's "Unicode" and "Unicode big endian": UTF-16 announced by its byte-order mark, which is
    // how Windows' own profile reading tells such a file from an 8-bit one.
    const bool littleEndian = view.startsWith("\xFF\xFE");
    if (littleEndian || view.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        return utf16.decode(view.sliced(2));
    }
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // Stateless: a truncated sequence at the end counts as an error, not as pending input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    return decodeCp1252(view);
}

IniFile IniFile::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return IniFile();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return IniFile();
    return fromBytes(bytes);
}

IniFile IniFile::fromBytes(const QByteArray& bytes) {
    IniFile ini;
    const QString text = decode(bytes);
    const QStringView all(text);

    // Where the key lines of the current section go; null before the first section and while inside
    // a repeated section, whose lines are skipped.
    Section* current = nullptr;
    qsizetype pos = 0;
    while (pos < all.size()) {
        qsizetype eol = all.indexOf(u'\n', pos);
        if (eol < 0)
            eol = all.size();
        QStringView line = all.sliced(pos, eol - pos);
        pos = eol + 1;
        if (line.endsWith(u'\r'))
            line.chop(1);

        const QStringView trimmed = trimBlanks(line);
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.lastIndexOf(u']');
            if (close > 0) {
                const QString name = foldName(trimBlanks(trimmed.sliced(1, close - 1)));
                // `current` points into m_sections; it is only ever taken right after the one insertion.
                current = ini.m_sections.contains(name) ? nullptr : &ini.m_sections[name];
                continue;
            }
        }
        if (!current)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QStringView key = trimBlanks(line.first(eq));
        if (key.isEmpty())
            continue;
        QStringView value = trimBlanks(line.sliced(eq + 1));
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.sliced(1, value.size() - 2);
        // The first occurrence of a key wins; insert() would replace it.
        const QString folded = foldName(key);
        if (!current->contains(folded))
            current->insert(folded, value.toString());
    }
    return ini;
}

const QString* IniFile::find(const QString& section, const QString& key) const {
    const auto s = m_sections.constFind(section.toCaseFolded());
    if (s == m_sections.constEnd())
        return nullptr;
    const auto k = s->constFind(key.toCaseFolded());
    if (k == s->constEnd())
        return nullptr;
    return &k.value();
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    const QString* value = find(section, key);
    return value ? *value : def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
    const QString* value = find(section, key);
    return value ? parseInteger(*value, def) : def;
}

int IniFile::parseInteger(const QString& text, int def) {
    QStringView s = trimBlanks(text);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) {
        negative = s.front() == u'-';
        s = s.sliced(1);
    }
    if (s.isEmpty())
        return def;
    // Accumulate the magnitude, stopping the arithmetic once it is past any int; the rest of the digits
    // must still be digits for the text to be a number at all.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    bool overflow = false;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return def;
        if (!overflow) {
            magnitude = magnitude * 10 + (c.unicode() - u'0');
            overflow = magnitude > limit;
        }
    }
    if (overflow)
        return def;
    return static_cast<int>(negative ? -magnitude : magnitude);
}
