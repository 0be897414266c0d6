/*
 * Forwards TCP connections between a loopback port and a target, with one background thread doing
 * all the socket work in a poll loop. The controls defined here post a command under the mutex,
 * write to a wake pipe and block until the loop has carried it out. The relayed pairs, the flags,
 * the delay and the cut budget can therefore be plain locals of run(), touched by that thread
 * alone. Bytes read from one side wait as timed chunks in a queue and leave on the other side in
 * the order they came.
 */
#include "tests/support/TcpRelay.h"

#include "tests/support/TestDatabase.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

enum Command { None, CutAll, CutAfter, Refuse, Delay, Hold, Stop };

constexpr size_t kChunk = 64 * 1024;

// The bytes of one recv and the moment they may leave. `sent` marks how far a partial send got, so
// the next one resumes there.
struct Chunk {
    Clock::time_point due;
    std::string bytes;
    size_t sent = 0;
};

void setNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Resets the caller's variable to -1, so closing twice does nothing and cannot hit a descriptor
// number that has been reused since. run() also takes -1 as the mark of a finished pair.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A blocking connect to the target; -1 when it cannot be reached.
int connectTo(const QByteArray& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.constData(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    // Tries each resolved address in turn; a failed connect resets fd to -1, which keeps the loop
    // going.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0)
            closeFd(fd);
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}
} // namespace

// Owns both sockets of one relayed connection: destroying a Pair closes them, which is how cuts
// and stop() end connections. Each queue is named after the side it is sent to, so toServer holds
// what the client wrote.
struct TcpRelay::Pair {
    int client = -1;
    int server = -1;
    bool clientEof = false;
    bool serverEof = false;
    std::deque<Chunk> toServer, toClient;

    ~Pair() {
        closeFd(client);
        closeFd(server);
    }
};

TcpRelay::TcpRelay(const QString& targetHost, int targetPort) {
    const ConnectionSettings server = TestDatabase::serverSettings();
    m_targetHost = (targetHost.isEmpty() ? server.server : targetHost).toUtf8();
    // A positive argument wins, then the configured port; a configured 0 means MySQL's default,
    // 3306.
    m_targetPort = targetPort > 0 ? targetPort : (server.port == 0 ? 3306 : server.port);

    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname() below reads back which.
    addr.sin_port = 0;
    socklen_t length = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        // The destructor does not run when the constructor throws, so the socket is closed here.
        // The pipe is made last and needs no cleanup.
        closeFd(m_listen);
        throw std::runtime_error("the relay cannot listen on 127.0.0.1");
    }
    m_port = ntohs(addr.sin_port);
    // The accept loop in run() goes on until accept4() fails; a blocking listener would stall the
    // whole relay once no connection is waiting.
    setNonBlocking(m_listen);
    m_thread = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay() {
    stop();
}

ConnectionSettings TcpRelay::withRelay(ConnectionSettings settings) const {
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = m_port;
    return settings;
}

void TcpRelay::cutAll() {
    command(CutAll);
}
void TcpRelay::cutAfterServerBytes(std::int64_t bytes) {
    command(CutAfter, bytes);
}
void TcpRelay::setRefuse(bool on) {
    command(Refuse, on ? 1 : 0);
}
void TcpRelay::setHoldReplies(bool on) {
    command(Hold, on ? 1 : 0);
}

void TcpRelay::setDelay(int milliseconds) {
    command(Delay, milliseconds);
}

void TcpRelay::stop() {
    {
        // The lock is released before command(), which takes the same non-recursive mutex.
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
    }
    command(Stop);
    if (m_thread.joinable())
        m_thread.join();
    // m_stopped is set only now because command() ignores everything once it is true, Stop
    // included. The descriptors are closed after the join, since the loop polls them until it
    // ends.
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    closeFd(m_listen);
    closeFd(m_wake[0]);
    closeFd(m_wake[1]);
}

// Only the arrival of a byte matters, not its value. If the pipe is full the write fails, but the
// pipe is then readable anyway and poll() still wakes.
void TcpRelay::wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
}

