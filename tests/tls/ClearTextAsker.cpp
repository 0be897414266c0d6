/*
 * Plays a small MySQL server without TLS on a loopback port, which asks every client that answers
 * its greeting to send the password in clear text, and keeps the raw bytes received. A background
 * thread serves one client at a time: greeting, the client's answer, the request to switch method,
 * and whatever comes back. The bytes of all clients add up in one buffer under a mutex, which
 * received() copies.
 */
#include "tests/tls/ClearTextAsker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {
// Frames a payload as MySQL does: three length bytes, lowest first, then the sequence number. A
// payload of 300 bytes starts with 2C 01 00.
QByteArray packet(quint8 sequence, const QByteArray& payload) {
    QByteArray p;
    p.append(char(payload.size() & 0xff)).append(char((payload.size() >> 8) & 0xff));
    p.append(char((payload.size() >> 16) & 0xff)).append(char(sequence));
    return p + payload;
}

void putInt(QByteArray& to, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        to.append(char((value >> (8 * i)) & 0xff));
}

// Protocol 10 with the capabilities of a server of today, but without TLS (no CLIENT_SSL).
QByteArray greeting() {
    const quint32 caps = 1 /* LONG_PASSWORD */ | 2 /* FOUND_ROWS */ | 4 /* LONG_FLAG */ |
                         8 /* CONNECT_WITH_DB */ | 512 /* PROTOCOL_41 */ | 8192 /* TRANSACTIONS */ |
                         32768 /* SECURE_CONNECTION */ | (1u << 16) /* MULTI_STATEMENTS */ |
                         (1u << 17) /* MULTI_RESULTS */ | (1u << 19) /* PLUGIN_AUTH */;
    QByteArray g;
    g.append(char(10)).append("8.0.36-asker").append('\0');
    putInt(g, 7, 4);                       // thread id
    g.append("abcdefgh");                  // scramble, first part
    g.append('\0');                        // filler
    // The flags add up to 0x000BA20F: 0xA20F goes here as 0F A2, and 0x000B follows after the
    // status as 0B 00.
    putInt(g, caps & 0xffff, 2);           // capabilities, lower half
    g.append(char(33));                    // utf8_general_ci
    putInt(g, 2, 2);                       // status: autocommit
    putInt(g, caps >> 16, 2);              // capabilities, upper half
    // 8 bytes in the first part, 12 in the second and the closing zero make 21.
    g.append(char(21));                    // length of the scramble
    g.append(QByteArray(10, '\0'));        // reserved
    g.append("ijklmnopqrst").append('\0'); // scramble, second part
    g.append("mysql_native_password").append('\0');
    return g;
}

// Reads one packet; empty when the client closed or sent nothing within five seconds.
QByteArray readPacket(int socket, QByteArray& all) {
    QByteArray header;
    auto readSome = [&](QByteArray& into, int wanted) {
        while (into.size() < wanted) {
            // The five seconds start again with each read, so a slow packet may take longer in
            // all.
            pollfd p{socket, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return false;
            char buffer[4096];
            // Never asks for more than this packet still lacks, so the next packet's bytes stay in
            // the socket.
            const ssize_t n =
                ::read(socket, buffer, std::min<size_t>(sizeof buffer, size_t(wanted - into.size())));
            if (n <= 0)
                return false;
            into.append(buffer, int(n));
            // Recorded as they arrive, headers included, so even a packet broken off midway leaves
            // its bytes in `all`.
            all.append(buffer, int(n));
        }
        return true;
    };
    if (!readSome(header, 4))
        return QByteArray();
    // The casts keep bytes from 0x80 up from turning negative where char is signed.
    const int length = quint8(header[0]) | (quint8(header[1]) << 8) | (quint8(header[2]) << 16);
    QByteArray payload;
    if (!readSome(payload, length))
        return QByteArray();
    return payload;
}

// Continues after partial writes and gives up silently on an error.
void writeAll(int socket, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(socket, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}
} // namespace

ClearTextAsker::ClearTextAsker() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("ClearTextAsker: cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

ClearTextAsker::~ClearTextAsker() {
    // The thread must end before its listener is closed. It sees the flag within about 50 ms when
    // idle, but finishes a client it is serving first.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

QByteArray ClearTextAsker::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

void ClearTextAsker::serve() {
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        serveOne(client);
        ::close(client);
    }
}

void ClearTextAsker::serveOne(int client) {
    QByteArray all;
    writeAll(client, packet(0, greeting()));
    // The client's answer for mysql_native_password, then the switch: 0xFE, the method, its data.
    if (!readPacket(client, all).isEmpty()) {
        QByteArray change;
        change.append(char(0xfe)).append("mysql_clear_password").append('\0');
        // Sequence 2 follows the greeting's 0 and the client's 1.
        writeAll(client, packet(2, change));
        // The result is not needed: anything that came is already in `all`.
        readPacket(client, all);
    }
    // Locked only after the exchange, so received() never waits on the network and sees a client's
    // bytes all together.
    std::lock_guard lock(m_mutex);
    m_received += all;
}
