#include "ui/frame/UPadrao1.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

namespace {

const QColor kNavy(0, 0, 128);         // #000080, navy
const QColor kCaptionBand(0, 99, 147); // #006393, a dark teal blue

// How far from a corner along an edge a press resizes both ways: the band itself is only 4 pixels
// wide, too little to aim a diagonal at.
constexpr int kCornerGrip = 16;

Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling =
            edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

// pnlBordaForm: a single-line outline in the system's window-frame colour (the thin border that a
// panel gets with 3D off), then an inner border of 3 pixels in the panel's colour, navy.
class BordaPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::WindowText));
        p.fillRect(rect().adjusted(1, 1, -1, -1), kNavy);
    }
};

// pnlForm: the content panel, flat, in the system's window colour (Qt's Base role). It paints
// its own background rather than change the palette that the derived windows' controls inherit.
class FormPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), palette().color(QPalette::Base));
    }
};

// pnlCaption: the band with a panel's 1-pixel raised bevel, light at the top and left, shadow at the
// bottom and right (the shadow takes the two corners where they meet).
class CaptionPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int w = width();
        const int h = height();
        p.fillRect(rect(), kCaptionBand);
        const QColor light = palette().color(QPalette::Light);
        const QColor shadow = palette().color(QPalette::Dark);
        p.fillRect(0, 0, w - 1, 1, light);
        p.fillRect(0, 0, 1, h - 1, light);
        p.fillRect(w - 1, 0, 1, h, shadow);
        p.fillRect(0, h - 1, w, 1, shadow);
    }
};

} // namespace

QFont TfrmPadrao1::defaultFont() {
    QFont font;
    font.setFamilies(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    font.setBold(false);
    font.setItalic(false);
    return font;
}

TfrmPadrao1::TfrmPadrao1(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    // The default font of every control that keeps its parent's.
    setFont(defaultFont());

    m_pnlBordaForm = new BordaPanel(this);
    m_pnlBordaForm->setObjectName(QStringLiteral("pnlBordaForm"));
    m_pnlBordaForm->setFrameShape(QFrame::NoFrame);

    pnlForm = new FormPanel(m_pnlBordaForm);
    pnlForm->setObjectName(QStringLiteral("pnlForm"));
    pnlForm->setFrameShape(QFrame::NoFrame);

    pnlCaption = new CaptionPanel(pnlForm);
    pnlCaption->setObjectName(QStringLiteral("pnlCaption"));
    pnlCaption->setFrameShape(QFrame::NoFrame);

    lblCaption = new QLabel(pnlCaption);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setTextFormat(Qt::PlainText);
    lblCaption->setWordWrap(false);
    lblCaption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A title wider than the band stays on one line, centred, its ends cut off by the label.
    lblCaption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QFont captionFont;
    captionFont.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    captionFont.setPixelSize(32); // 24 pt
    captionFont.setBold(true);
    lblCaption->setFont(captionFont);
    QPalette captionPalette = lblCaption->palette();
    captionPalette.setColor(QPalette::Window, kCaptionBand);
    captionPalette.setColor(QPalette::WindowText, Qt::white);
    lblCaption->setPalette(captionPalette);
    lblCaption->setAutoFillBackground(true);
    lblCaption->installEventFilter(this);
    m_pnlBordaForm->installEventFilter(this);

    for (QWidget* w : {static_cast<QWidget*>(m_pnlBordaForm), static_cast<QWidget*>(pnlForm),
                       static_cast<QWidget*>(pnlCaption), static_cast<QWidget*>(lblCaption)})
        w->setFocusPolicy(Qt::NoFocus);

    setClientSize(DefaultClientWidth, DefaultClientHeight);
}

TfrmPadrao1::~TfrmPadrao1() {
    if (m_modalLoop)
        m_modalLoop->quit();
}

void TfrmPadrao1::setClientSize(int width, int height) {
    m_clientSize = QSize(width, height);
    applySizeLimits();
    resize(width, height);
    layoutFrame();
}

void TfrmPadrao1::setResizable(Qt::Orientations orientations) {
    m_resizable = orientations;
    // The pointer over an edge shows which way it resizes.
    m_pnlBordaForm->setMouseTracking(bool(orientations));
    if (!orientations)
        m_pnlBordaForm->unsetCursor();
    applySizeLimits();
}

void TfrmPadrao1::applySizeLimits() {
    // Fixed minimum and maximum when not resizable: the window manager offers no way to resize it.
    // Otherwise the size given is the least, and the window may grow in the directions allowed.
    if (!m_resizable) {
        setFixedSize(m_clientSize);
        return;
    }
    setMinimumSize(m_clientSize);
    setMaximumSize(m_resizable & Qt::Horizontal ? QWIDGETSIZE_MAX : m_clientSize.width(),
                   m_resizable & Qt::Vertical ? QWIDGETSIZE_MAX : m_clientSize.height());
}

void TfrmPadrao1::setInitialPlace(const QRect& geometry, bool maximized) {
    // Placed before the native window exists, for the same reason as centring is.
    m_centred = true;
    setGeometry(geometry);
    if (maximized && m_resizable == (Qt::Horizontal | Qt::Vertical))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmPadrao1::toggleMaximized() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void TfrmPadrao1::setCaptionText(const QString& text) {
    lblCaption->setText(text);
}

void TfrmPadrao1::layoutFrame() {
    const int w = width();
    const int h = height();
    m_pnlBordaForm->setGeometry(0, 0, w, h);
    pnlForm->setGeometry(BorderWidth, BorderWidth, qMax(0, w - 2 * BorderWidth),
                         qMax(0, h - 2 * BorderWidth));
    pnlCaption->setGeometry(0, 0, pnlForm->width(), CaptionHeight);
    lblCaption->setGeometry(1, 1, qMax(0, pnlCaption->width() - 2), CaptionHeight - 2);
}

void TfrmPadrao1::centreOnScreen() {
    QScreen* screen = this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Centred on the whole screen, not on its work area.
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TfrmPadrao1::setVisible(bool visible) {
    // Centre before the native window exists, so that it is created and mapped in its place: moved
    // after the map, some window managers leave Qt with a stale idea of where the window is.
    if (visible && !m_centred && !isVisible()) {
        m_centred = true;
        centreOnScreen();
    }
    QWidget::setVisible(visible);
}

void TfrmPadrao1::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_drag = Drag::None;
    m_resize = Drag::None;
    // A spontaneous hide is the window system's (minimising): the modal window is still open.
    if (!event->spontaneous() && m_modalLoop)
        m_modalLoop->quit();
}

void TfrmPadrao1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutFrame();
    if (m_resize == Drag::BySystem)
        m_resize = Drag::None; // as for the move: the resize itself is the sign it was taken over
}

void TfrmPadrao1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Some window managers never deliver the release that ends their move; the move itself is the sign.
    if (m_drag == Drag::BySystem)
        m_drag = Drag::None;
}

