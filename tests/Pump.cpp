/*
 * Polls a condition between short bursts of Qt event processing.
 */
#include "Pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

bool Pump(const std::function<bool()>& condition, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // Tested after the condition, so one that holds late still succeeds.
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
