#pragma once
// A loopback peer that plays a server (or someone between the program and it) asking for the
// password in clear: it sends a MySQL handshake without TLS for mysql_native_password, and after
// the client's first answer switches the login to mysql_clear_password. Everything the client
// sends is kept, so that a test can look for the password in it.
//
// Ownership: owns its listening socket and the thread that serves one connection at a time.
// Errors: the constructor throws std::runtime_error when it cannot listen.
#include <QByteArray>

#include <atomic>
#include <mutex>
#include <thread>

class ClearTextAsker {
public:
    ClearTextAsker();
    ~ClearTextAsker();
    ClearTextAsker(const ClearTextAsker&) = delete;
    ClearTextAsker& operator=(const ClearTextAsker&) = delete;

    int port() const { return m_port; }
    // Every byte received so far, over all connections.
    QByteArray received() const;

private:
    void serve();
    void serveOne(int client);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QByteArray m_received;
    std::thread m_thread;
};
