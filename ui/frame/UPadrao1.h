#pragma once
// TfrmPadrao1: the standard frame of every window of the program. A borderless, fixed-size window
// with a thin outline and a navy band around it, a content panel pnlForm inside, and across the top of
// pnlForm the caption band pnlCaption, whose label lblCaption writes the window's title in large white
// letters and is the handle by which the window is moved.
//
// A derived window sets lblCaption's text (setCaptionText) and its own client size (setClientSize),
// and places its controls inside pnlForm below the band, by absolute geometry: pnlForm has no layout.
// It changes nothing else of the frame.
//
// The frame is not resizable unless a derived window asks for it (setResizable): then the outline and
// the navy band are its edges, the corners resize both ways, the window never gets smaller than the
// size it was given, and, when it may grow both ways, a double click on the caption text maximises it
// and a second one restores it. Its controls follow through Anchors.
//
// It is a QWidget rather than a QDialog on purpose: a QDialog closes on Esc and every derived window,
// the main window included, would inherit that. Modality is showModal()'s.
//
// Ownership: the children below belong to the window (Qt parent-child). A window created with a parent
// is still a top-level window of its own, destroyed with that parent.
#include <QFont>
#include <QPointF>
#include <QWidget>

#include <functional>

class QEventLoop;
class QFrame;
class QLabel;
class QMouseEvent;

class TfrmPadrao1 : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmPadrao1)
public:
    // Results of showModal(); 0 means that the window was closed without one.
    static constexpr int ModalResultNone = 0;
    static constexpr int ModalResultOK = 1;
    static constexpr int ModalResultCancel = 2;

    // Sizes in pixels at 96 dpi.
    static constexpr int DefaultClientWidth = 329;
    static constexpr int DefaultClientHeight = 327;
    static constexpr int BorderWidth = 4; // 1-pixel outline + 3-pixel navy band
    static constexpr int CaptionHeight = 50;

    // The program's font: MS Sans Serif 8 pt, 11 pixels high; where it is missing, the
    // metric-compatible sans faces stand in. Every window's controls keep it, and the grids'
    // titles are set to it.
    static QFont defaultFont();

    explicit TfrmPadrao1(QWidget* parent = nullptr);
    ~TfrmPadrao1() override;

    // The window's size; the panels follow. Fixed, unless the window is resizable, when it is the
    // smallest size in the directions it may grow.
    void setClientSize(int width, int height);
    // The directions in which the user may resize the window by its edges (none by default).
    void setResizable(Qt::Orientations orientations);
    Qt::Orientations resizable() const { return m_resizable; }
    // What a double click on the caption text does for a window that may grow both ways.
    void toggleMaximized();
    // Where the window opens instead of centred on the screen: its normal geometry, and whether it
    // opens maximised (only a window that may grow both ways does). Before the first show.
    void setInitialPlace(const QRect& geometry, bool maximized);
    // The title written in the caption band (not the window system's title, which is windowTitle).
    void setCaptionText(const QString& text);

    // Shows the window application-modal and returns when it is closed or hidden, with the result given
    // to setModalResult() (ModalResultNone when it was closed otherwise). Not re-entrant: a call while
    // the window is already modal returns ModalResultNone at once.
    int showModal();
    // Sets the result; a result other than ModalResultNone closes a window shown by showModal(). Should
    // the close be refused (a derived closeEvent ignoring it), the result goes back to none.
    void setModalResult(int result);
    int modalResult() const { return m_modalResult; }

    // The components that derived windows use, owned by the window.
    QFrame* pnlForm = nullptr;
    QFrame* pnlCaption = nullptr;
    QLabel* lblCaption = nullptr;

protected:
    // A press on the caption label: only the left button starts a move, which begins once the pointer
    // has travelled past the drag distance and ends when the button is released.
    void lblCaptionMouseDown(QMouseEvent* event);
    // Asks the window system to take over the move; false when it cannot (no window manager, the
    // offscreen platform). Then the window follows the pointer by hand. Virtual for the tests only.
    virtual bool startSystemMove();
    // The same for a resize by the given edges. Virtual for the tests only.
    virtual bool startSystemResize(Qt::Edges edges);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void setVisible(bool visible) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Drag { None, Pressed, BySystem, ByHand };
    enum class Step { Ignored, Consumed, FollowByHand };

    // One pointer move of a drag that a press began, for the move and the resize alike.
    Step dragStep(Drag& drag, const QMouseEvent* mouse, const std::function<bool()>& startSystem);

    void layoutFrame();
    void centreOnScreen();
    void applySizeLimits();
    // The edges a point of pnlBordaForm lies on, limited to the directions the window may grow.
    Qt::Edges edgesAt(const QPoint& pos) const;
    bool borderEvent(QEvent* event);

    QFrame* m_pnlBordaForm = nullptr;
    Drag m_drag = Drag::None;
    QPointF m_pressGlobal;
    QPoint m_windowAtPress;
    bool m_centred = false;
    QSize m_clientSize;
    Qt::Orientations m_resizable;
    Drag m_resize = Drag::None;
    Qt::Edges m_resizeEdges;
    QRect m_geometryAtPress;
    int m_modalResult = ModalResultNone;
    QEventLoop* m_modalLoop = nullptr;
};
