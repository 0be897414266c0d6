// The standard frame on a real X display with a window manager: its panels, colours and caption, the
// move by the caption text (the window manager's move and the one by hand), the resize by the edges
// and the maximising of a window that allows them, and showModal().
#include "ui/frame/UPadrao1.h"

#include "tests/support/RealPointer.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

constexpr int kWait = 10000;

// A derived window that notes whether the window system took over the move, or that plays a window
// system unable to move it, so that the frame moves it by hand.
class MoveProbe : public TfrmPadrao1 {
public:
    explicit MoveProbe(bool systemCanMove) : m_systemCanMove(systemCanMove) {}
    int systemMoves = 0;
    int systemResizes = 0;

protected:
    bool startSystemMove() override {
        const bool started = m_systemCanMove && TfrmPadrao1::startSystemMove();
        systemMoves += started;
        return started;
    }
    bool startSystemResize(Qt::Edges edges) override {
        const bool started = m_systemCanMove && TfrmPadrao1::startSystemResize(edges);
        systemResizes += started;
        return started;
    }

private:
    bool m_systemCanMove;
};

// What the pointer's events did to a widget, so that a test waits for them rather than for a time.
class PointerLog : public QObject {
public:
    explicit PointerLog(QWidget* widget) { widget->installEventFilter(this); }
    int presses = 0;
    int releases = 0;
    QPoint lastMove{-1, -1}; // global

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            ++presses;
            break;
        case QEvent::MouseButtonRelease:
            ++releases;
            break;
        case QEvent::MouseMove:
            lastMove = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            break;
        default:
            break;
        }
        return false;
    }
};

// Colours compared as plain 8-bit RGB, whatever colour model the image or the palette keeps.
QColor pixel(const QImage& image, int x, int y) {
    return QColor::fromRgb(image.pixel(x, y));
}
QColor rgb(const QColor& c) {
    return QColor::fromRgb(c.rgb());
}

// The bounding box of the white pixels of an image.
QRect whiteBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(Qt::white))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

class TestFrame : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void geometry_data();
    void geometry();
    void colours();
    void captionOnOneLineCentred_data();
    void captionOnOneLineCentred();
    void centredOnFirstShow();
    void moveByCaption_data();
    void moveByCaption();
    void resizeByEdges_data();
    void resizeByEdges();
    void doubleClickMaximises_data();
    void doubleClickMaximises();
    void showModal_data();
    void showModal();

private:
    bool showActive(QWidget* w);
    bool settled(QWidget* w);

    std::unique_ptr<TfrmPadrao1> m_frame;
};

void TestFrame::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the frame's tests need an X display with a window manager");
    // The cases follow each other without pauses: a press at the place where the last case pressed
    // must be a press of its own, not the second half of a double click.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
}

void TestFrame::cleanup() {
    m_frame.reset();
}

bool TestFrame::showActive(QWidget* w) {
    w->show();
    if (!QTest::qWaitForWindowExposed(w, kWait))
        return false;
    w->activateWindow();
    return QTest::qWaitForWindowActive(w, kWait);
}

bool TestFrame::settled(QWidget* w) {
    // The window manager places the window in steps; wait until Qt's idea of where it is agrees.
    if (!QTest::qWaitFor([w] { return w->mapToGlobal(QPoint(0, 0)) == w->pos(); }, kWait))
        return false;
    QTest::qWait(200);
    return w->mapToGlobal(QPoint(0, 0)) == w->pos();
}

void TestFrame::geometry_data() {
    QTest::addColumn<QSize>("clientSize");
    QTest::newRow("the frame's own size") << QSize();
    QTest::newRow("a derived window's size") << QSize(1033, 600);
}

