// The window as the benchmarks run it: capturing from the scripted wave driver, so that no sound
// device is touched, and without the mixer probe's timer, which is no part of the per-buffer work.
#pragma once

#include "ScriptedWaveDriver.h"
#include "VuUnit.h"

#include <QTimer>

struct BenchWindow {
    BenchWindow() { Form.TestTimer->stop(); }

    ScriptedWaveDriver Driver;
    TVuForm Form;
};
