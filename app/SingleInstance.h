#pragma once
// One running instance per user, graphical session and executable file name.
//
// The instance object is an AF_UNIX stream socket bound in Linux's abstract namespace under a name
// made of the real uid, graphicalSession() and instanceName() of the executable. bind() is the atomic
// test-and-create: of two programs started at the same moment exactly one binds, and the name vanishes with
// the process that holds it, also after a crash or kill -9, so a stale lock cannot exist. The uid in the name
// gives every user an instance of their own, and the session in it gives each of a user's graphical sessions
// (another display, a remote one) its own, as a Windows logon has; since anyone may connect to an abstract
// name, the first instance serves only peers of its own uid (SO_PEERCRED), and a later instance asks the
// holder of the name for its uid too before it believes that "another instance runs".
//
// Life cycle, in the order of the start-up sequence:
//   1. detect(), before the QApplication exists: bind, or note that another instance runs.
//   2. reactToEarlierInstance(mainWindow), once the main window's components exist and before its
//      creation handler runs. The first instance starts serving activation requests for the window;
//      a later one asks the running instance to come to the front and requests the end of its own
//      application, which takes effect as soon as the message loop starts. main() then must not show
//      the main window: see terminating().
//   3. The socket is closed when the object is destroyed; the object from detect() lives until the
//      process ends, after the QApplication and every window are gone.
//
// Nothing here throws and nothing is shown. Any failure of the socket calls leaves the program
// running as the first instance, unguarded.
//
// Limits: the abstract namespace belongs to the network namespace, so sandboxes with a network of
// their own do not see each other. A later instance holds no share of the name: once the first one
// ends, the next start runs as the first even while a later one is still ending.
//
// On Windows (SingleInstanceWin.cpp) the instance object is a named mutex of instanceName(), made
// with no namespace prefix so that it lives in the logon's own session: two users on one terminal
// server each run their own. The first instance keeps a hidden top-level window of class
// "TApplication" whose text is the application title; a later start finds it by class and title,
// hands the running instance the right to take the foreground, asks it to come forward, and ends.
// A later instance holds the mutex as well, so the name lives while any instance does.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#ifndef Q_OS_WIN
#include <sys/types.h>
#endif

class QSocketNotifier;
class QWidget;

class SingleInstance {
public:
    // Makes the detection for the executable at executablePath. Several objects may live in one
    // process (the second finds the first); the program uses the one of detect().
    explicit SingleInstance(const QString& executablePath);
    // Closes the socket; an activation server still attached to a living window stops.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The process's guard: the first call makes the detection, later calls return the same object,
    // whatever path they pass. It is destroyed at the process's end.
    static SingleInstance& detect(const QString& executablePath);
    // The object made by detect(), or nullptr before the first call.
    static SingleInstance* instance();

    // The real path of the running executable (/proc/self/exe; on Windows the module's own wide path),
    // or fallback when that cannot be read.
    static QString currentExecutablePath(const QString& fallback = QString());
    // The executable's file name with its extension, without the folder ('/' separates folders, and on
    // Windows a backslash too), with a-z in capitals and every other character as it is.
    static QString instanceName(const QString& executablePath);
#ifndef Q_OS_WIN
    // The graphical session this process belongs to, from its environment: see sessionKey().
    static QString graphicalSession();
    // The session's key from the variables that name it: the X display when one is given (its host
    // and display number, without the screen: ":0", ":0.1" and "unix:0" are one display), else the
    // Wayland display, else the login session id, else empty (one session for everything without
    // any of them).
    static QString sessionKey(const QString& display, const QString& waylandDisplay,
                              const QString& sessionId);
    // The abstract socket address (without the leading NUL byte) of instanceName for user uid in
    // session (a key of sessionKey()).
    static QByteArray abstractAddress(const QString& instanceName, uid_t uid, const QString& session);
#endif

    // True when, at detection, an instance of the same name and user was already running.
    bool anotherRunning() const {
        return m_anotherRunning;
    }

    // Start-up step 2 (see above). mainWindow is the window to bring to the front in the first
    // instance and may be nullptr in a later one; it is not owned.
    void reactToEarlierInstance(QWidget* mainWindow);
    // The first instance's part of reactToEarlierInstance(): serve activation requests of later
    // instances by bringing mainWindow to the front. Without a QApplication, or in a later instance,
    // it does nothing. The watchers are children of mainWindow and end with it.
    void attach(QWidget* mainWindow);
    // True once a later instance has asked for its end; main() shows no window then.
    bool terminating() const {
        return m_terminating;
    }

    // Called after each activation that brought the window to the front (diagnostics and tests).
    void setActivationObserver(std::function<void()> observer) {
        m_observer = std::move(observer);
    }

#ifdef Q_OS_WIN
    // Brings the attached window forward: what a later instance's request does. Called by the
    // hidden window's message handler.
    void activate();

private:
    void* m_mutex = nullptr;  // HANDLE of the named mutex, held until the object ends
    void* m_helper = nullptr; // HWND of the hidden "TApplication" window, first instance only
    QString m_name;
#else
private:
    int connectToRunning() const;
    void acceptPending();
    void serve(int fd);
    void activate();

    QByteArray m_address;
    int m_listenFd = -1;  // first instance: the bound, listening socket
    int m_earlierFd = -1; // later instance: connection to the running one, made at detection
    QPointer<QSocketNotifier> m_listenNotifier;
    QList<QPointer<QSocketNotifier>> m_clients;
#endif
    bool m_anotherRunning = false;
    bool m_terminating = false;
    QPointer<QWidget> m_window;
    std::function<void()> m_observer;
};
