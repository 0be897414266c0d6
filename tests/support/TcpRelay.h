#pragma once
// A loopback TCP relay between the program and the test server, so that a test can cut, refuse and
// slow down the program's connection at the moment it chooses, while the server itself runs on.
//
// The relay listens on 127.0.0.1 on a port of its own (port()) and forwards every connection it
// accepts to the target (by default the private test server of FCP_TEST_HOST and FCP_TEST_PORT),
// bytes both ways, in a thread of its own. Point a Connection at it with withRelay().
//
// Ownership: owns its thread, its listening socket and every relayed connection; stop() (or the
// destructor) ends them all. Controls may be called from any thread; each takes effect before it
// returns.
// Errors: the constructor throws std::runtime_error when it cannot listen; a connection whose
// target cannot be reached is closed at once, as a refused one is.
#include "platform/db/Connection.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class TcpRelay {
public:
    // targetPort 0: the test server's port (FCP_TEST_PORT); empty targetHost: FCP_TEST_HOST.
    explicit TcpRelay(const QString& targetHost = QString(), int targetPort = 0);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    int port() const { return m_port; }
    // These settings, pointed at the relay instead of the server.
    ConnectionSettings withRelay(ConnectionSettings settings) const;

    // Closes every current connection at once, both towards the program and towards the server.
    void cutAll();
    // Cuts every connection as soon as this many more bytes have gone from the server to the
    // program (the bytes before the cut are delivered, the rest never is). A result is thus cut in
    // its middle at the same place on every run. Negative: disarmed.
    void cutAfterServerBytes(std::int64_t bytes);
    // While on, a new connection is accepted and closed at once, before any byte passes.
    void setRefuse(bool on);
    // While on, nothing the server sends reaches the program (it is kept, and goes on once off),
    // as behind a relay that holds the replies or a link that died without a word.
    void setHoldReplies(bool on);
    // Every chunk read from either side is held this long before it is forwarded.
    void setDelay(int milliseconds);
    // Connections accepted from now on go to this port of the target host; those open stay where
    // they are, as behind a proxy whose health check has just marked a server down.
    void setTargetPort(int port) { m_targetPort = port; }
    // Ends the thread and every connection; the port stops listening.
    void stop();

    // Connections accepted so far (refused ones included), and how many of them were refused.
    int accepted() const { return m_accepted.load(); }
    int refused() const { return m_refused.load(); }
    // Connections open right now.
    int active() const { return m_active.load(); }
    // Connections cut by cutAll() or cutAfterServerBytes().
    int cut() const { return m_cut.load(); }
    // Bytes passed on from the server to the program so far, over all connections.
    std::int64_t serverBytes() const { return m_serverBytes.load(); }

private:
    struct Pair;
    void run();
    void wake();
    // Runs a command in the relay's thread and waits until it is done.
    void command(int what, std::int64_t value = 0);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    QByteArray m_targetHost;
    std::atomic<int> m_targetPort{0};
    std::thread m_thread;

    std::mutex m_mutex;
    std::condition_variable m_done;
    int m_command = 0;
    std::int64_t m_commandValue = 0;
    std::uint64_t m_commandSeq = 0, m_commandDone = 0;
    bool m_stopped = false;

    std::atomic<int> m_accepted{0}, m_refused{0}, m_active{0}, m_cut{0};
    std::atomic<std::int64_t> m_serverBytes{0};
};
