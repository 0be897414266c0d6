#pragma once
// A text column's collation as the server applies it, so that texts read from that column can be
// grouped and compared in memory exactly as the server groups and compares them: its name and
// character set, whether it pads with blanks (trailing blanks then do not count), and the
// server's own weight strings of given texts under it.
//
// Errors: every call that talks to the server throws DbError through the connection.
#include <QString>
#include <optional>
#include <string>
#include <vector>

class Connection;

class ServerCollation {
public:
    // The collation of `table`.`column` in the connection's database, or none when the server
    // knows no such column or it holds no text.
    static std::optional<ServerCollation> ofColumn(Connection& connection, const QString& table,
                                                   const QString& column);

    const QString& name() const { return m_name; }
    bool padsWithBlanks() const { return m_padSpace; }
    int maxLength() const { return m_maxLength; }

    // The server's weight string of each text (UTF-8) under this collation: two texts are equal
    // for the server exactly when their weights are equal, and ordered as their weights compare
    // bytewise. With `padded`, every text is first padded with blanks to the column's length,
    // which is how a collation that pads compares texts of different lengths.
    std::vector<std::string> weights(Connection& connection, const std::vector<std::string>& texts,
                                     bool padded) const;

private:
    QString m_name;
    QString m_charset;
    bool m_padSpace = true;
    int m_maxLength = 0;
};
