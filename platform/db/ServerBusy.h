#pragma once
// The one place where the data layer says that the program is waiting for the server.
//
// Every call that waits for the server (connecting, preparing, executing, fetching) runs inside a
// ServerBusy scope. Scopes nest: a listing's many fetches count as one wait. When the outermost
// scope has lasted longer than a glance, the notifier installed by the user-interface layer is told
// once that a wait began, then asked every tick whether to go on waiting, and told again when the
// scope ends, also when it ends by an error.
//
// The data layer links no widgets: what "busy" looks like (the wait cursor, the window that offers
// to give the wait up) is the notifier's. Waits count on the thread that installed the notifier
// (the GUI thread) only: a call made on a helper thread, while the GUI thread holds its own scope
// around waiting for that helper, counts for nothing, and the notifier is never called from it.
#include <chrono>

class BusyNotifier {
public:
    virtual ~BusyNotifier() = default;
    // A wait has outlasted a glance.
    virtual void busyBegan() = 0;
    // Asked every tick while that wait goes on; false gives the wait up. `rows` is what the reading
    // calls of the wait reported (zero: none).
    virtual bool stillWaiting(std::chrono::milliseconds elapsed, long long rows) {
        (void)elapsed;
        (void)rows;
        return true;
    }
    // That wait is over (only after busyBegan); `failed` when it ended by an error.
    virtual void busyEnded(bool failed) = 0;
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
    // check(), then, once the wait counts as busy, asks the notifier at most once a tick whether to
    // go on. False once the user gave the outermost wait up: the caller must end its call.
    static bool keepWaiting();
    // How long a caller may block before it should call keepWaiting() again; negative: for ever
    // (no notifier, or not on its thread).
    static std::chrono::milliseconds untilNextCheck();
    // Between two questions to the notifier while a wait shows.
    static constexpr std::chrono::milliseconds tick{100};

    // Marks the time this thread handles the window system's events while a call waits (the
    // notifier's ticks, a listing read on a helper thread): nothing those events start may talk to
    // the server until that call is over.
    class HandlingEvents {
    public:
        HandlingEvents();
        ~HandlingEvents();
        HandlingEvents(const HandlingEvents&) = delete;
        HandlingEvents& operator=(const HandlingEvents&) = delete;
    };
    static bool handlingEvents();

    // Whether the user gave up the outermost wait now in progress. Readable on any thread, so that
    // a helper thread whose read failed because of it can say so.
    static bool cancelled();
    // Rows read so far by the outermost wait: any thread may add them as it reads.
    static void addProgress(long long rows);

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

private:
    int m_uncaught = 0; // exceptions in flight when the scope began: more at its end is a failure
};
