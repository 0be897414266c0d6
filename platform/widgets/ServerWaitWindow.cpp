/*
 * Shows the progress of a wait and records what the user does meanwhile, without ending anything
 * itself. The waiting code calls update(), lets events run and then reads cancelRequested(); a
 * click on the button only sets that flag. Key events stop in event(), which counts the presses.
 */
#include "platform/widgets/ServerWaitWindow.h"

#include "platform/widgets/ErrorHandler.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

ServerWaitWindow::ServerWaitWindow(QWidget* over)
    : QWidget(over, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmAguardandoServidor"));
    setWindowTitle(applicationTitle());
    setWindowModality(Qt::ApplicationModal);
    // The waiting code deletes the window, so closing must not.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    lblEspera = new QLabel(this);
    lblEspera->setObjectName(QStringLiteral("lblEspera"));
    lblEspera->setMinimumWidth(280);
    lblTeclas = new QLabel(this);
    lblTeclas->setObjectName(QStringLiteral("lblTeclas"));
    lblTeclas->hide();
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    // Only a click gives the wait up: a clerk typing on through the wait must not end it by a key.
    btnCancelar->setAutoDefault(false);
    btnCancelar->setDefault(false);
    // Without focus the button receives no keys, so Space cannot press it.
    btnCancelar->setFocusPolicy(Qt::NoFocus);
    connect(btnCancelar, &QPushButton::clicked, this, [this] {
        m_cancel = true;
        btnCancelar->setEnabled(false);
        lblEspera->setText(QStringLiteral("Cancelando a espera…"));
    });
    layout->addWidget(lblEspera);
    layout->addWidget(lblTeclas);
    layout->addWidget(btnCancelar, 0, Qt::AlignRight);
    // Gives the label its text before the caller measures the window to size and centre it.
    update(0, 0);
}

void ServerWaitWindow::update(long long seconds, long long rows) {
    // Once cancelled, the "Cancelando" text stays until the window goes.
    if (m_cancel)
        return;
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    // The locale groups thousands with a point: 12345 rows read as "12.345".
    QString text = QStringLiteral("Aguardando o servidor… %1 s").arg(br.toString(seconds));
    if (rows > 0)
        text += QStringLiteral("\n%1 linhas lidas").arg(br.toString(rows));
    lblEspera->setText(text);
}

bool ServerWaitWindow::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress:
        // A key held down counts once; its repeats are swallowed uncounted.
        if (!static_cast<QKeyEvent*>(e)->isAutoRepeat()) {
            ++m_keysIgnored;
            lblTeclas->setText(
                QStringLiteral("Teclas digitadas durante a espera não são usadas (%1).").arg(m_keysIgnored));
            lblTeclas->show();
        }
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return true;
    case QEvent::Close:
        // The window ends with the wait, not by the window manager's close button.
        e->ignore();
        return true;
    default:
        return QWidget::event(e);
    }
}
