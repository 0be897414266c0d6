/*
 * Turns a caught exception into one box's text, or into nothing for an Abort. refuse() is the
 * other end of that path: it shows its own box first, then raises the Abort that handleException()
 * swallows.
 */
#include "platform/widgets/ErrorHandler.h"

#include "platform/db/DbError.h"
#include "platform/db/ServerErrorText.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/WaitCursor.h"

#include <QApplication>

QString withFullStop(const QString& text) {
    // "Falha" gains a stop because "a" is above "."; a text ending in "!" or ")" stays as it is,
    // since both codes are lower.
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
}

QString applicationTitle() {
    const QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

void handleException(std::exception_ptr error) {
    QString text;
    try {
        // Rethrown to sort it by type: Abort and bad_alloc derive from std::exception, so their
        // handlers must stay ahead of the general one.
        std::rethrow_exception(error);
    } catch (const Abort&) {
        return;
    } catch (const DbError& e) {
        text = e.explained() ? e.text() : ServerErrorText::forBox(e.code(), e.text());
    } catch (const std::bad_alloc&) {
        text = QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    // A server's text can be any length (a statement quoted back, a description): cut it so that
    // the box fits on the screen.
    text = MessageBoxes::fitted(withFullStop(text));
    // Taking the count also resets it to zero, so the same keys are not reported twice.
    if (const int keys = WaitCursor::instance()->takeKeysNotUsed())
        text += keys == 1
                    ? QStringLiteral("\n\n1 tecla digitada durante a espera não foi usada.")
                    : QStringLiteral("\n\n%1 teclas digitadas durante a espera não foram usadas.").arg(keys);
    MessageBoxes::current().showError(applicationTitle(), text);
}

void refuse(const QString& text) {
    MessageBoxes::current().showRefusal(text);
    throw Abort();
}
