#pragma once
// What a long wait for the server looks like: the wait cursor over every window of the program,
// from the moment the wait outlasts a glance until the call returns (also when it fails).
//
// While it waits the GUI thread handles no input: input piles up meanwhile, and only the window
// system's other events (painting, the cursor itself) are let through a tick at a time. Keys typed
// then are kept and reach the program in order afterwards, so that fast typing across a save loses
// nothing; when the wait ends in an error, they are taken away before the error's box can take
// them (Enter or Space would close it unread) and the box says how many were not used. A mouse
// click given while the cursor showed is dropped, so that a click on "Saída" during a lock wait
// does not close the program a minute later: its press is taken away where the window system
// hands it over, before Qt sees it (a release alone acts on nothing). On X11 that is every press
// before a mark the program sends itself through the X server as the wait ends; on Windows, the
// presses still in the thread's message queue.
//
// A wait that lasts longer still (windowAfter, about 5 s) puts up the ServerWaitWindow, whose
// "Cancelar" gives the wait up.
#include "platform/db/ServerBusy.h"

#include <QPointer>
#include <chrono>
#include <functional>

class ServerWaitWindow;

class WaitCursor : public BusyNotifier {
public:
    // Installs the one wait cursor as the data layer's busy notifier (once; later calls do nothing).
    static void install();
    static WaitCursor* instance();

    void busyBegan() override;
    bool stillWaiting(std::chrono::milliseconds elapsed, long long rows) override;
    void busyEnded(bool failed) override;

    // Whether the wait cursor shows now.
    bool isShowing() const { return m_showing; }
    // The window offering to give the wait up, while it shows.
    ServerWaitWindow* waitWindow() const;
    // How long a wait lasts before the window shows.
    void setWindowAfter(std::chrono::milliseconds after) { m_windowAfter = after; }
    std::chrono::milliseconds windowAfter() const { return m_windowAfter; }
    // Keys typed during a wait that failed, not used; reading resets it.
    int takeKeysNotUsed();

    // Run right after the wait cursor has been put up, and right after the window has shown,
    // while the wait goes on: let tests see what the user sees, or act as the user would.
    std::function<void()> onShown;
    std::function<void(ServerWaitWindow*)> onWindowShown;

private:
    WaitCursor() = default;
    // Takes away the keys still queued for the program; returns how many were pressed.
    static int dropQueuedKeys();
    bool m_showing = false;
    std::chrono::milliseconds m_windowAfter{5000};
    QPointer<ServerWaitWindow> m_window;
    int m_keysNotUsed = 0;
};