void TestFrame::geometry() {
    QFETCH(QSize, clientSize);
    m_frame = std::make_unique<TfrmPadrao1>();
    if (clientSize.isValid())
        m_frame->setClientSize(clientSize.width(), clientSize.height());
    const QSize size = clientSize.isValid() ? clientSize : QSize(329, 327);
    QVERIFY(showActive(m_frame.get()));

    QCOMPARE(m_frame->size(), size);
    QCOMPARE(m_frame->minimumSize(), size);
    QCOMPARE(m_frame->maximumSize(), size);
    QVERIFY(m_frame->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(m_frame->isWindow());

    auto* borda = m_frame->findChild<QFrame*>("pnlBordaForm");
    QVERIFY(borda);
    QCOMPARE(borda->geometry(), QRect(QPoint(0, 0), size));
    QCOMPARE(m_frame->findChild<QFrame*>("pnlForm"), m_frame->pnlForm);
    QCOMPARE(m_frame->findChild<QFrame*>("pnlCaption"), m_frame->pnlCaption);
    QCOMPARE(m_frame->findChild<QLabel*>("lblCaption"), m_frame->lblCaption);
    QCOMPARE(m_frame->pnlForm->mapTo(m_frame.get(), QPoint(0, 0)), QPoint(4, 4));
    QCOMPARE(m_frame->pnlForm->size(), size - QSize(8, 8));
    QCOMPARE(m_frame->pnlCaption->geometry(), QRect(0, 0, size.width() - 8, 50));
    QCOMPARE(m_frame->lblCaption->geometry(), QRect(1, 1, size.width() - 10, 48));

    QCOMPARE(m_frame->font().pixelSize(), 11);
    QCOMPARE(m_frame->font().families().value(0), QStringLiteral("MS Sans Serif"));
    const QFont caption = m_frame->lblCaption->font();
    QCOMPARE(caption.pixelSize(), 32);
    QVERIFY(caption.bold());
    QCOMPARE(caption.families().value(0), QStringLiteral("Arial"));
    QCOMPARE(m_frame->lblCaption->alignment(), Qt::AlignHCenter | Qt::AlignTop);
    QVERIFY(!m_frame->lblCaption->wordWrap());
    for (QWidget* w :
         {static_cast<QWidget*>(borda), static_cast<QWidget*>(m_frame->pnlForm),
          static_cast<QWidget*>(m_frame->pnlCaption), static_cast<QWidget*>(m_frame->lblCaption)})
        QCOMPARE(w->focusPolicy(), Qt::NoFocus);
}

void TestFrame::colours() {
    m_frame = std::make_unique<TfrmPadrao1>();
    m_frame->setCaptionText(QString::fromUtf8("FCP por NCM/UF"));
    QVERIFY(showActive(m_frame.get()));
    const QImage image = m_frame->grab().toImage();
    const int w = image.width();
    const int h = image.height();
    const QColor navy(0, 0, 128);
    const QColor band(0, 99, 147);
    const QColor outline = rgb(m_frame->palette().color(QPalette::WindowText));

    for (const QPoint& p : {QPoint(0, 0), QPoint(w - 1, h - 1), QPoint(0, h / 2), QPoint(w / 2, 0)})
        QCOMPARE(pixel(image, p.x(), p.y()), outline);
    for (const QPoint& p : {QPoint(1, 1), QPoint(3, 3), QPoint(3, h / 2), QPoint(w - 2, h / 2),
                            QPoint(w / 2, h - 4), QPoint(w / 2, 1), QPoint(w - 4, h - 4)})
        QCOMPARE(pixel(image, p.x(), p.y()), navy);
    // The bevel of the band: light at top and left, shadow at bottom and right.
    QCOMPARE(pixel(image, 10, 4), rgb(m_frame->palette().color(QPalette::Light)));
    QCOMPARE(pixel(image, 4, 30), rgb(m_frame->palette().color(QPalette::Light)));
    QCOMPARE(pixel(image, 10, 4 + 49), rgb(m_frame->palette().color(QPalette::Dark)));
    QCOMPARE(pixel(image, w - 5, 30), rgb(m_frame->palette().color(QPalette::Dark)));
    // The label's background inside the bevel, away from the centred text, and the content below.
    QCOMPARE(pixel(image, 6, 40), band);
    QCOMPARE(pixel(image, w - 7, 10), band);
    QCOMPARE(pixel(image, w / 2, 4 + 50), rgb(m_frame->palette().color(QPalette::Base)));
    QCOMPARE(pixel(image, w / 2, h - 5), rgb(m_frame->palette().color(QPalette::Base)));
    // The title in white within the band.
    QVERIFY(whiteBox(image.copy(QRect(5, 5, w - 10, 48))).height() > 10);
}

void TestFrame::captionOnOneLineCentred_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("widerThanBand");
    QTest::newRow("main window's title") << QString::fromUtf8("FCP por NCM/UF") << false;
    QTest::newRow("dialog's title") << QString::fromUtf8("Adesão UF ao FCP") << false;
    QTest::newRow("title wider than the band")
        << QString::fromUtf8("Adesão UF ao FCP e um título longo demais para a faixa") << true;
}

