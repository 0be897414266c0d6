#include "platform/widgets/Prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyle>

namespace {
QWidget* owner() {
    return QApplication::activeWindow();
}

QString documents() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Qt's file dialog stores its history, last folder and column widths in the user's "QtProject"
// settings (a file under ~/.config, the registry on Windows) when it is destroyed. The program
// writes no file but those the user chooses, so one dialog is made, reused for every prompt, and
// never destroyed: it goes with the process.
QFileDialog& fileDialog() {
    static QFileDialog* const dialog = [] {
        auto* d = new QFileDialog(nullptr);
        d->setObjectName(QStringLiteral("dlgArquivo"));
        d->setDirectory(documents());
        return d;
    }();
    return *dialog;
}

QString chooseFile(QFileDialog::AcceptMode mode, const QString& caption, const QString& suggestedName,
                   const QString& filter) {
    QFileDialog& dialog = fileDialog();
    // Over the active window while it shows; parentless again afterwards, so that no window takes
    // it along when it goes.
    // (The dialog itself may still count as the active window after it last closed.)
    QWidget* over = owner();
    if (over == &dialog || dialog.isAncestorOf(over))
        over = nullptr;
    dialog.setParent(over, dialog.windowFlags());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(caption);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.selectFile(suggestedName);
    // Saving: the type chosen in the dialog gives the name its suffix ("lista.csv" becomes
    // "lista.xlsx"), as the Windows dialog does, and the program writes by the suffix.
    QMetaObject::Connection retype;
    if (mode == QFileDialog::AcceptSave)
        retype =
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
                const qsizetype star = f.indexOf(QLatin1String("*."));
                if (star < 0)
                    return;
                const QString suffix =
                    f.mid(star + 2).section(QRegularExpression(QStringLiteral("[ )]")), 0, 0);
                dialog.setDefaultSuffix(suffix);
                const QStringList typed = dialog.selectedFiles();
                if (!typed.isEmpty() && !QFileInfo(typed.first()).isDir())
                    dialog.selectFile(QFileInfo(typed.first()).completeBaseName() + u'.' + suffix);
            });
    const bool chosen = dialog.exec() == QDialog::Accepted;
    QObject::disconnect(retype);
    dialog.setParent(nullptr, dialog.windowFlags());
    const QStringList files = dialog.selectedFiles();
    return chosen && !files.isEmpty() ? files.first() : QString();
}

// The width a window needs to show this title whole: its text in the title bar's font (the
// application's, which is what the window systems here use for it) and room for the icon and the
// three buttons.
int titleWidth(const QString& title) {
    constexpr int kTitleBarRoom = 140;
    return QFontMetrics(QApplication::font()).horizontalAdvance(title) + kTitleBarRoom;
}

class RealPrompts : public Prompts {
public:
    QString openFileName(const QString& caption, const QString& filter) override {
        return chooseFile(QFileDialog::AcceptOpen, caption, QString(), filter);
    }
    QString saveFileName(const QString& caption, const QString& suggestedName,
                         const QString& filter) override {
        return chooseFile(QFileDialog::AcceptSave, caption, suggestedName, filter);
    }
    std::optional<QString> askText(const QString& title, const QString& label) override {
        QInputDialog dialog(owner());
        dialog.setObjectName(QStringLiteral("dlgTexto"));
        dialog.setWindowTitle(title);
        dialog.setLabelText(label);
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setOkButtonText(QStringLiteral("OK"));
        dialog.setCancelButtonText(QStringLiteral("Cancelar"));
        // The window system cuts a title wider than the window ("Aplica… m MG"): the dialog is made
        // as wide as its title and the title bar's icon and buttons.
        if (auto* edit = dialog.findChild<QLineEdit*>())
            edit->setMinimumWidth(titleWidth(title) -
                                  2 * dialog.style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.textValue();
    }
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
