/*
 * Keeps one process-wide record of the current wait, which nested scopes share through a depth
 * counter. The outermost scope starts the clock, check() calls busyBegan() once the glance has
 * passed, and the outermost destructor calls busyEnded() only if that happened. Scopes and checks
 * on threads other than the owner return at once, leaving the record alone.
 */
#include "platform/db/ServerBusy.h"

#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

struct BusyState {
    BusyNotifier* notifier = nullptr;
    std::chrono::milliseconds glance{200};
    int depth = 0;
    std::thread::id owner = std::this_thread::get_id(); // where the notifier was installed
    Clock::time_point startedAt;
    bool shown = false;
};

// Built on first use, so until setNotifier() is called the owner is the thread that got here
// first.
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
    BusyState& s = state();
    if (s.depth++ == 0) {
        s.startedAt = Clock::now();
        s.shown = false;
    }
}

ServerBusy::~ServerBusy() {
    if (!onOwnerThread())
        return;
    BusyState& s = state();
    if (--s.depth > 0 || !s.shown)
        return;
    // Cleared before the call, so isShown() is already false inside busyEnded().
    s.shown = false;
    if (s.notifier)
        s.notifier->busyEnded();
}

void ServerBusy::check() {
    if (!onOwnerThread())
        return;
    BusyState& s = state();
    if (s.depth == 0 || s.shown || !s.notifier || Clock::now() - s.startedAt < s.glance)
        return;
    // Set before the call, so a check() made from within busyBegan() returns early and does not
    // announce the wait twice.
    s.shown = true;
    s.notifier->busyBegan();
}

std::chrono::milliseconds ServerBusy::untilBusy() {
    if (!onOwnerThread())
        return std::chrono::milliseconds(0);
    const BusyState& s = state();
    if (s.depth == 0 || s.shown || !s.notifier)
        return std::chrono::milliseconds(0);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(s.startedAt + s.glance - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

// The calling thread becomes the owner, even when the notifier is null. Change threads only while
// no scope is open, since a scope's destructor compares its thread with the owner of that moment.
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
