#include "platform/db/ServerCall.h"

#include "platform/db/DbError.h"

#include <algorithm>
#include <chrono>
#include <climits>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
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
void shutSocket(SOCKET socket) {
    ::shutdown(socket, SD_BOTH);
}
#else
using PollFd = pollfd;
int pollOnce(PollFd* fd, int timeoutMs) {
    return ::poll(fd, 1, timeoutMs);
}
bool interrupted() {
    return errno == EINTR;
}
void shutSocket(int socket) {
    ::shutdown(socket, SHUT_RDWR);
}
#endif
} // namespace

namespace ServerCall {

void abandonSocket(my_socket socket) {
    shutSocket(socket);
}

void refuseNested() {
    throw DbError(
        QStringLiteral("O programa ainda aguarda o servidor: tente de novo quando a espera terminar"));
}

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
    const auto deadline = steady_clock::now() + milliseconds(timed ? mysql_get_timeout_value_ms(mysql) : 0);

    for (;;) {
        if (!ServerBusy::keepWaiting()) {
            // The user gave the wait up. Shutting the socket makes the client library's next read
            // or write fail at once as a lost connection, which closes the session; the server
            // rolls back whatever the session left open when it sees the connection go.
            shutSocket(fd.fd);
            return status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
        }
        long long waitMs = -1; // for ever
        if (timed)
            waitMs =
                std::max<long long>(0, duration_cast<milliseconds>(deadline - steady_clock::now()).count());
        // Wake up when the wait outlasts a glance, to say so, and then every tick, to ask whether
        // the user still wants to wait.
        const long long checkMs = ServerBusy::untilNextCheck().count();
        if (checkMs >= 0 && (waitMs < 0 || checkMs < waitMs))
            waitMs = checkMs;
        fd.revents = 0;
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
            return ready & status ? ready & status : status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE);
        }
        if (timed && steady_clock::now() >= deadline)
            return MYSQL_WAIT_TIMEOUT;
    }
}

} // namespace ServerCall
