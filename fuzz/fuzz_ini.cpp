// Any bytes as "Admin.ini": the reader must neither crash nor hang, and what it gives must follow its
// own rules for the five keys that the data module reads.
#include "data/IniFile.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition) {
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const IniFile ini = IniFile::fromBytes(bytes);
    const QString one(QChar(1)), two(QChar(2));
    for (const char* key : {"SERVIDOR", "PORTA", "BANCO", "USUARIO", "SENHA"}) {
        const QString name = QLatin1String(key);
        // Two different defaults tell a missing key from any value a file can hold.
        const QString value = ini.readString(QStringLiteral("LOCAL"), name, one);
        const bool present = value == ini.readString(QStringLiteral("LOCAL"), name, two);
        // Names match without regard to case.
        check(ini.readString(QStringLiteral("local"), name.toLower(), one) == value);
        if (!present) {
            check(value == one);
            check(ini.readInteger(QStringLiteral("LOCAL"), name, -7) == -7);
            continue;
        }
        // An integer key reads as parseInteger reads the key's text.
        check(ini.readInteger(QStringLiteral("LOCAL"), name, -7) == IniFile::parseInteger(value, -7));
    }
    // The number read from a text does not depend on the default, unless the text is no number.
    const QString text = IniFile::decode(bytes.left(64));
    const int a = IniFile::parseInteger(text, 11), b = IniFile::parseInteger(text, 12);
    check(a == b || (a == 11 && b == 12));
    return 0;
}
