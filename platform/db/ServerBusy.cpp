/*
 * Keeps one shared record of the current wait for the server and decides when the notifier hears
 * of it. Scopes on the owner thread count a depth: the first starts the clock, check() announces
 * the wait once it outlasts the glance, keepWaiting() asks whether to go on, and the last scope to
 * close ends it. Scopes on other threads leave the record alone, though those threads can read the
 * cancel flag and add rows.
 */
#include "platform/db/ServerBusy.h"

#include <atomic>
#include <exception>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

struct BusyState {
    BusyNotifier* notifier = nullptr;
    std::chrono::milliseconds glance{200};
    int depth = 0;
    std::thread::id owner = std::this_thread::get_id(); // where the notifier was installed
    Clock::time_point startedAt;
    Clock::time_point askedAt;
    bool shown = false;
    // Atomic, like `rows`, because helper threads reach them while the owner thread is waiting.
    std::atomic<bool> cancelled{false};
    std::atomic<long long> rows{0};
};

BusyState& state() {
    static BusyState s;
    return s;
}

bool onOwnerThread() {
    return std::this_thread::get_id() == state().owner;
}
} // namespace

ServerBusy::ServerBusy() {
    if (!onOwnerThread())
        return;
    m_uncaught = std::uncaught_exceptions();
    BusyState& s = state();
    if (s.depth++ == 0) {
        s.startedAt = Clock::now();
        s.shown = false;
        s.cancelled = false;
        s.rows = 0;
    }
}

ServerBusy::~ServerBusy() {
    if (!onOwnerThread())
        return;
    BusyState& s = state();
    if (--s.depth > 0 || !s.shown)
        return;
    s.shown = false;
    // A scope opened while an exception is already in flight starts with 1 and, ending normally,
    // still sees 1, so it does not count as failed.
    if (s.notifier)
        s.notifier->busyEnded(std::uncaught_exceptions() > m_uncaught);
}

void ServerBusy::check() {
    if (!onOwnerThread())
        return;
    BusyState& s = state();
    if (s.depth == 0 || s.shown || !s.notifier || Clock::now() - s.startedAt < s.glance)
        return;
    // Set before busyBegan(), so that a check() made from within that call does not announce the
    // wait twice.
    s.shown = true;
    s.askedAt = Clock::now();
    const HandlingEvents handling;
    s.notifier->busyBegan();
}

bool ServerBusy::keepWaiting() {
    check();
    if (!onOwnerThread())
        return !state().cancelled;
    BusyState& s = state();
    if (s.cancelled)
        return false;
    if (!s.shown || !s.notifier)
        return true;
    const Clock::time_point now = Clock::now();
    if (now - s.askedAt < tick)
        return true;
    // Moved on before asking, so that a nested call during stillWaiting() does not ask again at
    // once.
    s.askedAt = now;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - s.startedAt);
    const HandlingEvents handling;
    if (!s.notifier->stillWaiting(elapsed, s.rows))
        s.cancelled = true;
    return !s.cancelled;
}

std::chrono::milliseconds ServerBusy::untilNextCheck() {
    using std::chrono::milliseconds;
    if (!onOwnerThread())
        return milliseconds(-1);
    const BusyState& s = state();
    if (s.depth == 0 || !s.notifier)
        return milliseconds(-1);
    if (s.shown)
        return tick;
    const auto left = std::chrono::duration_cast<milliseconds>(s.startedAt + s.glance - Clock::now());
    // After 150 ms of a 200 ms glance this gives 50. An overdue check gives 0, since a negative
    // value would mean waiting for ever.
    return left.count() > 0 ? left : milliseconds(0);
}

bool ServerBusy::cancelled() {
    return state().cancelled;
}

void ServerBusy::addProgress(long long rows) {
    state().rows += rows;
}

namespace {
thread_local int handlingDepth = 0;
}

ServerBusy::HandlingEvents::HandlingEvents() {
    ++handlingDepth;
}

ServerBusy::HandlingEvents::~HandlingEvents() {
    --handlingDepth;
}

bool ServerBusy::handlingEvents() {
    return handlingDepth > 0;
}

// The calling thread becomes the watched one, also when nullptr is passed.
void ServerBusy::setNotifier(BusyNotifier* notifier) {
    state().notifier = notifier;
    state().owner = std::this_thread::get_id();
}

BusyNotifier* ServerBusy::notifier() {
    return state().notifier;
}

void ServerBusy::setGlance(std::chrono::milliseconds glance) {
    state().glance = glance;
}

std::chrono::milliseconds ServerBusy::glance() {
    return state().glance;
}

bool ServerBusy::isShown() {
    return state().shown;
}

bool ServerBusy::watchesThisThread() {
    return onOwnerThread();
}
