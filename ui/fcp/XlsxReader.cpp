/*
 * Turns the bytes of an .xlsx file into rows of text, each cell written much as its number format
 * shows it. firstSheet follows the package's own links: the workbook names the first sheet's
 * relation, the relation gives the part's path, and shared strings and styles are loaded before
 * the sheet because its cells refer to both by index. Helpers report failure through a reason
 * string, which firstSheet turns into the sheet's error while dropping the rows gathered so far.
 * Archive unpacks one part at a time under a size bound.
 */
#include "ui/fcp/XlsxReader.h"

#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <charconv>
#include <cmath>
#include <memory>

namespace XlsxReader {

namespace {
// A sheet of a state's table is a few MB unpacked; a zip that unpacks to far more is no table
// (or a zip bomb).
constexpr zip_uint64_t kMaxEntryBytes = 256u * 1024 * 1024;

// The archive is opened only for reading, so it is discarded rather than closed, which would be
// the call that writes changes back.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

class Archive {
public:
    // Keeps its own reference to the bytes because the 0 passed to libzip means that it neither
    // copies nor frees the buffer. A failed open raises nothing; callers must test isOpen() before
    // has() or read().
    explicit Archive(const QByteArray& bytes) : m_bytes(bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
        if (source) {
            // On success the archive takes over the source; on failure the source still belongs to
            // the caller and has to be freed here.
            m_zip.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
            if (!m_zip)
                zip_source_free(source);
        }
        zip_error_fini(&error);
    }
    bool isOpen() const { return bool(m_zip); }
    bool has(const QString& name) const {
        return zip_name_locate(m_zip.get(), name.toUtf8().constData(), 0) >= 0;
    }
    // The entry's bytes; false with a reason when it is missing, too large or damaged.
    bool read(const QString& name, QByteArray* out, QString* why) const {
        const QByteArray utf8 = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip.get(), utf8.constData(), 0, &st) != 0) {
            *why = QStringLiteral("falta a parte %1").arg(name);
            return false;
        }
        // The declared size lets an oversized entry be refused before anything is unpacked. It may
        // be absent or untrue, so the reading loop counts the bytes again.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxEntryBytes) {
            *why = QStringLiteral("a parte %1 passa de 256 MB").arg(name);
            return false;
        }
        std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen(m_zip.get(), utf8.constData(), 0));
        if (!file) {
            *why = QStringLiteral("a parte %1 não abre: %2")
                       .arg(name, QString::fromUtf8(zip_strerror(m_zip.get())));
            return false;
        }
        // Read to the end whatever the size says, but no further than the bound.
        out->clear();
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
            if (n < 0) {
                *why = QStringLiteral("a parte %1 está danificada: %2")
                           .arg(name, QString::fromUtf8(zip_file_strerror(file.get())));
                return false;
            }
            if (n == 0)
                break;
            out->append(buffer, qsizetype(n));
            // Tested after each append, so the output can pass the bound by at most one buffer
            // before the entry is refused.
            if (zip_uint64_t(out->size()) > kMaxEntryBytes) {
                *why = QStringLiteral("a parte %1 passa de 256 MB").arg(name);
                return false;
            }
        }
        return true;
    }

private:
    QByteArray m_bytes; // libzip reads from it while the archive is open
    // Declared after m_bytes so that it is destroyed first, while the buffer libzip reads from
    // still exists.
    std::unique_ptr<zip_t, ZipCloser> m_zip;
};

QString xmlError(const QXmlStreamReader& xml, const QString& part) {
    return QStringLiteral("a parte %1 não é XML válido (linha %2: %3)")
        .arg(part)
        .arg(xml.lineNumber())
        .arg(xml.errorString());
}

