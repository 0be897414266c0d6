// The program's start-up order around the single-instance guard, with a small window in place of the
// main window. It reports on stdout, one word a line: "shown" when its window is shown, "activated"
// when a later instance brought it to the front, "state <normal|minimized|...>" when the window's
// state changes, "end" after the message loop. --minimized shows the window minimised.
#include "app/SingleInstance.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QByteArray& line) {
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

QByteArray stateName(Qt::WindowStates state) {
    if (state & Qt::WindowMinimized)
        return "minimized";
    if (state & Qt::WindowMaximized)
        return "maximized";
    if (state & Qt::WindowFullScreen)
        return "fullscreen";
    return "normal";
}

class HostWindow : public QWidget {
protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        say("shown");
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange)
            say("state " + stateName(windowState()));
    }
};

} // namespace

int main(int argc, char** argv) {
    // Start-up step 1: before the application object exists.
    SingleInstance& guard =
        SingleInstance::detect(SingleInstance::currentExecutablePath(QString::fromLocal8Bit(argv[0])));

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));

    HostWindow window;
    window.setWindowTitle(QStringLiteral("guard_host %1").arg(QCoreApplication::applicationPid()));
    window.resize(240, 120);
    guard.setActivationObserver([] { say("activated"); });
    guard.reactToEarlierInstance(&window);

    if (!guard.terminating()) {
        if (app.arguments().contains(QStringLiteral("--minimized")))
            window.showMinimized();
        else
            window.show();
    }
    const int rc = app.exec();
    say("end");
    return rc;
}
