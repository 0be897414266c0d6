/*
 * Shows the program's modal boxes over the active window, or hands the calls to whatever install()
 * put in their place. Callers go through current(), which looks at the installed pointer on each
 * call, so a replacement takes effect at once. Long texts are first cut by fitted() and then given
 * break points by breakable().
 */
#include "platform/widgets/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
QWidget* owner() {
    return QApplication::activeWindow();
}

// The label of a box breaks lines at blanks only: give a long unbroken run (a path, a statement)
// places to break too, so that the box is never wider than the screen.
QString breakable(const QString& text) {
    constexpr int kRun = 60;
    QString out;
    out.reserve(text.size() + text.size() / kRun);
    int run = 0;
    for (QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        // A run of 130 characters gets a break before its 61st and its 121st; the character after
        // a break counts as the first of the next run.
        if (run > kRun) {
            out += QChar(0x200B); // zero-width space
            run = 1;
        }
        out += c;
    }
    return out;
}

class RealMessageBoxes : public MessageBoxes {
public:
    void showError(const QString& caption, const QString& text) override {
        // Cut first, then made breakable: the zero-width spaces added would otherwise count
        // towards kMaxChars.
        QMessageBox box(QMessageBox::Critical, caption, breakable(fitted(text)), QMessageBox::Ok, owner());
        box.exec();
    }
    void showRefusal(const QString& text) override {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("ERRO"), breakable(fitted(text)),
                        QMessageBox::Ok, owner());
        box.exec();
    }
    bool confirm(const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, owner());
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        box.exec();
        return box.clickedButton() == ok;
    }
    bool ask(const QString& caption, const QString& text) override {
        QMessageBox box(QMessageBox::Question, caption, breakable(fitted(text)), QMessageBox::NoButton,
                        owner());
        QPushButton* yes = box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
        box.setDefaultButton(no);
        // Esc or closing the box answers "Não", so only "Sim" itself gives true.
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes;
    }
};

RealMessageBoxes& realBoxes() {
    static RealMessageBoxes boxes;
    return boxes;
}
// Not owned: whoever installs boxes must call install(nullptr) before destroying them.
MessageBoxes* installed = nullptr;
} // namespace

QString MessageBoxes::fitted(const QString& text) {
    qsizetype end = qMin<qsizetype>(text.size(), kMaxChars);
    int lines = 1;
    // Lowering end also stops the loop. With 13 lines, the twelfth line feed raises lines to 13
    // and the cut falls just before it, leaving twelve lines.
    for (qsizetype i = 0; i < end; ++i)
        if (text[i] == u'\n' && ++lines > kMaxLines)
            end = i;
    if (end == text.size())
        return text;
    return text.left(end) + QChar(0x2026);
}

MessageBoxes& MessageBoxes::current() {
    return installed ? *installed : realBoxes();
}

void MessageBoxes::install(MessageBoxes* boxes) {
    installed = boxes;
}
