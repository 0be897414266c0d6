#pragma once
// Runs one Connector/C call through its non-blocking form, waiting on the connection's socket
// here, so that a long wait can be noticed (ServerBusy) while the GUI thread still blocks until the
// server answers. Only for the data layer's own sources: it needs the client library's header.
//
//   int rc = 0;
//   ServerCall::run(mysql, [&] { return mysql_stmt_execute_start(&rc, stmt); },
//                   [&](int ready) { return mysql_stmt_execute_cont(&rc, stmt, ready); });
//
// The connection must have been opened with MYSQL_OPT_NONBLOCK.
#include "platform/db/ServerBusy.h"

#include <mysql.h>

namespace ServerCall {
// Waits until the socket is ready for what `status` asks (or its time-out passes) and returns
// what happened, in the form the _cont functions take. When the user gives the wait up, the
// socket is shut, so that the call ends as on a lost connection.
int waitFor(MYSQL* mysql, int status);

// Shuts the connection's socket both ways: whatever waits on it, here or on another thread, fails.
void abandonSocket(my_socket socket);
// Refuses, with a DbError, a call made while another one waits on this thread.
[[noreturn]] void refuseNested();

template <class Start, class Cont> void run(MYSQL* mysql, Start start, Cont cont) {
    if (ServerBusy::handlingEvents())
        refuseNested();
    ServerBusy busy;
    int status = start();
    while (status != 0)
        status = cont(waitFor(mysql, status));
    ServerBusy::check();
}
} // namespace ServerCall
