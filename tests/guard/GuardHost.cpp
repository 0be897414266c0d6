/*
 * Runs copies of the host program for tests and gathers what they print. Output joins one buffer
 * both when the event loop reports it and when a test asks for lines, so neither read loses what
 * the other took. Tests get a path from copyHost, start a Host on it and hand their list to
 * endHosts.
 */
#include "tests/guard/GuardHost.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <algorithm>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/prctl.h>
#endif

Host::Host() {
    setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_WIN
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "windows");
    setProcessEnvironment(env);
#else
    // Runs in the child between fork and exec; the setting survives an ordinary exec.
    setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    connect(this, &QProcess::readyReadStandardOutput, this, [this] { m_output += readAllStandardOutput(); });
}

QList<QByteArray> Host::lines() {
    m_output += readAllStandardOutput();
    // "shown\n" splits into "shown" and an empty last element; an unfinished line also appears as
    // that last element.
    QList<QByteArray> all = m_output.split('\n');
    for (QByteArray& line : all) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return all;
}

bool Host::said(const QByteArray& line) {
    return lines().contains(line);
}

int Host::count(const QByteArray& line) {
    return int(lines().count(line));
}

QString copyHost(const QString& root, const QString& folder, const QString& fileName) {
    const QString dir = QDir(root).filePath(folder);
    QDir().mkpath(dir);
    // Other users must reach the copies for the tests that run them as another user.
    QFile::setPermissions(dir, QFile::permissions(root));
    const QString path = QDir(dir).filePath(fileName);
    // QFile::copy refuses to overwrite, so a repeated request for the same path must reuse the
    // file.
    if (!QFile::exists(path)) {
        if (!QFile::copy(GUARD_HOST_PATH, path))
            qFatal("cannot copy the host to %s", qPrintable(path));
        QFile::setPermissions(path, QFile::permissions(GUARD_HOST_PATH) | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther);
    }
    return path;
}

void endHosts(QList<Host*>& hosts, int waitMs) {
    for (Host* host : std::as_const(hosts)) {
        if (!host->ended()) {
            host->kill();
            host->waitForFinished(waitMs);
        }
        delete host;
    }
    hosts.clear();
}