int TfrmPadrao1::showModal() {
    if (m_modalLoop)
        return ModalResultNone;
    m_modalResult = ModalResultNone;
    const bool wasVisible = isVisible();
    if (wasVisible)
        hide(); // modality changes take effect on the next show
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();

    QEventLoop loop;
    m_modalLoop = &loop;
    QPointer<TfrmPadrao1> self(this);
    loop.exec(QEventLoop::DialogExec);
    if (!self)
        return ModalResultNone;
    m_modalLoop = nullptr;
    setWindowModality(Qt::NonModal);
    return m_modalResult;
}

void TfrmPadrao1::setModalResult(int result) {
    m_modalResult = result;
    if (result != ModalResultNone && m_modalLoop && !close())
        m_modalResult = ModalResultNone;
}

bool TfrmPadrao1::startSystemMove() {
    QWindow* window = windowHandle();
    return window && window->startSystemMove();
}

bool TfrmPadrao1::startSystemResize(Qt::Edges edges) {
    QWindow* window = windowHandle();
    return window && window->startSystemResize(edges);
}

void TfrmPadrao1::lblCaptionMouseDown(QMouseEvent* event) {
    // A maximised window stays where it is: the caption's double click restores it first.
    if (event->button() != Qt::LeftButton || isMaximized())
        return;
    m_drag = Drag::Pressed;
    m_pressGlobal = event->globalPosition();
    m_windowAtPress = pos();
}

TfrmPadrao1::Step TfrmPadrao1::dragStep(Drag& drag, const QMouseEvent* mouse,
                                        const std::function<bool()>& startSystem) {
    if (!(mouse->buttons() & Qt::LeftButton)) {
        drag = Drag::None; // the release went elsewhere
        return Step::Ignored;
    }
    if (drag == Drag::Pressed) {
        // Past the drag distance the window system is asked to take over; else the window follows by hand.
        if ((mouse->globalPosition() - m_pressGlobal).manhattanLength() < QApplication::startDragDistance())
            return Step::Consumed;
        if (startSystem()) {
            drag = Drag::BySystem;
            return Step::Consumed;
        }
        drag = Drag::ByHand;
    }
    return Step::FollowByHand;
}

