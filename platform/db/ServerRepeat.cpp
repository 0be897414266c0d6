#include "platform/db/ServerRepeat.h"

#include <QRandomGenerator>

#include <thread>

namespace ServerRepeat {

std::chrono::milliseconds pauseBefore(int repeat) {
    // 25, 50, 100, 200 ms, each between three quarters and five quarters of that: a write set
    // certifies in a few milliseconds on a local network, and the four repeats together stay
    // below half a second, under the threshold at which the wait window shows.
    const int base = 25 << qBound(0, repeat, 8);
    const int jitter = int(QRandomGenerator::global()->bounded(base / 2 + 1));
    return std::chrono::milliseconds(base * 3 / 4 + jitter);
}

void pause(int repeat) {
    std::this_thread::sleep_for(pauseBefore(repeat));
}

} // namespace ServerRepeat
