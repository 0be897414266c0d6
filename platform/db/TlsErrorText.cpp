#include "platform/db/TlsErrorText.h"

#include "platform/db/ServerErrorText.h"

#include <QStringList>

namespace {
// The client's code for any failure of the TLS handshake or of the certificate's verification.
constexpr int kTlsConnectionError = 2026;
// MySQL 8's refusal of a login in clear under require_secure_transport.
constexpr int kSecureTransportRequired = 3159;
// MariaDB refuses such a login as it refuses a wrong password.
constexpr int kAccessDenied = 1045;
// The client's refusal of a login method it was not allowed to use (the clear-text ones towards a
// server whose certificate was not verified).
constexpr int kMethodNotAllowed = 5010;

const QString kRefused = QStringLiteral("A conexão com o servidor não foi feita: ");

bool mentionsAny(const QString& text, const QStringList& words) {
    for (const QString& w : words)
        if (text.contains(w, Qt::CaseInsensitive))
            return true;
    return false;
}

QString withDetail(const QString& sentence, const QString& label, const QString& text) {
    if (text.isEmpty())
        return sentence;
    return sentence + QStringLiteral(". ") + label + QStringLiteral(": ") + text;
}

// The words of Connector/C for each kind of refusal: its own, OpenSSL's (Linux) and those of
// Windows' Schannel.
QString certificateSentence(const QString& text) {
    if (mentionsAny(text, {QStringLiteral("does not support it")}))
        return tlsNotOfferedText();
    if (mentionsAny(text, {QStringLiteral("Validation of SSL server certificate failed"),
                           QStringLiteral("CN name does not match"),
                           QStringLiteral("principal name is incorrect"), QStringLiteral("hostname")}))
        return kRefused + QStringLiteral("o certificado do servidor foi emitido para outro nome de servidor, "
                                         "não para o nome ou endereço a que a conexão se dirige");
    if (mentionsAny(text, {QStringLiteral("expired"), QStringLiteral("not yet valid"),
                           QStringLiteral("validity period")}))
        return kRefused + QStringLiteral("o certificado do servidor está vencido ou ainda não é válido");
    if (mentionsAny(text, {QStringLiteral("self-signed"), QStringLiteral("self signed"),
                           QStringLiteral("local issuer"), QStringLiteral("first certificate"),
                           QStringLiteral("not trusted"), QStringLiteral("untrusted"),
                           QStringLiteral("signature"), QStringLiteral("issuer certificate")}))
        return kRefused + QStringLiteral("o certificado do servidor não é assinado pela autoridade "
                                         "certificadora (CA) indicada para verificá-lo");
    return kRefused + QStringLiteral("a negociação da conexão criptografada (TLS) com o servidor falhou");
}
} // namespace

QString tlsNotOfferedText() {
    return kRefused + QStringLiteral("a conexão deve ser criptografada (TLS), e o servidor não oferece TLS");
}

QString tlsCaFileUnreadableText(const QString& path) {
    return kRefused + QStringLiteral("o arquivo do certificado da autoridade certificadora (CA), \"%1\", "
                                     "não existe ou não pode ser lido")
                          .arg(path);
}

QString tlsErrorText(const TlsErrorFacts& facts) {
    const QString server = QStringLiteral("Resposta do servidor");
    switch (facts.code) {
    case kTlsConnectionError:
        return withDetail(certificateSentence(facts.text), QStringLiteral("Detalhe"), facts.text);
    case kSecureTransportRequired:
        return withDetail(kRefused + QStringLiteral("o servidor só aceita conexões criptografadas (TLS), e "
                                                    "esta não é criptografada"),
                          server, facts.text);
    case kMethodNotAllowed:
        return withDetail(kRefused +
                              QStringLiteral("o servidor pediu a senha sem proteção, o que só é aceito "
                                             "de um servidor cujo certificado foi verificado contra a "
                                             "autoridade certificadora (CA) indicada"),
                          QStringLiteral("Detalhe"), facts.text);
    case kAccessDenied:
        // Over TLS this is a plain refusal of the credentials, not the transport's affair.
        if (facts.serverOffersTls)
            return QString();
        // The refusal of the account, as for any refused login, and the transport it may need.
        return withDetail(ServerErrorText::explanation(kAccessDenied) +
                              QStringLiteral(" A conexão não é criptografada, porque o servidor não "
                                             "oferece TLS: se ele exige conexões criptografadas "
                                             "(require_secure_transport, ou REQUIRE SSL na conta), é "
                                             "preciso configurar o TLS no servidor"),
                          server, facts.text);
    default:
        return QString();
    }
}
