/*
 * Turns each pointer gesture into one xdotool command line and runs it as a child process. drag()
 * and doubleClick() only build the argument list, with sleeps between the steps to give the
 * windows time to react. run() starts the tool, waits in a way that keeps the Qt event loop
 * turning, and reports whether it ended normally with exit code 0.
 */
#include "tests/support/RealPointer.h"

#include <QDebug>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {
constexpr int kWait = 10000;
}

bool RealPointer::available() {
    return !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

bool RealPointer::run(const QStringList& args) {
    // Run asynchronously: the windows must handle the pointer's events while the tool runs.
    QProcess tool;
    // The spy listens before the start, so a tool that ends quickly is still noticed. If it has
    // already ended by the state check below, waiting for another signal would use up the full 30
    // seconds.
    QSignalSpy finished(&tool, &QProcess::finished);
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForStarted(kWait))
        return false;
    if (tool.state() != QProcess::NotRunning && !finished.wait(3 * kWait))
        return false;
    const bool ok = tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (!ok)
        qWarning() << "xdotool" << args << "failed:" << tool.readAllStandardError();
    return ok;
}

bool RealPointer::drag(const QPoint& from, const QPoint& drag, int button) {
    const QString b = QString::number(button);
    QStringList args{QStringLiteral("mousemove"),
                     QString::number(from.x()),
                     QString::number(from.y()),
                     QStringLiteral("sleep"),
                     QStringLiteral("0.2"),
                     QStringLiteral("mousedown"),
                     b,
                     QStringLiteral("sleep"),
                     QStringLiteral("0.2")};
    constexpr int steps = 5;
    // A null drag adds no moves: the button is pressed and released in place.
    for (int i = 1; i <= steps && !drag.isNull(); ++i) {
        // Multiplying first makes the last step land exactly on from + drag: 12 pixels stop at 2,
        // 5, 7, 10 and 12, while dividing first would round to 2 and end at 10.
        const QPoint p = from + drag * i / steps;
        args << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y())
             << QStringLiteral("sleep") << QStringLiteral("0.15");
    }
    args << QStringLiteral("mouseup") << b << QStringLiteral("sleep") << QStringLiteral("0.2");
    return run(args);
}

bool RealPointer::doubleClick(const QPoint& at) {
    return run({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"),
                QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                QStringLiteral("80"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.3")});
}
