#pragma once
// Errors of the data layer. They travel as exceptions up to the one dispatch point of the event
// loop (see platform/widgets/ErrorHandler.h), which shows them; they never cross the event loop.
#include <QString>
#include <exception>

// An error with the server's or the client library's own code and text, or one of the data
// layer's own messages (code 0). An explained error's text already says in Portuguese what
// happened and what to do (the server's words beside it), so the error box adds no sentence.
class DbError : public std::exception {
public:
    enum Explained { NotExplained, AlreadyExplained };
    explicit DbError(QString text, int code = 0, Explained explained = NotExplained)
        : m_text(std::move(text)), m_code(code), m_explained(explained == AlreadyExplained),
          m_utf8(m_text.toUtf8()) {}
    const QString& text() const { return m_text; }
    int code() const { return m_code; }
    bool explained() const { return m_explained; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    int m_code;
    bool m_explained;
    QByteArray m_utf8;
};

// Client error codes that mean the connection is gone: 2006 (server gone away), 2013 (lost during
// a query), 2055 (lost while reading from or writing to the server).
inline bool isConnectionLost(int code) {
    return code == 2006 || code == 2013 || code == 2055;
}

// Server answers that mean this server cannot serve the session, though the connection still
// stands: 1047 (a Galera node outside the cluster's primary component: "WSREP has not yet prepared
// node for application use"; also a node that rejects queries while it donates its state), 1053
// (the server is shutting down) and 1927 (the session was killed). The session is left as a lost
// one is, so that the next statement connects anew, through a proxy to a node that can serve.
inline bool isServerNotReady(int code) {
    return code == 1047 || code == 1053 || code == 1927;
}
