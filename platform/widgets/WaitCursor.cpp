#include "platform/widgets/WaitCursor.h"

#include "platform/widgets/ServerWaitWindow.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScreen>
#include <QThread>
#include <QWindow>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(FCP_HAVE_XCB)
#include <QByteArray>
#include <cstring>
#include <xcb/xcb.h>
#endif

namespace {

#if defined(FCP_HAVE_XCB)
// Drops the pointer's button presses that the X server delivered before the mark sent at the end of
// a wait. The X server orders them with the mark: whatever the user clicked while the cursor showed
// comes before it. Releases pass: without its press a release acts on nothing, and a press made
// before the wait still gets its release.
class ClickDropper : public QAbstractNativeEventFilter {
public:
    static ClickDropper* forThisDisplay() {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection())
            return nullptr;
        static ClickDropper* dropper = [x11] {
            auto* d = new ClickDropper(x11->connection());
            qGuiApp->installNativeEventFilter(d);
            return d;
        }();
        return dropper;
    }

    // Called as a wait ends: drop clicks until the mark comes back.
    void markEndOfWait() {
        xcb_window_t window = anyWindow();
        if (!window || !m_mark)
            return;
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_mark;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
        ++m_pending;
    }

    bool pending() const { return m_pending > 0; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (m_pending == 0 || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_CLIENT_MESSAGE) {
            if (reinterpret_cast<const xcb_client_message_event_t*>(event)->type != m_mark)
                return false;
            --m_pending;
            return true;
        }
        if (kind == XCB_BUTTON_PRESS)
            return true;
        if (kind == XCB_GE_GENERIC && m_xinput) {
            // XInput 2, through which Qt reads the pointer when the server has it.
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            constexpr uint16_t kButtonPress = 4, kTouchBegin = 18;
            return ge->extension == m_xinput &&
                   (ge->event_type == kButtonPress || ge->event_type == kTouchBegin);
        }
        return false;
    }

private:
    explicit ClickDropper(xcb_connection_t* connection) : m_connection(connection) {
        static const char name[] = "_QUORVANE_END_OF_WAIT";
        if (auto* reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr)) {
            m_mark = reply->atom;
            std::free(reply);
        }
        static const char xinput[] = "XInputExtension";
        if (auto* reply = xcb_query_extension_reply(
                connection, xcb_query_extension(connection, sizeof xinput - 1, xinput), nullptr)) {
            if (reply->present)
                m_xinput = reply->major_opcode;
            std::free(reply);
        }
    }

    static xcb_window_t anyWindow() {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->handle() && w->isVisible())
                return xcb_window_t(w->winId());
        return 0;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_atom_t m_mark = 0;
    uint8_t m_xinput = 0;
    int m_pending = 0;
};
#endif

// Whether the mark sent at the end of the last wait is still on its way back.
bool endOfWaitPending() {
#if defined(FCP_HAVE_XCB)
    if (ClickDropper* dropper = ClickDropper::forThisDisplay())
        return dropper->pending();
#endif
    return false;
}

void dropClicksGivenDuringTheWait() {
#if defined(Q_OS_WIN)
    // The GUI thread read nothing while it waited: every click of the wait is still queued.
    static const UINT presses[] = {
        WM_LBUTTONDOWN,   WM_LBUTTONDBLCLK,   WM_RBUTTONDOWN,   WM_RBUTTONDBLCLK,
        WM_MBUTTONDOWN,   WM_MBUTTONDBLCLK,   WM_XBUTTONDOWN,   WM_XBUTTONDBLCLK,
        WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK, WM_NCRBUTTONDOWN, WM_NCRBUTTONDBLCLK,
        WM_NCMBUTTONDOWN, WM_NCMBUTTONDBLCLK, WM_NCXBUTTONDOWN, WM_NCXBUTTONDBLCLK};
    MSG msg;
    for (UINT press : presses)
        while (PeekMessageW(&msg, nullptr, press, press, PM_REMOVE)) {
        }
#elif defined(FCP_HAVE_XCB)
    if (ClickDropper* dropper = ClickDropper::forThisDisplay())
        dropper->markEndOfWait();
#endif
}

} // namespace

void WaitCursor::install() {
    if (ServerBusy::notifier() != instance())
        ServerBusy::setNotifier(instance());
#if defined(FCP_HAVE_XCB)
    ClickDropper::forThisDisplay(); // its atom is fetched now, not during a wait
#endif
}

WaitCursor* WaitCursor::instance() {
    static WaitCursor cursor;
    return &cursor;
}

void WaitCursor::busyBegan() {
    if (!qGuiApp || m_showing)
        return;
    // An override cursor covers every window of the program. The window system sees it only once
    // the program talks to it again, so let its events (not the user's input) through now.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_showing = true;
    if (onShown)
        onShown();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool WaitCursor::stillWaiting(std::chrono::milliseconds elapsed, long long rows) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    if (elapsed < m_windowAfter) {
        // Painting and the cursor go on; what the user types waits for the call to end.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    }
    const bool fresh = !m_window;
    if (fresh) {
        QWidget* over = QApplication::activeWindow();
        m_window = new ServerWaitWindow(over);
        m_window->adjustSize();
        const QRect area = over ? over->frameGeometry()
                           : QGuiApplication::primaryScreen()
                               ? QGuiApplication::primaryScreen()->availableGeometry()
                               : QRect();
        if (area.isValid())
            m_window->move(area.center() - m_window->rect().center());
    }
    m_window->update(elapsed.count() / 1000, rows);
    if (fresh) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    // The window is modal: the user's input reaches it and nothing under it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (fresh && onWindowShown)
        onWindowShown(m_window);
    return !(m_window && m_window->cancelRequested());
}

int WaitCursor::dropQueuedKeys() {
    struct KeyTaker : QObject {
        int pressed = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            switch (e->type()) {
            case QEvent::KeyPress:
                if (!static_cast<QKeyEvent*>(e)->isAutoRepeat())
                    ++pressed;
                return true;
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
                return true;
            default:
                return false;
            }
        }
    } taker;
    qApp->installEventFilter(&taker);
    // On X11 every key given before the end of the wait comes before the mark sent then: take
    // keys until it is back (or a moment has passed, should it be lost).
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!endOfWaitPending())
            break;
        QThread::msleep(2);
    } while (waited.elapsed() < 500);
    qApp->removeEventFilter(&taker);
    return taker.pressed;
}

ServerWaitWindow* WaitCursor::waitWindow() const {
    return m_window;
}

int WaitCursor::takeKeysNotUsed() {
    return std::exchange(m_keysNotUsed, 0);
}

void WaitCursor::busyEnded(bool failed) {
    if (!m_showing)
        return;
    m_showing = false;
    if (m_window) {
        m_window->hide();
        delete m_window;
    }
    QGuiApplication::restoreOverrideCursor();
    dropClicksGivenDuringTheWait();
    // The error's box comes next: keys typed for the grid must not answer it unread.
    if (failed && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const ServerBusy::HandlingEvents handling;
        m_keysNotUsed += dropQueuedKeys();
    }
}
