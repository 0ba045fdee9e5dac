#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>

namespace meshdeck::testing {

// Runs the event loop until `done` holds or `limit` passes; returns whether it held.
template <class Pred>
bool processEventsUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(1)) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace meshdeck::testing
