#pragma once
// The small modal window that a long wait for the server puts up: "Aguardando o servidor…", the
// seconds counting, the rows read so far when a listing reports them, and "Cancelar", which gives
// the wait up. The waiting call keeps it alive and drives it: it handles the window system's
// events only while that call asks it, between its waits on the socket.
//
// Keys typed while it shows reach neither it nor the window under it: it counts them and says so,
// so that nothing typed vanishes unseen. Enter, Space and Esc do not give the wait up: only a
// click on "Cancelar" does.
#include <QWidget>

class QLabel;
class QPushButton;

class ServerWaitWindow : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerWaitWindow)
public:
    explicit ServerWaitWindow(QWidget* over = nullptr);

    // Shows how long the wait has lasted, and the rows read when there are any.
    void update(long long seconds, long long rows);
    bool cancelRequested() const { return m_cancel; }
    int keysIgnored() const { return m_keysIgnored; }

    QLabel* lblEspera = nullptr;
    QLabel* lblTeclas = nullptr;
    QPushButton* btnCancelar = nullptr;

protected:
    bool event(QEvent* event) override;

private:
    bool m_cancel = false;
    int m_keysIgnored = 0;
};