// "xl/worksheets/../x.xml" and "/xl/x.xml" as the zip names them.
QString resolve(const QString& base, const QString& target) {
    // A target with a leading slash starts from the root of the zip and ignores the base. With
    // base "xl/", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml" and "../x.xml" gives
    // "x.xml"; a ".." with nothing left to remove is ignored.
    QStringList parts;
    const QString path = target.startsWith(u'/') ? target.mid(1) : base + target;
    for (const QString& p : path.split(u'/')) {
        if (p == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (!p.isEmpty() && p != QLatin1String("."))
            parts.append(p);
    }
    return parts.join(u'/');
}

// How a cell's format shows its number: as a percentage, and with how many decimals at least
// and at most ("##0.00#": 2 to 3; -1: as many as it has, the general format).
struct Shown {
    bool percent = false;
    int minDecimals = -1;
    int maxDecimals = -1;
};

// Scans the format code one character at a time, counting digit places after the point. "##0.00#"
// gives zeros 2 and places 3, so 2 to 3 decimals; "0.0%" gives a percentage with exactly 1.
Shown shownBy(const QString& code) {
    Shown s;
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return s;
    // The first section is the one of positive numbers; quoted text and escapes show no digits.
    bool quoted = false, afterPoint = false, digits = false;
    int zeros = 0, places = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        // The character after a backslash is literal, so it is skipped too and cannot be taken for
        // a digit, a point or a section end.
        if (c == u'\\') {
            ++i;
            continue;
        }
        if (c == u';')
            break;
        const bool digit = c == u'0' || c == u'#' || c == u'?';
        digits = digits || digit;
        if (c == u'%')
            s.percent = true;
        else if (c == u'.')
            afterPoint = true;
        else if (afterPoint && digit) {
            ++places;
            zeros += c == u'0' ? 1 : 0;
        } else if (afterPoint)
            afterPoint = false;
    }
    // A code with no digit place, such as "@", keeps -1 and is shown as the general format; "0"
    // sets both bounds to 0, which means a whole number.
    if (digits) {
        s.minDecimals = zeros;
        s.maxDecimals = places;
    }
    return s;
}

// These ids are predefined by the spreadsheet format, so a file uses them without a numFmt entry.
// An id not listed here falls back to the general format.
Shown builtInFormat(int id) {
    switch (id) {
    case 1:
    case 3:
        return {false, 0, 0};
    case 2:
    case 4:
        return {false, 2, 2};
    case 9:
        return {true, 0, 0};
    case 10:
        return {true, 2, 2};
    default:
        return {};
    }
}

// The number formats of the cell styles, by style index.
QList<Shown> readStyles(const QByteArray& xmlBytes, QString* why) {
    QXmlStreamReader xml(xmlBytes);
    QHash<int, QString> custom;
    QList<Shown> styles;
    // xf elements also occur under cellStyleXfs. A cell's style index counts only those in
    // cellXfs, so taking the others would shift every index.
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("numFmt"))
                custom.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                              xml.attributes().value(QLatin1String("formatCode")).toString());
            else if (xml.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                // The file's own definition of an id wins over the built-in one. The lookup works
                // in a single pass because numFmts comes before cellXfs in the styles part.
                styles.append(custom.contains(id) ? shownBy(custom.value(id)) : builtInFormat(id));
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
    }
    if (xml.hasError())
        *why = xmlError(xml, QStringLiteral("xl/styles.xml"));
    return styles;
}

// Cells refer to these strings by position, so each si adds exactly one entry, even an empty one.
// Rich text splits a string into several t elements, which are joined. On malformed XML the reason
// is set and the list returned is incomplete.
QStringList readSharedStrings(const QByteArray& xmlBytes, QString* why) {
    QXmlStreamReader xml(xmlBytes);
    QStringList strings;
    QString current;
    bool inSi = false, inRubyText = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (xml.name() == QLatin1String("rPh"))
                inRubyText = true; // phonetic hints are not shown in the cell
            else if (inSi && !inRubyText && xml.name() == QLatin1String("t"))
                current += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("si")) {
                strings.append(current);
                inSi = false;
            } else if (xml.name() == QLatin1String("rPh"))
                inRubyText = false;
        }
    }
    if (xml.hasError())
        *why = xmlError(xml, QStringLiteral("xl/sharedStrings.xml"));
    return strings;
}

// "C12" gives column 2 (from 0); -1 when it names none.
int columnOf(QStringView ref) {
    // Letters are read as base 26 with A as 1: "AB12" goes 1, then 1 * 26 + 2 = 28, and returns
    // 27. The bound of 16384 is the last column of a sheet, XFD, and also keeps the number from
    // overflowing on a long run of letters.
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) {
        column = column * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (column > 16384)
            return -1;
    }
    return i == 0 ? -1 : column - 1;
}

