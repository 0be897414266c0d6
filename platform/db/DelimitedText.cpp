#include "platform/db/DelimitedText.h"

#include <optional>

#include <QStringDecoder>

namespace DelimitedText {

namespace {
// Windows-1252's codes 0x80 to 0x9F; zero marks the five it leaves undefined.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool startsWith(const QByteArray& bytes, std::initializer_list<unsigned char> mark) {
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char c : mark)
        if ((unsigned char)bytes[i++] != c)
            return false;
    return true;
}

QString decodeWith(QStringConverter::Encoding encoding, const QByteArray& bytes, bool* failed = nullptr) {
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (failed)
        *failed = decoder.hasError();
    return text;
}
std::optional<QStringConverter::Encoding> utf16Order(const QByteArray& bytes) {
    if (bytes.size() < 2 || bytes.size() % 2 != 0 || !bytes.contains('\0'))
        return std::nullopt;
    qsizetype zeroFirst = 0, zeroSecond = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        zeroFirst += bytes[i] == '\0' && bytes[i + 1] != '\0';
        zeroSecond += bytes[i] != '\0' && bytes[i + 1] == '\0';
    }
    // Most characters of a table are ASCII: half of the pairs at least, by a wide margin over the
    // other order.
    const qsizetype pairs = bytes.size() / 2;
    if (zeroSecond * 2 >= pairs && zeroFirst * 4 < zeroSecond)
        return QStringConverter::Utf16LE;
    if (zeroFirst * 2 >= pairs && zeroSecond * 4 < zeroFirst)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}
} // namespace

QString fromWindows1252(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes) {
        const auto c = (unsigned char)b;
        // 0x80 becomes U+20AC from the table; 0x81 finds a zero there and stays U+0081, and 0xE9
        // lies outside the range and keeps its own value.
        out->unicode() = c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] ? kHigh[c - 0x80] : char16_t(c);
        ++out;
    }
    return text;
}

QString decode(const QByteArray& bytes) {
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return decodeWith(QStringConverter::Utf8, bytes.mid(3));
    if (startsWith(bytes, {0xFF, 0xFE}))
        return decodeWith(QStringConverter::Utf16LE, bytes.mid(2));
    if (startsWith(bytes, {0xFE, 0xFF}))
        return decodeWith(QStringConverter::Utf16BE, bytes.mid(2));
    // Without a mark, UTF-16 (what some programs save as "Unicode text") shows by its zero bytes:
    // text in the other encodings holds none, and the Latin letters and digits of a table are
    // each one zero byte and one other, the zero second in little endian, first in big endian.
    if (const auto order = utf16Order(bytes))
        return decodeWith(*order, bytes);
    bool failed = false;
    QString text = decodeWith(QStringConverter::Utf8, bytes, &failed);
    return failed ? fromWindows1252(bytes) : text;
}

namespace {
QList<Record> splitText(const QString& text, QChar separator, bool inPlace) {
    QList<Record> records;
    // About one record a line: a state's table is read without the list growing many times.
    records.reserve(text.count(u'\n') + 1);
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    qsizetype i = 0;
    int line = 1;
    while (i < n) {
        Record record;
        record.line = line;
        bool endOfRecord = false;
        while (!endOfRecord) {
            QString field;
            if (i < n && data[i] == u'"') {
                // A quoted field, to its closing quote; what follows it up to the separator is kept.
                ++i;
                while (i < n) {
                    if (data[i] == u'"') {
                        if (i + 1 < n && data[i + 1] == u'"') {
                            field += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (data[i] == u'\n' || (data[i] == u'\r' && (i + 1 >= n || data[i + 1] != u'\n')))
                        ++line;
                    field += data[i++];
                }
            }
            // The plain part (most fields are only that) taken as one piece.
            const qsizetype from = i;
            while (i < n && data[i] != separator && data[i] != u'\n' && data[i] != u'\r')
                ++i;
            if (i > from && field.isEmpty())
                field = inPlace ? QString::fromRawData(data + from, i - from) : text.mid(from, i - from);
            else if (i > from)
                field.append(data + from, i - from);
            record.fields.append(std::move(field));
            if (i >= n) {
                endOfRecord = true;
            } else if (data[i] == separator) {
                ++i;
            } else {
                if (data[i] == u'\r' && i + 1 < n && data[i + 1] == u'\n')
                    ++i;
                ++i;
                ++line;
                endOfRecord = true;
            }
        }
        records.append(std::move(record));
    }
    return records;
}
} // namespace

QList<Record> split(const QString& text, QChar separator) {
    return splitText(text, separator, false);
}

QList<Record> splitInPlace(const QString& text, QChar separator) {
    return splitText(text, separator, true);
}

QChar detectSeparator(const QString& text) {
    bool quoted = false, semicolon = false, comma = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\t')
            return u'\t';
        else if (c == u';')
            semicolon = true;
        else if (c == u',')
            comma = true;
    }
    // In 1,5;2,5 the semicolon wins, so decimal commas do not split the numbers; text with neither
    // gives the semicolon too.
    if (semicolon || !comma)
        return u';';
    return u',';
}

void appendField(QString& out, const QString& field, QChar separator) {
    // The emptiness test comes first because front() and back() need a character; an empty field
    // appends nothing.
    bool quote = !field.isEmpty() && (field.front() == u' ' || field.back() == u' ');
    for (qsizetype i = 0; i < field.size() && !quote; ++i) {
        const QChar c = field[i];
        quote = c == separator || c == u'"' || c == u'\n' || c == u'\r';
    }
    if (!quote) {
        out += field;
        return;
    }
    out += u'"';
    for (const QChar c : field) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

} // namespace DelimitedText
