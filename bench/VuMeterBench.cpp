// The meter's share of each captured buffer, some 23 times a second: the buffer comes back from the
// scripted driver through the posted message, is measured, both columns walk, the peak markers
// move and the meter paints. Its host window has no handlers on the meter, so this is the meter's
// work alone. Music alternates between two gains, so the columns walk with every buffer.
#include "MusicBuffer.h"
#include "ScriptedWaveDriver.h"
#include "VuMeter.h"

#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

void BM_VuMeterBuffer(benchmark::State& state, bool shown) {
    const MusicBuffer buffers[] = {MakeMusic(1), MakeMusic(0.5)};
    ScriptedWaveDriver driver;
    QWidget host;
    host.resize(32, 120);
    TVuMeter meter(&host);
    meter.resize(16, 47); // as on the window
    if (shown)
        host.show();
    DeliverPosted();
    std::size_t next = 0;
    for (auto _ : state) {
        driver.DeliverFrames(buffers[next]);
        DeliverPosted();
        next ^= 1;
    }
}
BENCHMARK_CAPTURE(BM_VuMeterBuffer, hidden, false);
BENCHMARK_CAPTURE(BM_VuMeterBuffer, shown, true);

} // namespace