// Gives the number as the cell shows it, with a point as decimal separator whatever the locale.
// Text that is not wholly a finite number comes back unchanged.
QString numberText(const QString& raw, const Shown& shown) {
    const QByteArray latin = raw.trimmed().toLatin1();
    double value = 0;
    const auto parsed = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != latin.constData() + latin.size() || !std::isfinite(value))
        return raw;
    // A percentage is stored as a fraction: 0.18 shown by "0%" becomes 18, and the text carries no
    // percent sign.
    if (shown.percent)
        value *= 100;
    char buffer[64];
    // Fifteen significant digits hide the noise of binary fractions: a stored 0.30000000000000004
    // comes out as "0.3". Values from 1e15 up take this path whatever their format.
    if (shown.maxDecimals < 0 || std::fabs(value) >= 1e15) {
        const auto out = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
        return QString::fromLatin1(buffer, out.ptr - buffer);
    }
    // Rounds to the most decimals the format allows, then drops optional zeros. With "##0.00#",
    // 1.5 becomes "1.500" and loses one zero, giving "1.50". The count of optional places stops
    // the loop at the point, so 100 under "0.##" does not lose the zeros of its whole part.
    const auto out =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, shown.maxDecimals);
    QString text = QString::fromLatin1(buffer, out.ptr - buffer);
    // The optional places ('#') show no trailing zero.
    for (int extra = shown.maxDecimals - shown.minDecimals; extra > 0 && text.endsWith(u'0'); --extra)
        text.chop(1);
    // With no required decimals the point can be left bare: 5 under "0.##" goes from "5.00" to
    // "5." and then to "5".
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}
} // namespace

// The result is empty when the zip does not open, when the part is missing or unreadable, and also
// when the part itself is empty; callers cannot tell these apart.
QByteArray part(const QByteArray& bytes, const QString& name) {
    const Archive zip(bytes);
    QByteArray out;
    QString why;
    if (!zip.isOpen() || !zip.read(name, &out, &why))
        return QByteArray();
    return out;
}

// The two signatures are those of a zip's first entry and of an archive with no entries. Only the
// first four bytes are tested, so a match does not mean that the archive opens.
bool looksLikeZip(const QByteArray& bytes) {
    return bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06");
}

