#pragma once
// What the connection tells the user when its opening fails because of its transport: a server
// that requires encryption, a server that offers none when it is required, a certificate that is
// refused. Pure functions of the error's code and text; they know nothing of where the settings
// come from.
#include <QString>

struct TlsErrorFacts {
    int code = 0;                // the client's or the server's error code
    QString text;                // their own text, kept beside the sentence
    bool serverOffersTls = true; // false: the login ran in clear, since the server offered no TLS
};

// A Portuguese sentence that says why the connection was refused, followed by the server's or
// client's own text; an empty string when the error is no refusal of the transport, so that the
// caller can try another explanation or show the text as it is.
QString tlsErrorText(const TlsErrorFacts& facts);

// The connection was to be encrypted and the server offers no TLS (or the session came up in
// clear): the connection is given up.
QString tlsNotOfferedText();

// The CA file named for the verification cannot be read; nothing was sent to the server.
QString tlsCaFileUnreadableText(const QString& path);
