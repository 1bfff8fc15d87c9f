// Runs the UI thread's event loop until a condition holds, for tests that wait on real capture,
// playback or timers; returns whether it held before the limit.
#pragma once

#include <functional>

bool Pump(const std::function<bool()>& condition, int limitMs = 10000);
