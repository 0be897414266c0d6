#include "platform/widgets/Prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QStandardPaths>

namespace {
QWidget* owner() {
    return QApplication::activeWindow();
}

class RealPrompts : public Prompts {
public:
    QString openFileName(const QString& caption, const QString& filter) override {
        return QFileDialog::getOpenFileName(owner(), caption, documents(), filter);
    }
    QString saveFileName(const QString& caption, const QString& suggestedName,
                         const QString& filter) override {
        const QString start = documents().isEmpty() ? suggestedName : documents() + u'/' + suggestedName;
        return QFileDialog::getSaveFileName(owner(), caption, start, filter);
    }
    std::optional<QString> askText(const QString& title, const QString& label) override {
        bool ok = false;
        const QString text = QInputDialog::getText(owner(), title, label, QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return std::nullopt;
        return text;
    }

private:
    static QString documents() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
};

RealPrompts& realPrompts() {
    static RealPrompts prompts;
    return prompts;
}
Prompts* installed = nullptr;
} // namespace

Prompts& Prompts::current() {
    return installed ? *installed : realPrompts();
}

void Prompts::install(Prompts* prompts) {
    installed = prompts;
}