Sheet firstSheet(const QByteArray& bytes) {
    Sheet sheet;
    // Each failure passes through here so that an error comes with no rows, even when part of the
    // sheet had already been read.
    auto fail = [&sheet](const QString& why) {
        sheet.error = QStringLiteral("não é uma planilha do Excel (.xlsx) legível: %1.").arg(why);
        sheet.rows.clear();
        return sheet;
    };
    if (!looksLikeZip(bytes))
        return fail(QStringLiteral("não é um arquivo zip"));
    const Archive zip(bytes);
    if (!zip.isOpen())
        return fail(QStringLiteral("o arquivo zip está danificado"));
    if (!zip.has(QStringLiteral("xl/workbook.xml")))
        return fail(QStringLiteral("não tem pasta de trabalho (xl/workbook.xml)"));
    QString why;
    QByteArray part;

    // The first sheet in the workbook's order, found through its relation.
    if (!zip.read(QStringLiteral("xl/workbook.xml"), &part, &why))
        return fail(why);
    QString sheetId;
    {
        QXmlStreamReader xml(part);
        // Stops at the first sheet element, so the workbook's order decides and not the part
        // names. The relation is the attribute written r:id; the sheetId beside it is a different
        // number.
        while (!xml.atEnd() && sheetId.isEmpty()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("sheet"))
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == QLatin1String("id") && a.prefix() == QLatin1String("r"))
                        sheetId = a.value().toString();
        }
        if (xml.hasError())
            return fail(xmlError(xml, QStringLiteral("xl/workbook.xml")));
    }
    if (sheetId.isEmpty())
        return fail(QStringLiteral("a pasta de trabalho não tem nenhuma planilha"));
    if (!zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), &part, &why))
        return fail(why);
    QString sheetPath;
    {
        // Targets are relative to the folder of the workbook part, hence the "xl/" base.
        QXmlStreamReader xml(part);
        while (!xml.atEnd() && sheetPath.isEmpty()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
                xml.attributes().value(QLatin1String("Id")) == sheetId)
                sheetPath = resolve(QStringLiteral("xl/"),
                                    xml.attributes().value(QLatin1String("Target")).toString());
        }
        if (xml.hasError())
            return fail(xmlError(xml, QStringLiteral("xl/_rels/workbook.xml.rels")));
    }
    if (sheetPath.isEmpty())
        return fail(QStringLiteral("a primeira planilha não tem parte no arquivo"));

    // The part is optional: a workbook with only numbers or inline texts may have none. The list
    // then stays empty, and a cell that refers to it is refused below.
    QStringList shared;
    if (zip.has(QStringLiteral("xl/sharedStrings.xml"))) {
        if (!zip.read(QStringLiteral("xl/sharedStrings.xml"), &part, &why))
            return fail(why);
        // The reason doubles as the error flag. It is still empty here because each earlier step
        // that sets it returns at once.
        shared = readSharedStrings(part, &why);
        if (!why.isEmpty())
            return fail(why);
    }
    // Without a styles part the list stays empty, and looking up a style gives a default Shown,
    // the general format.
    QList<Shown> styles;
    if (zip.has(QStringLiteral("xl/styles.xml"))) {
        if (!zip.read(QStringLiteral("xl/styles.xml"), &part, &why))
            return fail(why);
        styles = readStyles(part, &why);
        if (!why.isEmpty())
            return fail(why);
    }

    if (!zip.read(sheetPath, &part, &why))
        return fail(why);
    QXmlStreamReader xml(part);
    int rowNumber = 0;
    DelimitedText::Record row;
    bool inRow = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            // A row may leave out its number and then follows the one before: after row 5 it is
            // row 6. The number is kept with the record so that gaps in the sheet do not shift it.
            rowNumber = r > 0 ? r : rowNumber + 1;
            row = {rowNumber, {}};
            inRow = true;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
            // Rows in which no cell gave a value are left out, so a row's position in the list can
            // differ from its number.
            if (!row.fields.isEmpty())
                sheet.rows.append(row);
            inRow = false;
        } else if (inRow && xml.isStartElement() && xml.name() == QLatin1String("c")) {
            const QXmlStreamAttributes a = xml.attributes();
            const QString type = a.value(QLatin1String("t")).toString();
            // A cell with no style attribute reads as 0, the first cell style.
            const int style = a.value(QLatin1String("s")).toInt();
            int column = a.hasAttribute(QLatin1String("r")) ? columnOf(a.value(QLatin1String("r")))
                                                            : int(row.fields.size());
            if (column < 0)
                return fail(QStringLiteral("uma célula da linha %1 tem endereço inválido").arg(rowNumber));
            QString value, inlineText;
            bool hasValue = false;
            // The cell's children: <v> for its value, <is><t> for an inline text, <f> its formula.
            while (!xml.atEnd()) {
                // Reads on to the end of this cell, so the outer loop does not see its children. A
                // formula's own text is passed over; its last calculated result is in v.
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                    break;
                if (xml.isStartElement() && xml.name() == QLatin1String("v")) {
                    value = xml.readElementText();
                    hasValue = true;
                } else if (xml.isStartElement() && xml.name() == QLatin1String("t"))
                    inlineText += xml.readElementText();
            }
            // The cell's type says how to read the value: an index into the shared strings,
            // literal text, a truth value, or by default a number to format. A cell with
            // formatting but no value is skipped.
            QString text;
            if (type == QLatin1String("inlineStr"))
                text = inlineText;
            else if (!hasValue)
                continue;
            else if (type == QLatin1String("s")) {
                const int index = value.toInt();
                // An index outside the list fails the whole sheet instead of leaving a blank that
                // would pass for an empty cell.
                if (index < 0 || index >= shared.size())
                    return fail(
                        QStringLiteral("a célula da linha %1 aponta um texto que não existe").arg(rowNumber));
                text = shared[index];
            } else if (type == QLatin1String("str") || type == QLatin1String("e"))
                text = value;
            else if (type == QLatin1String("b"))
                text = value == QLatin1String("1") ? QStringLiteral("VERDADEIRO") : QStringLiteral("FALSO");
            else
                text = numberText(value, styles.value(style));
            // Sheets omit empty cells, so the gap is filled to keep each field at its column. If
            // only A is stored and D comes next, column 3 adds two empty fields and then the text.
            // A column already present is overwritten.
            while (row.fields.size() < column)
                row.fields.append(QString());
            if (row.fields.size() == column)
                row.fields.append(text);
            else
                row.fields[column] = text;
        }
    }
    // Malformed XML ends both reading loops early, so this test keeps a sheet cut short from being
    // returned as complete.
    if (xml.hasError())
        return fail(xmlError(xml, sheetPath));
    return sheet;
}

} // namespace XlsxReader
