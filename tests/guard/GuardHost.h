#pragma once
// The guard tests' side of guard_host: a running copy with its stdout gathered as it comes, the
// copies made under folders and names of a test's choosing, and their end with the test.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

class Host : public QProcess {
public:
    // On Linux the host is killed with the test process, should the test crash or be killed; on
    // Windows it draws on the Windows platform, whatever the test itself uses.
    Host();
    // True once the host wrote this line (CR LF line ends too).
    bool said(const QByteArray& line);
    int count(const QByteArray& line);
    bool ended() const { return state() == QProcess::NotRunning; }

private:
    QList<QByteArray> lines();
    QByteArray m_output;
};

// Copies guard_host to root/folder/fileName (folders made as needed) once and returns the copy's
// path. Ends the test run when the copy cannot be made.
QString copyHost(const QString& root, const QString& folder, const QString& fileName);

// Kills the hosts that still run, waits for them and deletes them all.
void endHosts(QList<Host*>& hosts, int waitMs);
