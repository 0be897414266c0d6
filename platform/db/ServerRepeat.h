#pragma once
// Repeating what the server asks to repeat.
//
// A deadlock, and on a Galera cluster a write that lost the certification to another node's write
// of the same row, are answered with 1213 ("try restarting transaction"): the server has rolled
// the whole transaction back, so nothing of it stands. Running the same work again from its start
// is then safe when that work is one statement of the user's own values (the cell's save, the
// adhesion flip) or a transaction begun anew that checks again what it relies on (the bulk
// writes). The server's own retry (wsrep_retry_autocommit) does not cover prepared statements,
// which every write of the program is.
//
// A lock wait that timed out (1205) is not repeated: the server has already waited as long as it
// is configured to (a minute or so), and the clerk, told so, is the one to decide to wait again.
//
// Errors: run() rethrows the last DbError when the conflict persists after the repeats, and any
// other error at once.
#include "platform/db/DbError.h"

#include <chrono>

namespace ServerRepeat {
// Repeats after the first try, and the pause before each of them (growing, a little randomised
// so that two clerks who met once do not meet again in step).
constexpr int kRepeats = 4;
std::chrono::milliseconds pauseBefore(int repeat);

// Whether the server's answer asks for the work to be run again from its start.
inline bool isRepeatable(int code) {
    return code == 1213;
}

// Waits the pause before repeat number `repeat` (0 for the first repeat).
void pause(int repeat);

// Runs f, and again after a pause while the server answers 1213, at most kRepeats times more.
template <class F> void run(F&& f) {
    for (int repeat = 0;; ++repeat) {
        try {
            f();
            return;
        } catch (const DbError& e) {
            if (!isRepeatable(e.code()) || repeat >= kRepeats)
                throw;
        }
        pause(repeat);
    }
}
} // namespace ServerRepeat