void TestFrame::captionOnOneLineCentred() {
    QFETCH(QString, title);
    QFETCH(bool, widerThanBand);
    m_frame = std::make_unique<TfrmPadrao1>();
    m_frame->setCaptionText(title);
    QVERIFY(showActive(m_frame.get()));
    QLabel* label = m_frame->lblCaption;
    QCOMPARE(label->text(), title);

    const QRect text = whiteBox(label->grab().toImage());
    QVERIFY(text.isValid());
    // One line: no taller than the font's line, starting at the top.
    QVERIFY2(text.height() <= QFontMetrics(label->font()).height(),
             qPrintable(QString::number(text.height())));
    QVERIFY(text.top() < 12);
    // Centred: as much room (or as much cut off) on either side, within the glyphs' side bearings.
    const int left = text.left();
    const int right = label->width() - 1 - text.right();
    QVERIFY2(qAbs(left - right) <= 4, qPrintable(QStringLiteral("left %1 right %2").arg(left).arg(right)));
    if (widerThanBand)
        QVERIFY(left <= 2 && right <= 2);
    else
        QVERIFY(left > 10);
}

void TestFrame::centredOnFirstShow() {
    m_frame = std::make_unique<TfrmPadrao1>();
    m_frame->setClientSize(500, 300);
    QVERIFY(showActive(m_frame.get()));
    const QRect screen = m_frame->screen()->geometry();
    QTRY_VERIFY_WITH_TIMEOUT((m_frame->frameGeometry().center() - screen.center()).manhattanLength() <= 2,
                             kWait);
    // Qt's native window agrees: a window placed after its map can leave it believing in (0,0).
    QTest::qWait(200);
    QCOMPARE(m_frame->windowHandle()->geometry(), m_frame->geometry());
    QCOMPARE(m_frame->mapToGlobal(QPoint(0, 0)), m_frame->pos());
}

void TestFrame::moveByCaption_data() {
    QTest::addColumn<bool>("systemMove"); // false: a window system that cannot move it
    QTest::addColumn<QString>("target");  // object name of the widget pressed
    QTest::addColumn<QPoint>("at");       // in the target's coordinates; (-1,-1) for its centre
    QTest::addColumn<int>("button");      // X button number
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<bool>("moves");

    const QPoint centre(-1, -1);
    const QPoint drag(100, 80);
    QTest::newRow("left drag on the caption") << true << "lblCaption" << centre << 1 << drag << true;
    QTest::newRow("left drag on the caption, moved by hand")
        << false << "lblCaption" << centre << 1 << drag << true;
    QTest::newRow("left drag up and left")
        << true << "lblCaption" << QPoint(20, 20) << 1 << QPoint(-90, -60) << true;
    QTest::newRow("right drag on the caption") << true << "lblCaption" << centre << 3 << drag << false;
    QTest::newRow("middle drag on the caption") << true << "lblCaption" << centre << 2 << drag << false;
    QTest::newRow("right drag, moved by hand") << false << "lblCaption" << centre << 3 << drag << false;
    QTest::newRow("left press and release") << true << "lblCaption" << centre << 1 << QPoint() << false;
    QTest::newRow("left press and release, by hand")
        << false << "lblCaption" << centre << 1 << QPoint() << false;
    QTest::newRow("left drag on the content panel")
        << true << "pnlForm" << QPoint(150, 150) << 1 << drag << false;
    QTest::newRow("left drag on the top bevel")
        << true << "pnlCaption" << QPoint(100, 0) << 1 << drag << false;
    QTest::newRow("left drag on the left bevel")
        << true << "pnlCaption" << QPoint(0, 25) << 1 << drag << false;
    QTest::newRow("left drag on the navy band")
        << true << "pnlBordaForm" << QPoint(2, 150) << 1 << drag << false;
    QTest::newRow("left drag on the outline")
        << true << "pnlBordaForm" << QPoint(0, 150) << 1 << drag << false;
}

