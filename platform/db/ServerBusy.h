#pragma once
// The one place where the data layer says that the program is waiting for the server.
//
// Every call that waits for the server (connecting, preparing, executing, fetching) runs inside a
// ServerBusy scope. Scopes nest: a listing's many fetches count as one wait. When the outermost
// scope has lasted longer than a glance, the notifier installed by the user-interface layer is told
// once that a wait began, and told again when the scope ends, also when it ends by an error.
//
// The data layer links no widgets: what "busy" looks like (the wait cursor) is the notifier's.
// Waits count on the thread that installed the notifier (the GUI thread) only: a call made on a
// helper thread, while the GUI thread holds its own scope around waiting for that helper, counts
// for nothing, and the notifier is never called from it.
#include <chrono>

class BusyNotifier {
public:
    virtual ~BusyNotifier() = default;
    // A wait has outlasted a glance.
    virtual void busyBegan() = 0;
    // That wait is over (only after busyBegan).
    virtual void busyEnded() = 0;
};

class ServerBusy {
public:
    ServerBusy();
    ~ServerBusy();
    ServerBusy(const ServerBusy&) = delete;
    ServerBusy& operator=(const ServerBusy&) = delete;

    // Tells the notifier when the outermost wait has outlasted the glance. Cheap; called between
    // the steps of a call and while waiting on the socket.
    static void check();
    // How much longer the outermost wait may last before it counts as busy; zero when it already
    // does or when no notifier listens.
    static std::chrono::milliseconds untilBusy();

    // The notifier in use (nullptr: none); the caller keeps ownership.
    static void setNotifier(BusyNotifier* notifier);
    static BusyNotifier* notifier();
    // Longer than this counts as busy (about 0,2 s by default).
    static void setGlance(std::chrono::milliseconds glance);
    static std::chrono::milliseconds glance();
    // Whether the notifier has been told of the wait now in progress.
    static bool isShown();
    // Whether waits on this thread are watched (the thread that installed the notifier): calls on
    // any other thread may as well block plainly.
    static bool watchesThisThread();
};
