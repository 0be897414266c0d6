#pragma once
// The real pointer of an X display, driven by xdotool, for what only a window manager does with it
// (moves, resizes, maximising). The tool runs while the caller's event loop keeps turning, so the
// windows handle the pointer's events as it goes.
#include <QPoint>
#include <QStringList>

namespace RealPointer {
bool available();
// Runs xdotool with these arguments; false (with a warning) when it fails.
bool run(const QStringList& args);
// Presses the button at `from` (global), travels by `drag` in five steps with pauses, releases.
bool drag(const QPoint& from, const QPoint& drag, int button = 1);
// Two clicks of the left button at `at` (global), as close together as a double click.
bool doubleClick(const QPoint& at);
} // namespace RealPointer