void TestFrame::moveByCaption() {
    QFETCH(bool, systemMove);
    QFETCH(QString, target);
    QFETCH(QPoint, at);
    QFETCH(int, button);
    QFETCH(QPoint, drag);
    QFETCH(bool, moves);
    if (!RealPointer::available())
        QSKIP("xdotool is needed to drive the real pointer");

    auto* probe = new MoveProbe(systemMove);
    m_frame.reset(probe);
    m_frame->setCaptionText(QString::fromUtf8("FCP por NCM/UF"));
    QVERIFY(showActive(m_frame.get()));
    // The window manager places the window in steps, the last one the frame's own centring on its
    // first show: wait until it is centred and Qt's idea of where it is agrees.
    const QRect screen = m_frame->screen()->geometry();
    QTRY_VERIFY_WITH_TIMEOUT((m_frame->frameGeometry().center() - screen.center()).manhattanLength() <= 2 &&
                                 m_frame->mapToGlobal(QPoint(0, 0)) == m_frame->pos(),
                             kWait);
    auto* widget = m_frame->findChild<QWidget*>(target);
    QVERIFY(widget);
    const QPoint local = at == QPoint(-1, -1) ? widget->rect().center() : at;
    const QPoint from = widget->mapToGlobal(local);
    QCOMPARE(m_frame->childAt(m_frame->mapFromGlobal(from)), widget);
    const QPoint start = m_frame->pos();
    PointerLog log(widget);
    const QString b = QString::number(button);

    // Press, travel in five steps (each past the drag distance), release; after each, wait for
    // what it does: the press and every step reach the widget, or the window moves, which is the
    // window manager's move under way.
    // Whatever fails below, the button goes up again, so that the next case starts with none held.
    bool released = false;
    const auto release = qScopeGuard([&] {
        if (!released)
            RealPointer::run({"mouseup", b});
    });
    QVERIFY(RealPointer::run(
        {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", b}));
    QTRY_COMPARE_WITH_TIMEOUT(log.presses, 1, kWait);
    constexpr int steps = 5;
    QPoint pointer = from;
    for (int i = 1; i <= steps && !drag.isNull(); ++i) {
        const QPoint before = m_frame->pos();
        pointer = from + drag * i / steps;
        QVERIFY(RealPointer::run({"mousemove", QString::number(pointer.x()), QString::number(pointer.y())}));
        // Once the window manager has the pointer, the steps no longer reach the window.
        QTRY_VERIFY_WITH_TIMEOUT(
            log.lastMove == pointer || probe->systemMoves > 0 || m_frame->pos() != before, kWait);
    }
    // The window manager takes over where the pointer passed the drag distance, so the window may
    // trail the pointer by the first step; moved by hand it follows from the press.
    const QPoint least = systemMove ? drag - drag / steps : drag;
    auto between = [](int v, int a, int b) { return v >= qMin(a, b) - 1 && v <= qMax(a, b) + 1; };
    auto arrived = [&] {
        const QPoint moved = m_frame->pos() - start;
        return between(moved.x(), least.x(), drag.x()) && between(moved.y(), least.y(), drag.y());
    };
    released = RealPointer::run({"mouseup", b});
    QVERIFY(released);

    // The window manager's move may show only once the button is up; a move by hand has happened
    // by the last step. Either way the window ends where the pointer left it.
    if (moves) {
        QTRY_VERIFY2_WITH_TIMEOUT(arrived(),
                                  qPrintable(QStringLiteral("moved by %1,%2")
                                                 .arg(m_frame->pos().x() - start.x())
                                                 .arg(m_frame->pos().y() - start.y())),
                                  kWait);
        // Under a window manager that offers it, the move was the window manager's.
        QCOMPARE(probe->systemMoves, systemMove ? 1 : 0);
    } else {
        // The release comes after every step: once it is there, the window has seen them all.
        QTRY_COMPARE_WITH_TIMEOUT(log.releases, 1, kWait);
        QCOMPARE(m_frame->pos(), start);
        QCOMPARE(probe->systemMoves, 0);
    }
}

void TestFrame::resizeByEdges_data() {
    QTest::addColumn<int>("resizable");     // Qt::Orientations
    QTest::addColumn<bool>("systemResize"); // false: a window system that cannot resize it
    QTest::addColumn<QPoint>("at");         // in the window; negative counts from the right or bottom
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QRect>("change"); // expected change of the geometry: left, top, right, bottom
    QTest::addColumn<bool>("handle");  // the press is on an edge that may move

    const int both = int(Qt::Horizontal | Qt::Vertical);
    const int vertical = int(Qt::Vertical);
    const QPoint right(-2, 150), bottom(250, -2), left(1, 150), top(250, 1);
    const QPoint bottomRight(-2, -2), topLeft(1, 1), nearTopRight(-10, 1);
    QTest::newRow("right edge wider") << both << true << right << QPoint(80, 0) << QRect(0, 0, 80, 0) << true;
    QTest::newRow("right edge wider, by hand")
        << both << false << right << QPoint(80, 0) << QRect(0, 0, 80, 0) << true;
    QTest::newRow("bottom edge taller")
        << both << true << bottom << QPoint(0, 60) << QRect(0, 0, 0, 60) << true;
    QTest::newRow("left edge wider") << both << true << left << QPoint(-70, 0) << QRect(-70, 0, 0, 0) << true;
    QTest::newRow("left edge wider, by hand")
        << both << false << left << QPoint(-70, 0) << QRect(-70, 0, 0, 0) << true;
    QTest::newRow("top edge taller, by hand")
        << both << false << top << QPoint(0, -50) << QRect(0, -50, 0, 0) << true;
    QTest::newRow("bottom-right corner")
        << both << true << bottomRight << QPoint(60, 40) << QRect(0, 0, 60, 40) << true;
    QTest::newRow("top-left corner, by hand")
        << both << false << topLeft << QPoint(-60, -40) << QRect(-60, -40, 0, 0) << true;
    QTest::newRow("along the top edge near the corner")
        << both << false << nearTopRight << QPoint(50, -30) << QRect(0, -30, 50, 0) << true;
    QTest::newRow("never below the size given")
        << both << true << bottomRight << QPoint(-90, -70) << QRect() << true;
    QTest::newRow("never below the size given, by hand")
        << both << false << left << QPoint(90, 0) << QRect() << true;
    QTest::newRow("only taller: right edge")
        << vertical << true << right << QPoint(80, 0) << QRect() << false;
    QTest::newRow("only taller: bottom edge")
        << vertical << true << bottom << QPoint(0, 60) << QRect(0, 0, 0, 60) << true;
    QTest::newRow("only taller: corner, by hand")
        << vertical << false << bottomRight << QPoint(60, 40) << QRect(0, 0, 0, 40) << true;
    QTest::newRow("fixed: right edge") << 0 << true << right << QPoint(80, 0) << QRect() << false;
    QTest::newRow("fixed: corner, by hand")
        << 0 << false << bottomRight << QPoint(60, 40) << QRect() << false;
}

void TestFrame::resizeByEdges() {
    QFETCH(int, resizable);
    QFETCH(bool, systemResize);
    QFETCH(QPoint, at);
    QFETCH(QPoint, drag);
    QFETCH(QRect, change);
    QFETCH(bool, handle);
    if (!RealPointer::available())
        QSKIP("xdotool is needed to drive the real pointer");

    auto* probe = new MoveProbe(systemResize);
    m_frame.reset(probe);
    m_frame->setClientSize(500, 300);
    m_frame->setResizable(Qt::Orientations(resizable));
    QVERIFY(showActive(m_frame.get()));
    QVERIFY(settled(m_frame.get()));
    const QRect start = m_frame->geometry();
    const QPoint local(at.x() < 0 ? start.width() + at.x() : at.x(),
                       at.y() < 0 ? start.height() + at.y() : at.y());
    QVERIFY(RealPointer::drag(m_frame->mapToGlobal(local), drag));

    const QRect expected = start.adjusted(change.left(), change.top(), change.width(), change.height());
    auto near = [](const QRect& a, const QRect& b, int slack) {
        return qAbs(a.left() - b.left()) <= slack && qAbs(a.top() - b.top()) <= slack &&
               qAbs(a.right() - b.right()) <= slack && qAbs(a.bottom() - b.bottom()) <= slack;
    };
    // The window manager takes over once the pointer has passed the drag distance, so its resize may
    // trail the pointer by the first step; by hand it follows from the press.
    const int slack = systemResize ? 20 : 1;
    if (expected != start)
        QTRY_VERIFY_WITH_TIMEOUT(m_frame->geometry() != start, kWait);
    QTest::qWait(300);
    const QRect now = m_frame->geometry();
    QVERIFY2(near(now, expected, slack),
             qPrintable(
                 QStringLiteral("%1,%2 %3x%4").arg(now.x()).arg(now.y()).arg(now.width()).arg(now.height())));
    QVERIFY(now.width() >= 500 && now.height() >= 300);
    if (!(resizable & Qt::Horizontal))
        QCOMPARE(now.width(), 500);
    // The panels follow the window's size.
    QCOMPARE(m_frame->pnlForm->size(), now.size() - QSize(8, 8));
    QCOMPARE(m_frame->pnlCaption->width(), now.width() - 8);
    QCOMPARE(probe->systemResizes, systemResize && handle ? 1 : 0);
    QCOMPARE(probe->systemMoves, 0);
}

void TestFrame::doubleClickMaximises_data() {
    QTest::addColumn<int>("resizable");
    QTest::addColumn<bool>("maximises");
    QTest::newRow("resizable both ways") << int(Qt::Horizontal | Qt::Vertical) << true;
    QTest::newRow("only taller") << int(Qt::Vertical) << false;
    QTest::newRow("fixed") << 0 << false;
}

void TestFrame::doubleClickMaximises() {
    QFETCH(int, resizable);
    QFETCH(bool, maximises);
    if (!RealPointer::available())
        QSKIP("xdotool is needed to drive the real pointer");
    // Here two clicks are meant as one double click.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(400);
    const auto noDoubleClicks =
        qScopeGuard([] { QGuiApplication::styleHints()->setMouseDoubleClickInterval(0); });
    m_frame = std::make_unique<TfrmPadrao1>();
    m_frame->setCaptionText(QString::fromUtf8("FCP por NCM/UF"));
    m_frame->setClientSize(500, 300);
    m_frame->setResizable(Qt::Orientations(resizable));
    QVERIFY(showActive(m_frame.get()));
    QVERIFY(settled(m_frame.get()));
    const QRect start = m_frame->geometry();
    const QPoint caption = m_frame->lblCaption->mapToGlobal(m_frame->lblCaption->rect().center());
    QVERIFY(RealPointer::doubleClick(caption));
    if (!maximises) {
        QTest::qWait(500);
        QVERIFY(!m_frame->isMaximized());
        QCOMPARE(m_frame->geometry(), start);
        return;
    }
    const QRect area = m_frame->screen()->availableGeometry();
    QTRY_VERIFY_WITH_TIMEOUT(m_frame->isMaximized() && m_frame->size() == area.size(), kWait);
    QCOMPARE(m_frame->pnlForm->size(), area.size() - QSize(8, 8));
    // A maximised window is not dragged about by its caption.
    QVERIFY(settled(m_frame.get()));
    const QPoint maximisedCaption = m_frame->lblCaption->mapToGlobal(m_frame->lblCaption->rect().center());
    QVERIFY(RealPointer::drag(maximisedCaption, QPoint(100, 80)));
    QTest::qWait(300);
    QVERIFY(m_frame->isMaximized());
    QCOMPARE(m_frame->geometry(), area);
    // The second double click gives the window back its size and place.
    QVERIFY(RealPointer::doubleClick(maximisedCaption));
    QTRY_VERIFY_WITH_TIMEOUT(!m_frame->isMaximized() && m_frame->size() == start.size(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_frame->geometry(), start, kWait);
}

void TestFrame::showModal_data() {
    QTest::addColumn<int>("action"); // 0 close(), 1 hide(), else setModalResult(action)
    QTest::addColumn<int>("expected");
    QTest::newRow("OK") << int(TfrmPadrao1::ModalResultOK) << int(TfrmPadrao1::ModalResultOK);
    QTest::newRow("cancel") << int(TfrmPadrao1::ModalResultCancel) << int(TfrmPadrao1::ModalResultCancel);
    QTest::newRow("a result of its own") << 7 << 7;
    QTest::newRow("closed") << 0 << int(TfrmPadrao1::ModalResultNone);
    QTest::newRow("hidden") << -1 << int(TfrmPadrao1::ModalResultNone);
}

void TestFrame::showModal() {
    QFETCH(int, action);
    QFETCH(int, expected);
    QWidget owner;
    owner.resize(200, 200);
    QVERIFY(showActive(&owner));
    m_frame = std::make_unique<TfrmPadrao1>(&owner);
    TfrmPadrao1* frame = m_frame.get();

    bool modalWhileShown = false;
    bool stayedOpen = false;
    QTimer::singleShot(0, frame, [&] {
        if (!QTest::qWaitForWindowExposed(frame, kWait))
            return frame->close(), void();
        modalWhileShown = QApplication::activeModalWidget() == frame && frame->isWindow();
        // Neither Esc nor a result of "none" ends it.
        QTest::keyClick(frame, Qt::Key_Escape);
        frame->setModalResult(TfrmPadrao1::ModalResultNone);
        // What either posted has run by now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        stayedOpen = frame->isVisible();
        if (action == 0)
            frame->close();
        else if (action == -1)
            frame->hide();
        else
            frame->setModalResult(action);
    });
    const int result = frame->showModal();
    QVERIFY(modalWhileShown);
    QVERIFY(stayedOpen);
    QCOMPARE(result, expected);
    QCOMPARE(frame->modalResult(), expected);
    QVERIFY(!frame->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    m_frame.reset();
}

QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
