// Qt's own texts in Brazilian Portuguese, loaded from where the program finds them (Qt's
// translations folder on Linux, "translations" beside the program on Windows), and the program's
// own prompts: Portuguese buttons, and a text prompt as wide as its title.
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/Prompts.h"
#include "platform/widgets/QtTranslation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// Runs f on the first top-level widget of type T once the event loop turns inside a modal loop.
template <class T> void whenShown(std::function<void(T*)> f) {
    QTimer::singleShot(0, [f] {
        T* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
                found = t;
        f(found);
    });
}
} // namespace

class TestQtTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void standardButtons_data();
    void standardButtons();
    void qtOwnMessages();
    void textPromptShowsItsTitle();
    void confirmationButtons();
};

void TestQtTexts::initTestCase() {
    const QString loaded = QtTranslation::install();
    QVERIFY2(!loaded.isEmpty(), "qtbase_pt_BR.qm was not found");
    QCOMPARE(QFileInfo(loaded).fileName(), QStringLiteral("qtbase_pt_BR.qm"));
#ifdef Q_OS_WIN
    // Where the zip puts it: beside the program.
    QCOMPARE(QFileInfo(loaded).absolutePath(),
             QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/translations"))
                 .absoluteFilePath());
#endif
}

void TestQtTexts::standardButtons_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << "&Cancelar";
    QTest::newRow("Save") << int(QDialogButtonBox::Save) << "&Salvar";
    QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << "&Sim";
    QTest::newRow("No") << int(QDialogButtonBox::No) << "&Não";
}

void TestQtTexts::standardButtons() {
    QFETCH(int, button);
    QFETCH(QString, text);
    const auto which = QDialogButtonBox::StandardButton(button);
    QDialogButtonBox box{which};
    QCOMPARE(box.button(which)->text().remove(u'&'), text.remove(u'&'));
}

void TestQtTexts::qtOwnMessages() {
    // The file dialog's question before replacing a file, as Qt words it.
    const QString replace =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
    QVERIFY2(!replace.contains(QStringLiteral("already exists")), qPrintable(replace));
    QVERIFY2(replace.contains(QStringLiteral("%1")), qPrintable(replace));
}

void TestQtTexts::textPromptShowsItsTitle() {
    const QString title = QStringLiteral("Aplicar um percentual a todos os NCMs listados em MG");
    int width = 0, needed = 0;
    QStringList buttons;
    whenShown<QInputDialog>([&](QInputDialog* d) {
        if (!d)
            return;
        width = d->width();
        needed = QFontMetrics(QApplication::font()).horizontalAdvance(title);
        for (QPushButton* b : d->findChildren<QPushButton*>())
            buttons.append(b->text());
        d->reject();
    });
    const std::optional<QString> answer =
        Prompts::current().askText(title, QStringLiteral("Percentual de FCP:"));
    QVERIFY(!answer);
    QVERIFY2(width > needed + 100, qPrintable(QStringLiteral("%1 for a title of %2").arg(width).arg(needed)));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("Cancelar"), QStringLiteral("OK")}));
}

void TestQtTexts::confirmationButtons() {
    QStringList buttons;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        if (!box)
            return;
        for (QAbstractButton* b : box->buttons())
            buttons.append(b->text());
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QLatin1String("Cancelar"))
                b->click();
    });
    QVERIFY(
        !MessageBoxes::current().confirm(QStringLiteral("Aplicar percentual"), QStringLiteral("Gravar?")));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("Cancelar"), QStringLiteral("OK")}));
}

QTEST_MAIN(TestQtTexts)
#include "tst_qt_texts.moc"