void TcpRelay::command(int what, std::int64_t value) {
    std::unique_lock lock(m_mutex);
    if (m_stopped)
        return;
    // One command at a time: a second caller waits until the first one's command is done.
    m_done.wait(lock, [this] { return m_commandDone == m_commandSeq; });
    m_command = what;
    m_commandValue = value;
    // With both counters at 4, this command becomes number 5 and the caller sleeps until
    // m_commandDone reaches 5. Waiting releases the mutex, which the loop needs to run the
    // command.
    const std::uint64_t seq = ++m_commandSeq;
    wake();
    // The test is >= because another caller's command may have finished as well before this thread
    // wakes.
    m_done.wait(lock, [this, seq] { return m_commandDone >= seq; });
}

void TcpRelay::run() {
    std::vector<std::unique_ptr<Pair>> pairs;
    bool refuse = false;
    int delayMs = 0;
    bool hold = false;           // the server's bytes wait here, as behind a link that went dead
    std::int64_t cutBudget = -1; // server-to-program bytes still allowed before a cut; -1: none

    // Clearing the vector closes the sockets through ~Pair. The budget is disarmed too, so
    // connections made later are not cut by it.
    auto cutEverything = [&] {
        m_cut += int(pairs.size());
        pairs.clear();
        m_active = 0;
        cutBudget = -1;
    };

    for (;;) {
        // What to wait for: commands, new connections, readable sides, chunks that are due.
        std::vector<pollfd> fds;
        // The order is fixed: wake pipe at 0, listener at 1, then two entries per pair, so pair 1
        // has its client at 4 and its server at 5.
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listen, POLLIN, 0});
        const Clock::time_point now = Clock::now();
        Clock::time_point nextDue = Clock::time_point::max();
        for (const auto& p : pairs) {
            // A socket at end of stream stays readable, so POLLIN is no longer asked for it.
            short clientEvents = p->clientEof ? 0 : POLLIN;
            short serverEvents = p->serverEof ? 0 : POLLIN;
            // POLLOUT is asked only when the front chunk is due, as an idle socket is nearly
            // always writable and would wake the loop constantly. Held replies ask for neither
            // POLLOUT nor a timeout.
            if (!p->toClient.empty() && !hold) {
                if (p->toClient.front().due <= now)
                    clientEvents |= POLLOUT;
                else
                    nextDue = std::min(nextDue, p->toClient.front().due);
            }
            if (!p->toServer.empty()) {
                if (p->toServer.front().due <= now)
                    serverEvents |= POLLOUT;
                else
                    nextDue = std::min(nextDue, p->toServer.front().due);
            }
            fds.push_back({p->client, clientEvents, 0});
            fds.push_back({p->server, serverEvents, 0});
        }
        // Without a pending due time the wait has no limit. Otherwise it is rounded up: 0.4 ms
        // left gives 1, where 0 would spin until the chunk is due.
        int timeout = -1;
        if (nextDue != Clock::time_point::max())
            timeout = int(std::chrono::ceil<std::chrono::milliseconds>(nextDue - now).count());
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR)
            break;

        if (fds[0].revents & POLLIN) {
            char sink[64];
            while (::read(m_wake[0], sink, sizeof sink) > 0) {
            }
            std::lock_guard lock(m_mutex);
            if (m_commandDone != m_commandSeq) {
                const std::int64_t value = m_commandValue;
                switch (m_command) {
                case CutAll:
                    cutEverything();
                    break;
                case CutAfter:
                    // A budget of 0 is armed as well: the cut comes when the next server chunk is
                    // due, before any of its bytes go.
                    cutBudget = value < 0 ? -1 : value;
                    break;
                case Refuse:
                    refuse = value != 0;
                    break;
                case Delay:
                    delayMs = int(std::max<std::int64_t>(0, value));
                    break;
                case Hold:
                    hold = value != 0;
                    break;
                case Stop:
                    // Unlike a cut, stopping does not add these pairs to m_cut.
                    pairs.clear();
                    m_active = 0;
                    break;
                }
                const bool stopping = m_command == Stop;
                m_commandDone = m_commandSeq;
                m_done.notify_all();
                if (stopping)
                    return;
            }
            continue; // the pairs may be gone: poll again
        }

        if (fds[1].revents & POLLIN) {
            for (;;) {
                int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    break;
                ++m_accepted;
                if (refuse) {
                    ++m_refused;
                    ::close(client);
                    continue;
                }
                // This connect blocks the relay's thread, so other pairs and commands wait for it.
                // A failure counts as accepted but not as refused.
                int server = connectTo(m_targetHost, m_targetPort);
                if (server < 0) {
                    ::close(client);
                    continue;
                }
                const int one = 1;
                setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                setNonBlocking(client);
                setNonBlocking(server);
                auto p = std::make_unique<Pair>();
                p->client = client;
                p->server = server;
                pairs.push_back(std::move(p));
                ++m_active;
            }
        }

        // The new pairs have no entry in fds yet: only the first `polled` ones are looked at.
        const size_t polled = (fds.size() - 2) / 2;
        bool cutNow = false;
        for (size_t i = 0; i < polled && !cutNow; ++i) {
            Pair& p = *pairs[i];
            const pollfd& c = fds[2 + 2 * i];
            const pollfd& s = fds[3 + 2 * i];
            // The delay is fixed when a chunk is read; changing it later does not move chunks
            // already queued.
            const Clock::time_point due = Clock::now() + std::chrono::milliseconds(delayMs);
            auto readSide = [&](int fd, short revents, bool& eof, std::deque<Chunk>& queue) {
                if (eof || !(revents & (POLLIN | POLLHUP | POLLERR)))
                    return;
                std::string buffer(kChunk, '\0');
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n > 0) {
                    buffer.resize(size_t(n));
                    queue.push_back({due, std::move(buffer), 0});
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    // A read error counts as an end too. The pair is not closed here, because the
                    // queue may still hold bytes to pass on.
                    eof = true;
                }
            };
            readSide(p.client, c.revents, p.clientEof, p.toServer);
            readSide(p.server, s.revents, p.serverEof, p.toClient);

            // Returns false only when the send fails for good, which closes the pair; a full
            // socket buffer is no failure. A spent budget is reported through cutNow instead.
            auto writeSide = [&](int fd, std::deque<Chunk>& queue, bool toProgram) -> bool {
                if (toProgram && hold)
                    return true;
                const Clock::time_point at = Clock::now();
                while (!queue.empty() && queue.front().due <= at) {
                    Chunk& chunk = queue.front();
                    size_t length = chunk.bytes.size() - chunk.sent;
                    // The budget is shared by all pairs. With 100 left and a chunk of 250, 100
                    // bytes go, the budget reaches 0 and the other 150 are dropped with the pair.
                    if (toProgram && cutBudget >= 0)
                        length = std::min<size_t>(length, size_t(cutBudget));
                    if (length > 0) {
                        // Bytes for the program are counted before they go: once the program has
                        // read them, a test that asks finds them counted.
                        if (toProgram)
                            m_serverBytes += std::int64_t(length);
                        const ssize_t n = ::send(fd, chunk.bytes.data() + chunk.sent, length, MSG_NOSIGNAL);
                        // Takes back what was not sent: of 1000 counted with 600 accepted, 400 are
                        // subtracted; after an error, all 1000.
                        if (toProgram)
                            m_serverBytes -= std::int64_t(length) - std::max<std::int64_t>(n, 0);
                        if (n < 0)
                            return errno == EAGAIN || errno == EINTR;
                        chunk.sent += size_t(n);
                        if (toProgram && cutBudget >= 0)
                            cutBudget -= n;
                    }
                    if (toProgram && cutBudget == 0) {
                        cutNow = true;
                        return true;
                    }
                    if (chunk.sent < chunk.bytes.size())
                        return true;
                    queue.pop_front();
                }
                return true;
            };
            // Tried on every pass whatever poll() reported; a socket that is not writable just
            // gives EAGAIN.
            bool alive = writeSide(p.client, p.toClient, true);
            if (cutNow)
                break;
            alive = writeSide(p.server, p.toServer, false) && alive;
            // A side that has ended closes the pair once what it sent has been passed on.
            if (!alive || (p.clientEof && p.toServer.empty()) || (p.serverEof && p.toClient.empty())) {
                // Only marked with -1 here: erasing inside the loop would shift the pairs against
                // their entries in fds.
                closeFd(p.client);
                closeFd(p.server);
            }
        }
        if (cutNow) {
            cutEverything();
            continue;
        }
        const auto before = pairs.size();
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const auto& p) { return p->client < 0; }),
                    pairs.end());
        m_active -= int(before - pairs.size());
    }
}
