/*
 * Blocks on the connection's socket for the client library's non-blocking calls, waking early when
 * the wait should be announced as busy. ServerCall::run passes each status to waitFor() and feeds
 * the answer back to the library until it asks for nothing more.
 */
#include "platform/db/ServerCall.h"

#include <algorithm>
#include <chrono>
#include <climits>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#include <poll.h>
#endif

namespace {
#ifdef _WIN32
using PollFd = WSAPOLLFD;
int pollOnce(PollFd* fd, int timeoutMs) {
    return WSAPoll(fd, 1, timeoutMs);
}
bool interrupted() {
    return false;
}
#else
using PollFd = pollfd;
int pollOnce(PollFd* fd, int timeoutMs) {
    return ::poll(fd, 1, timeoutMs);
}
// Must be asked straight after poll, before another call can overwrite errno.
bool interrupted() {
    return errno == EINTR;
}
#endif
} // namespace

namespace ServerCall {

int waitFor(MYSQL* mysql, int status) {
    using namespace std::chrono;
    PollFd fd{};
    fd.fd = mysql_get_socket(mysql);
    if (status & MYSQL_WAIT_READ)
        fd.events |= POLLIN;
    if (status & MYSQL_WAIT_WRITE)
        fd.events |= POLLOUT;
#ifndef _WIN32
    // Winsock's poll refuses POLLPRI.
    if (status & MYSQL_WAIT_EXCEPT)
        fd.events |= POLLPRI;
#endif
    // The client library's own time-out (the handshake's 120 s); none for statements.
    const bool timed = status & MYSQL_WAIT_TIMEOUT;
    // Fixed once before the loop, so wake-ups for the glance or a signal do not lengthen the
    // time-out.
    const auto deadline = steady_clock::now() + milliseconds(timed ? mysql_get_timeout_value_ms(mysql) : 0);

    for (;;) {
        ServerBusy::check();
        long long waitMs = -1; // for ever
        // Clamped at zero because poll takes a negative time-out as waiting for ever.
        if (timed)
            waitMs =
                std::max<long long>(0, duration_cast<milliseconds>(deadline - steady_clock::now()).count());
        // Wake up when the wait outlasts a glance, to say so, then wait on.
        const long long glanceMs = ServerBusy::untilBusy().count();
        // With 120000 ms of time-out and 50 ms of glance left, this round waits 50 ms; the next
        // round's check() can then announce the wait.
        if (glanceMs > 0 && (waitMs < 0 || glanceMs < waitMs))
            waitMs = glanceMs;
        fd.revents = 0;
        // poll takes an int, so long waits are capped and resumed by the loop; -1 passes through
        // unchanged.
        const int n = pollOnce(&fd, int(std::min<long long>(waitMs, INT_MAX)));
        if (n < 0) {
            if (interrupted())
                continue;
            // Let the library find out what is wrong with its socket.
            return status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
        }
        if (n > 0) {
            int ready = 0;
            if (fd.revents & (POLLIN | POLLHUP | POLLERR))
                ready |= MYSQL_WAIT_READ;
            if (fd.revents & (POLLOUT | POLLHUP | POLLERR))
                ready |= MYSQL_WAIT_WRITE;
#ifndef _WIN32
            if (fd.revents & POLLPRI)
                ready |= MYSQL_WAIT_EXCEPT;
#endif
            // A hang-up or error marks both directions ready, and the mask keeps what was asked
            // for: a call waiting to read gets MYSQL_WAIT_READ alone and meets the error in its
            // own read.
            return ready & status ? ready & status : status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
        }
        // A poll that returned 0 may only have reached the glance, so the deadline itself is
        // tested before a time-out is reported.
        if (timed && steady_clock::now() >= deadline)
            return MYSQL_WAIT_TIMEOUT;
    }
}

} // namespace ServerCall
