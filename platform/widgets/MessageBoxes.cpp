#include "platform/widgets/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
QWidget* owner() { return QApplication::activeWindow(); }

class RealMessageBoxes : public MessageBoxes {
public:
    void showError(const QString& caption, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner());
        box.exec();
    }
    void showRefusal(const QString& text) override {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("ERRO"), text, QMessageBox::Ok, owner());
        box.exec();
    }
    bool confirm(const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, owner());
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        box.exec();
        return box.clickedButton() == ok;
    }
};

RealMessageBoxes& realBoxes() {
    static RealMessageBoxes boxes;
    return boxes;
}
MessageBoxes* installed = nullptr;
} // namespace

MessageBoxes& MessageBoxes::current() { return installed ? *installed : realBoxes(); }

void MessageBoxes::install(MessageBoxes* boxes) { installed = boxes; }
