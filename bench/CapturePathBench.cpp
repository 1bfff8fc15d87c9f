// The window's whole work for one captured buffer, in each of the strip's four modes: the buffer
// comes back from the scripted driver through the posted message, the meter measures and paints
// it, VuMeter1VuInput sets both gauges and draws the current picture, VuMeter1BufferFilled stores
// the buffer, and the event loop carries out the repaints this asked for. Loud is music alternating
// between two gains, so that the columns and both needles move with every buffer; silent is all
// zeros. The window runs hidden (the meter then paints its canvas directly, and nothing goes
// through Qt's repaints) and shown, on the offscreen platform.
#include "BenchWindow.h"
#include "MusicBuffer.h"
#include "VuFormInspector.h"
#include "platform/widgets/PaintBox.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstddef>

namespace {

enum class Input { Loud, Silent };

void BM_CapturePath(benchmark::State& state, int mode, Input input, bool shown) {
    const MusicBuffer buffers[] = {
        input == Input::Loud ? MakeMusic(1) : MusicBuffer{},
        input == Input::Loud ? MakeMusic(0.5) : MusicBuffer{},
    };
    BenchWindow window;
    TVuForm& form = window.Form;
    while (VuFormInspector{form}.DrawMode() != mode)
        form.PaintBoxClick(form.PaintBox);
    if (shown)
        form.show();
    QCoreApplication::processEvents();
    std::size_t next = 0;
    for (auto _ : state) {
        window.Driver.DeliverFrames(buffers[next]);
        DeliverPosted();
        QCoreApplication::processEvents();
        next ^= 1;
    }
}

#define CAPTURE_PATH(mode, name)                                                                   \
    BENCHMARK_CAPTURE(BM_CapturePath, name##_loud, mode, Input::Loud, false);                      \
    BENCHMARK_CAPTURE(BM_CapturePath, name##_silent, mode, Input::Silent, false);                  \
    BENCHMARK_CAPTURE(BM_CapturePath, name##_loud_shown, mode, Input::Loud, true);                 \
    BENCHMARK_CAPTURE(BM_CapturePath, name##_silent_shown, mode, Input::Silent, true)
CAPTURE_PATH(0, Spectrum);
CAPTURE_PATH(1, NormalScope);
CAPTURE_PATH(2, FiledScope);
CAPTURE_PATH(3, Show);

} // namespace
