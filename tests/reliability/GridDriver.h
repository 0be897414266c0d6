#pragma once
// The main window on a test database, optionally reached through a TcpRelay, with a log of every
// write that reaches fcpuf (kept by triggers, so that a statement run twice shows twice) and the
// few helpers the fault tests need to drive its grid key by key as the user does.
#include "tests/fcp/MainGridDriver.h"
#include "tests/support/TcpRelay.h"

#include "platform/db/Connection.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QTest>

#include <memory>

namespace reliability {

// Every insert and every update that reaches fcpuf, in order: "I uf ncm fcp" or "U uf ncm fcp".
inline const QString kFcpufWriteLog = QStringLiteral(
    "CREATE TABLE fcpuf_writes (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY, what VARCHAR(200) NOT NULL);\n"
    "CREATE TRIGGER fcpuf_log_insert AFTER INSERT ON fcpuf FOR EACH ROW INSERT INTO fcpuf_writes (what) "
    "VALUES (CONCAT_WS(' ', 'I', NEW.uf, NEW.ncm, IFNULL(NEW.fcp, 'NULL')));\n"
    "CREATE TRIGGER fcpuf_log_update AFTER UPDATE ON fcpuf FOR EACH ROW INSERT INTO fcpuf_writes (what) "
    "VALUES (CONCAT_WS(' ', 'U', NEW.uf, NEW.ncm, IFNULL(NEW.fcp, 'NULL')));\n");

// Every UF adhered; products 1 and 2 share NCM N1, product 3 has N2.
inline QString defaultFixture() {
    return ufRows() +
           QStringLiteral(
               "\nINSERT INTO produto (codigoproduto, descricao, ncm) VALUES (1, 'Primeiro', 'N1'),"
               " (2, 'Segundo', 'N1'), (3, 'Terceiro', 'N2');\n"
               "INSERT INTO fcpuf (uf, ncm, fcp) VALUES ('CE', 'N1', 1.5);\n") +
           kFcpufWriteLog;
}

// Holds the relay so that it is made before, and outlives, the window and the data module that
// talk through it.
struct RelayHolder {
    std::unique_ptr<TcpRelay> relay = std::make_unique<TcpRelay>();
};

class GridDriver : public RelayHolder, public MainGridDriver {
public:
    // viaRelay: the program's connection goes through `relay` from the first statement of the
    // window on (the data module's own start-up ran directly).
    explicit GridDriver(const QString& fixture = defaultFixture(), bool viaRelay = true)
        : MainGridDriver(fixture) {
        if (viaRelay) {
            Dm->MyConnection1->close();
            Dm->MyConnection1->setSettings(relay->withRelay(Dm->MyConnection1->settings()));
        }
        start();
    }

    QStringList writes() {
        QStringList out;
        for (const QStringList& r : fx.db.rows(QStringLiteral("SELECT what FROM fcpuf_writes ORDER BY n")))
            out.append(r[0]);
        return out;
    }
};

// The text of a lost connection, as Connector/C reports it during a statement or afterwards.
inline bool isLostConnectionText(const QString& text) {
    return text.contains(QLatin1String("Lost connection")) || text.contains(QLatin1String("gone away"));
}

} // namespace reliability