Qt::Edges TfrmPadrao1::edgesAt(const QPoint& pos) const {
    if (!m_resizable || isMaximized())
        return {};
    const int w = m_pnlBordaForm->width();
    const int h = m_pnlBordaForm->height();
    const bool left = pos.x() < BorderWidth;
    const bool right = pos.x() >= w - BorderWidth;
    const bool top = pos.y() < BorderWidth;
    const bool bottom = pos.y() >= h - BorderWidth;
    if (!(left || right || top || bottom))
        return {};
    Qt::Edges edges;
    if (left || ((top || bottom) && pos.x() < kCornerGrip))
        edges |= Qt::LeftEdge;
    if (right || ((top || bottom) && pos.x() >= w - kCornerGrip))
        edges |= Qt::RightEdge;
    if (top || ((left || right) && pos.y() < kCornerGrip))
        edges |= Qt::TopEdge;
    if (bottom || ((left || right) && pos.y() >= h - kCornerGrip))
        edges |= Qt::BottomEdge;
    if (!(m_resizable & Qt::Horizontal))
        edges &= ~(Qt::LeftEdge | Qt::RightEdge);
    if (!(m_resizable & Qt::Vertical))
        edges &= ~(Qt::TopEdge | Qt::BottomEdge);
    return edges;
}

bool TfrmPadrao1::borderEvent(QEvent* event) {
    if (!m_resizable)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Qt::Edges edges = edgesAt(mouse->position().toPoint());
        if (mouse->button() != Qt::LeftButton || !edges)
            return false;
        m_resize = Drag::Pressed;
        m_resizeEdges = edges;
        m_pressGlobal = mouse->globalPosition();
        m_geometryAtPress = geometry();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_resize == Drag::None) {
            const Qt::Edges edges = edgesAt(mouse->position().toPoint());
            if (edges)
                m_pnlBordaForm->setCursor(cursorFor(edges));
            else
                m_pnlBordaForm->unsetCursor();
            return false;
        }
        if (m_resize == Drag::BySystem)
            return true;
        const Step step = dragStep(m_resize, mouse, [this] { return startSystemResize(m_resizeEdges); });
        if (step != Step::FollowByHand)
            return step == Step::Consumed;
        // By hand: the edges pressed follow the pointer, within the window's least and greatest size.
        const QPoint d = (mouse->globalPosition() - m_pressGlobal).toPoint();
        const QSize least = minimumSize();
        const QSize most = maximumSize();
        QRect g = m_geometryAtPress;
        if (m_resizeEdges & Qt::LeftEdge)
            g.setLeft(qBound(g.right() + 1 - most.width(), g.left() + d.x(), g.right() + 1 - least.width()));
        if (m_resizeEdges & Qt::RightEdge)
            g.setWidth(qBound(least.width(), g.width() + d.x(), most.width()));
        if (m_resizeEdges & Qt::TopEdge)
            g.setTop(
                qBound(g.bottom() + 1 - most.height(), g.top() + d.y(), g.bottom() + 1 - least.height()));
        if (m_resizeEdges & Qt::BottomEdge)
            g.setHeight(qBound(least.height(), g.height() + d.y(), most.height()));
        setGeometry(g);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || m_resize == Drag::None)
            return false;
        m_resize = Drag::None;
        return true;
    }
    case QEvent::Leave:
        if (m_resize == Drag::None)
            m_pnlBordaForm->unsetCursor();
        return false;
    default:
        return false;
    }
}

bool TfrmPadrao1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pnlBordaForm)
        return borderEvent(event);
    if (watched != lblCaption)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_resizable == (Qt::Horizontal | Qt::Vertical)) {
            m_drag = Drag::None;
            toggleMaximized();
            return true;
        }
        lblCaptionMouseDown(mouse);
        return mouse->button() == Qt::LeftButton;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        lblCaptionMouseDown(mouse);
        return mouse->button() == Qt::LeftButton;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_drag == Drag::None || m_drag == Drag::BySystem)
            return false;
        const Step step = dragStep(m_drag, mouse, [this] { return startSystemMove(); });
        if (step != Step::FollowByHand)
            return step == Step::Consumed;
        move(m_windowAtPress + (mouse->globalPosition() - m_pressGlobal).toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_drag = Drag::None;
        return true;
    }
    default:
        return false;
    }
}
