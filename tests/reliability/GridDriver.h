#pragma once
// The main window on a test database, optionally reached through a TcpRelay, with a log of every
// write that reaches fcpuf (kept by triggers, so that a statement run twice shows twice) and the
// few helpers the fault tests need to drive its grid key by key as the user does.
#include "tests/fcp/WindowFixture.h"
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

class GridDriver {
public:
    // viaRelay: the program's connection goes through `relay` from the first statement of the
    // window on (the data module's own start-up ran directly).
    explicit GridDriver(const QString& fixture = defaultFixture(), bool viaRelay = true) : fx(fixture) {
        if (viaRelay) {
            Dm->MyConnection1->close();
            Dm->MyConnection1->setSettings(relay->withRelay(Dm->MyConnection1->settings()));
        }
        w = fx.window();
        g = w->dbgrdCFP;
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            qWarning("the main window was not exposed");
        w->activateWindow();
        g->setFocus();
        QApplication::processEvents();
        w->SemDigitacao = true;
    }

    // The relay lives longer than the window and the data module, which talk through it.
    std::unique_ptr<TcpRelay> relay = std::make_unique<TcpRelay>();
    WindowFixture fx;
    TfrmFCP_NCM_UF* w = nullptr;
    DbGrid* g = nullptr;

    int rowOf(int code) const {
        for (int r = 0; r < w->myqryFCP->recordCount(); ++r)
            if (w->myqryFCP->valueAt(r, w->myqryFCPcodigoproduto->index()).toInt() == code)
                return r;
        return -1;
    }
    int codeAt(int row) const { return w->myqryFCP->valueAt(row, w->myqryFCPcodigoproduto->index()).toInt(); }
    QString currentField() const { return g->columnAt(g->currentLogicalColumn()).fieldName; }
    // Puts the cursor on a cell as a test's starting point: the cell left is not saved on the way.
    bool go(int code, const QString& field) {
        g->setFocus();
        w->SemDigitacao = true;
        const bool moved =
            g->requestMove(rowOf(code), g->horizontalHeader()->visualIndex(g->logicalColumnOfField(field)));
        w->SemDigitacao = true;
        return moved;
    }
    QWidget* target() const { return QApplication::focusWidget() ? QApplication::focusWidget() : g; }

    // Plain text is typed key by key; {Name} is a key, with an S- prefix for Shift.
    void keys(const QString& script) {
        static const QMap<QString, Qt::Key> names{{"Enter", Qt::Key_Return}, {"Esc", Qt::Key_Escape},
                                                  {"Home", Qt::Key_Home},    {"End", Qt::Key_End},
                                                  {"Ins", Qt::Key_Insert},   {"BS", Qt::Key_Backspace},
                                                  {"Down", Qt::Key_Down},    {"Tab", Qt::Key_Tab}};
        for (qsizetype i = 0; i < script.size(); ++i) {
            if (script[i] != u'{') {
                QTest::keyClick(target(), script[i].toLatin1());
                continue;
            }
            const qsizetype end = script.indexOf(u'}', i);
            QString name = script.mid(i + 1, end - i - 1);
            i = end;
            Qt::KeyboardModifiers mods;
            if (name.startsWith(QLatin1String("S-"))) {
                mods = Qt::ShiftModifier;
                name = name.mid(2);
            }
            QTest::keyClick(target(), names.value(name), mods);
        }
    }

    // "uf:ncm=value" for every fcpuf row, sorted.
    QString table() {
        QStringList out;
        for (const QStringList& r :
             fx.db.rows(QStringLiteral("SELECT uf, ncm, fcp FROM fcpuf ORDER BY uf, ncm")))
            out.append(r[0] + u':' + r[1] + u'=' + r[2]);
        return out.join(u';');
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
