#pragma once
// What every write of a percentage obeys, typed into a cell or brought in many at a time, and how
// NCMs are compared.
#include <QString>
#include <QStringView>
#include <optional>

namespace FcpRules {
// Whether a percentage may be stored: from 0 to 2,00, both included.
bool withinLimit(double fcp);
// The refusal of a percentage outside the limit: "Valor não pode ser negativo" below 0, "Valor deve
// ser até 2,00%" above 2,00.
QString limitRefusal(double fcp);

// An NCM as the server compares it in fcpuf's key and the listing's join: without regard to case
// and to trailing blanks.
QString ncmKey(const QString& ncm);
// The same key as one number when the NCM is at most 15 ASCII digits (trailing blanks dropped),
// their count beside them so that leading zeros count ("0401" is not "401"); none for any other
// NCM. For the hashes of a state's hundred thousand NCMs: keyed by numbers, not strings. The
// second takes the NCM's bytes as the server sends them.
std::optional<quint64> ncmNumber(QStringView ncm);
std::optional<quint64> ncmNumber(const char* ncm, size_t length);
// The digits of an NCM written with dots or blanks ("2201.10.00" gives "22011000"); empty when
// anything else but digits, dots and blanks is in it, or no digit at all.
QString ncmDigits(const QString& ncm);
// The digits of a heading filter: one that ends with "*" after at least two digits, with dots and
// blanks among them left out ("22.03*" gives "2203"); empty for every other filter.
QString ncmHeading(const QString& filter);
} // namespace FcpRules
