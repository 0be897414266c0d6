#include "platform/db/ServerErrorText.h"

#include "platform/db/Connection.h"

#include <initializer_list>

namespace {
struct Entry {
    std::initializer_list<int> codes;
    const char16_t* sentence;
};

// The value the clerk typed stays in its cell after every failure, and a bulk write is written
// whole or not at all: the sentences say so, since that is what a clerk fears first.
const Entry kEntries[] = {
    // The connection is gone; the next action opens it again.
    {{2006, 2013, 2055},
     u"A conexão com o servidor do banco de dados caiu. O que foi digitado continua na tela e nada "
     u"ficou gravado pela metade: tente de novo, o programa se conecta outra vez. Se continuar, chame o "
     u"administrador."},
    // A node of a cluster out of its group, a server stopping, a session ended by the server: the
    // connection was closed (isServerNotReady), so the next action lands on a server that serves.
    {{1047, 1053, 1927},
     u"O servidor do banco de dados não está pronto para atender (fora do cluster, parando ou "
     u"reiniciando) e a conexão com ele foi fechada. O que foi digitado continua na tela: tente de novo, "
     u"o programa se conecta outra vez. Se continuar, chame o administrador."},
    // Repeated already (ServerRepeat): another write of the same rows kept winning.
    {{1213},
     u"Outra gravação dos mesmos percentuais, feita ao mesmo tempo por outro usuário, impediu esta, "
     u"mesmo depois de repetida. Nada foi gravado e o que foi digitado continua na tela: tente de novo. "
     u"Se continuar, chame o administrador."},
    {{1205},
     u"Outro usuário ou programa prende estes dados há tempo demais e a espera se esgotou. Nada foi "
     u"gravado e o que foi digitado continua na tela: tente de novo em instantes. Se continuar, chame o "
     u"administrador."},
    // Refused logins: the account of Admin.ini, or its right to the database.
    {{1044, 1045, 1698},
     u"O servidor do banco de dados recusou o usuário ou a senha do Admin.ini, ou o acesso ao banco "
     u"configurado. Chame o administrador."},
};
} // namespace

namespace ServerErrorText {

QString explanation(int code) {
    if (code == 0)
        return QString();
    for (const Entry& entry : kEntries)
        for (int c : entry.codes)
            if (c == code)
                return QString::fromUtf16(entry.sentence);
    return QString();
}

QString forBox(int code, const QString& text) {
    // A wait the clerk gave up ends with the code of a lost connection and a Portuguese text of
    // its own, which says already what became of the connection.
    if (text.startsWith(Connection::cancelledWaitText()))
        return text;
    const QString sentence = explanation(code);
    if (sentence.isEmpty())
        return text;
    return text.isEmpty() ? sentence : sentence + QStringLiteral("\n\n") + text;
}

} // namespace ServerErrorText
