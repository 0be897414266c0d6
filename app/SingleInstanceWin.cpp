// The single-instance guard on Windows: a named mutex in the logon's session, and a hidden
// "TApplication" window by which a later start finds the running instance. See SingleInstance.h.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QWidget>

#include <string>
#include <windows.h>

namespace {

constexpr wchar_t kWindowClass[] = L"TApplication";

const wchar_t* wide(const QString& text) {
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// The request of a later instance. A registered message has the same number in every process of
// the session and is never a number that another program's window would get by chance.
UINT activationMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"Quorvane.SingleInstance.Activate");
    return message;
}

LRESULT CALLBACK helperProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != 0 && message == activationMessage()) {
        if (auto* guard = reinterpret_cast<SingleInstance*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
            guard->activate();
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

bool registerHelperClass() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = helperProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

// The full path of the program that pid runs, or empty when it cannot be read.
QString processImagePath(DWORD pid) {
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return QString();
    std::wstring buffer(32768, L'\0');
    DWORD size = DWORD(buffer.size());
    QString path;
    if (::QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
        path = QString::fromWCharArray(buffer.data(), qsizetype(size));
    ::CloseHandle(process);
    return path;
}

} // namespace

SingleInstance::SingleInstance(const QString& executablePath) : m_name(instanceName(executablePath)) {
    // No "Global\" or "Local\" prefix: the name lives in the session of this logon. A name that
    // Windows refuses (too long, or taken by an object of another kind) leaves the program unguarded.
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, wide(m_name));
    const DWORD error = ::GetLastError();
    if (!mutex)
        return;
    m_mutex = mutex;
    m_anotherRunning = error == ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance() {
    if (m_helper)
        ::DestroyWindow(static_cast<HWND>(m_helper));
    if (m_mutex)
        ::CloseHandle(static_cast<HANDLE>(m_mutex));
}

QString SingleInstance::currentExecutablePath(const QString& fallback) {
    // The wide path, so that a folder of any spelling (accents, blanks, letters outside the ANSI
    // code page) comes through whole; grown for paths past MAX_PATH.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return fallback;
        if (n < buffer.size())
            return QString::fromWCharArray(buffer.data(), qsizetype(n));
        if (buffer.size() >= 32768)
            return fallback;
        buffer.resize(buffer.size() * 2);
    }
}

void SingleInstance::reactToEarlierInstance(QWidget* mainWindow) {
    if (!m_anotherRunning) {
        attach(mainWindow);
        return;
    }
    // The running instance's window: of our class and title, and of a program with our instance
    // name (another program of the same title runs beside us and is not meant). When the owner
    // cannot be read, the first window of our class and title is taken.
    const QString title = QCoreApplication::applicationName();
    HWND found = nullptr;
    HWND candidate = nullptr;
    while ((candidate = ::FindWindowExW(nullptr, candidate, kWindowClass, wide(title))) != nullptr) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(candidate, &pid);
        if (pid == ::GetCurrentProcessId())
            continue;
        const QString image = processImagePath(pid);
        if (image.isEmpty() ? !found : instanceName(image) == m_name) {
            found = candidate;
            if (!image.isEmpty())
                break;
        }
    }
    if (found) {
        // This start was the user's, so this process may take the foreground: it passes that right
        // to the running instance, which then restores or raises its own window.
        DWORD pid = 0;
        ::GetWindowThreadProcessId(found, &pid);
        ::AllowSetForegroundWindow(pid);
        ::PostMessageW(found, activationMessage(), 0, 0);
    }
    // Found or not, this instance ends as soon as its message loop starts, before it takes any input.
    m_terminating = true;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

void SingleInstance::attach(QWidget* mainWindow) {
    if (m_anotherRunning || !m_mutex || !mainWindow || !QCoreApplication::instance())
        return;
    m_window = mainWindow;
    if (m_helper || !registerHelperClass())
        return;
    // Hidden, with no task-bar button, never shown: it only carries the title to be found by.
    HWND helper =
        ::CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, wide(QCoreApplication::applicationName()), WS_POPUP,
                          0, 0, 0, 0, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!helper)
        return;
    ::SetWindowLongPtrW(helper, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_helper = helper;
}

void SingleInstance::activate() {
    QWidget* window = m_window;
    if (!window)
        return;
    if (window->isMinimized()) {
        window->showNormal();
    } else {
        window->raise();
        window->activateWindow();
    }
    if (m_observer)
        m_observer();
}
