#pragma once
// What a long wait for the server looks like: the wait cursor over every window of the program,
// from the moment the wait outlasts a glance until the call returns (also when it fails).
//
// The GUI thread blocks while it waits, so input piles up meanwhile. Keys typed then are kept and
// reach the program in order afterwards, so that fast typing across a save loses nothing. A mouse
// click given while the cursor showed is dropped, so that a click on "Saída" during a lock wait
// does not close the program a minute later: its press is taken away where the window system
// hands it over, before Qt sees it (a release alone acts on nothing). On X11 that is every press
// before a mark the program sends itself through the X server as the wait ends; on Windows, the
// presses still in the thread's message queue.
#include "platform/db/ServerBusy.h"

#include <functional>

class WaitCursor : public BusyNotifier {
public:
    // Installs the one wait cursor as the data layer's busy notifier (once; later calls do nothing).
    static void install();
    static WaitCursor* instance();

    void busyBegan() override;
    void busyEnded() override;

    // Whether the wait cursor shows now.
    bool isShowing() const { return m_showing; }
    // Runs right after the wait cursor has been put up, while the wait goes on: lets tests see what
    // the user sees, or act as the user would during the wait.
    std::function<void()> onShown;

private:
    WaitCursor() = default;
    bool m_showing = false;
};
