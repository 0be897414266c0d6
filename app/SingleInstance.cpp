#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kRequest[] = "activate\n";
constexpr qsizetype kRequestSize = sizeof(kRequest) - 1;
// Connections waiting for their request; a peer that connects and never writes must not make us
// keep descriptors without end.
constexpr int kMaxClients = 8;
constexpr int kBacklog = 16;

socklen_t fillAddress(sockaddr_un& sa, const QByteArray& address) {
    std::memset(&sa, 0, sizeof sa);
    sa.sun_family = AF_UNIX;
    // sun_path[0] stays NUL: that is what puts the name in the abstract namespace.
    std::memcpy(sa.sun_path + 1, address.constData(), size_t(address.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(address.size()));
}

bool peerIsOurUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == ::getuid();
}

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

SingleInstance::SingleInstance(const QString& executablePath)
    : m_address(abstractAddress(instanceName(executablePath), ::getuid(), graphicalSession())) {
    sockaddr_un sa;
    const socklen_t len = fillAddress(sa, m_address);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), len) == 0) {
        if (::listen(fd, kBacklog) == 0)
            m_listenFd = fd;
        else
            ::close(fd);
        return;
    }
    const int error = errno;
    ::close(fd);
    if (error != EADDRINUSE)
        return;

    // The name is taken. A connection that answers for another uid means that someone else squats on
    // our name: we then run as the first instance, unguarded, rather than end for a stranger. A name
    // that is held but does not answer (the holder between bind and listen, or its backlog full) is
    // taken to be our own instance.
    m_earlierFd = connectToRunning();
    if (m_earlierFd >= 0 && !peerIsOurUser(m_earlierFd)) {
        closeFd(m_earlierFd);
        return;
    }
    m_anotherRunning = true;
}

SingleInstance::~SingleInstance() {
    delete m_listenNotifier.data();
    for (const auto& client : std::as_const(m_clients))
        delete client.data(); // closes its descriptor
    closeFd(m_earlierFd);
    closeFd(m_listenFd);
}

QString SingleInstance::currentExecutablePath(const QString& fallback) {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer)
        return fallback;
    return QFile::decodeName(QByteArray(buffer, qsizetype(n)));
}

QString SingleInstance::graphicalSession() {
    return sessionKey(qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"),
                      qEnvironmentVariable("XDG_SESSION_ID"));
}

QString SingleInstance::sessionKey(const QString& display, const QString& waylandDisplay,
                                   const QString& sessionId) {
    if (!display.isEmpty()) {
        // [host]:number[.screen]; "unix" is the local host spelt out.
        const qsizetype colon = display.lastIndexOf(u':');
        if (colon < 0)
            return QStringLiteral("x11:") + display;
        QString host = display.left(colon);
        QString number = display.mid(colon + 1);
        const qsizetype dot = number.indexOf(u'.');
        if (dot >= 0)
            number.truncate(dot);
        if (host == u"unix")
            host.clear();
        return QStringLiteral("x11:") + host + u':' + number;
    }
    if (!waylandDisplay.isEmpty())
        return QStringLiteral("wayland:") + waylandDisplay;
    if (!sessionId.isEmpty())
        return QStringLiteral("session:") + sessionId;
    return QString();
}

QByteArray SingleInstance::abstractAddress(const QString& instanceName, uid_t uid, const QString& session) {
    const QByteArray address = "quorvane-single-" + QByteArray::number(uint(uid)) + '-';
    // The session is percent-encoded with its '-' too, so that no two (session, name) pairs give the
    // same address.
    const QByteArray rest =
        session.toUtf8().toPercentEncoding(QByteArray(), "-") + '-' + instanceName.toUtf8();
    // sun_path holds 108 bytes with the leading NUL; a longer session and name go in as their digest.
    constexpr qsizetype room = sizeof(sockaddr_un::sun_path) - 1;
    if (address.size() + rest.size() <= room)
        return address + rest;
    return address + "sha1-" + QCryptographicHash::hash(rest, QCryptographicHash::Sha1).toHex();
}

int SingleInstance::connectToRunning() const {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A running instance whose GUI thread is busy does not accept; connect() and send() then wait
    // for the backlog, but not for long.
    const timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_un sa;
    const socklen_t len = fillAddress(sa, m_address);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), len);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void SingleInstance::reactToEarlierInstance(QWidget* mainWindow) {
    if (!m_anotherRunning) {
        attach(mainWindow);
        return;
    }
    if (m_earlierFd < 0) {
        m_earlierFd = connectToRunning();
        if (m_earlierFd >= 0 && !peerIsOurUser(m_earlierFd))
            closeFd(m_earlierFd);
    }
    // Found or not, this instance ends; a running instance that does not answer is not waited for.
    if (m_earlierFd >= 0) {
        ssize_t sent;
        do {
            sent = ::send(m_earlierFd, kRequest, kRequestSize, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        closeFd(m_earlierFd);
    }
    m_terminating = true;
    // quit() only acts inside exec(), so it is queued: the application ends as soon as its message
    // loop starts, before it takes any input.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

void SingleInstance::attach(QWidget* mainWindow) {
    if (m_listenFd < 0 || !mainWindow || !QCoreApplication::instance())
        return;
    m_window = mainWindow;
    delete m_listenNotifier.data();
    m_listenNotifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, mainWindow);
    QObject::connect(m_listenNotifier, &QSocketNotifier::activated, m_listenNotifier,
                     [this] { acceptPending(); });
}

void SingleInstance::acceptPending() {
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: nothing more waiting; anything else: try again on the next wake-up
        }
        m_clients.removeIf([](const QPointer<QSocketNotifier>& c) { return c.isNull(); });
        if (!peerIsOurUser(fd) || m_clients.size() >= kMaxClients || !m_window) {
            ::close(fd);
            continue;
        }
        serve(fd);
    }
}

void SingleInstance::serve(int fd) {
    // Read the request without blocking the GUI thread: the peer may not have written it yet.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, m_window);
    QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
    m_clients.append(notifier);
    auto received = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, notifier, fd, received] {
        char buffer[64];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (n > 0) {
            received->append(buffer, qsizetype(n));
            if (received->size() < kRequestSize)
                return; // the rest of the request is still on its way
        }
        // The request is in, or the peer ended or failed before it came.
        const bool complete = received->startsWith(kRequest);
        notifier->setEnabled(false);
        notifier->deleteLater();
        if (complete)
            activate();
    });
}

void SingleInstance::activate() {
    QWidget* window = m_window;
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    if (m_observer)
        m_observer();
}
