// The strip's share of the capture path, which runs some 23 times a second: storing a buffer and
// drawing each of the four pictures from a music-like store. The window captures from the
// scripted driver, so no sound device is touched.
#include "BenchWindow.h"
#include "MusicBuffer.h"
#include "platform/widgets/PaintBox.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// The store is filled from a chord with overtones that falls through zero at frame 1, so that
// both scopes trigger there and draw in full.
MusicBuffer music = MakeMusic();

void StoreMusic(TVuForm& form) {
    std::int32_t size = sizeof music;
    form.VuMeter1BufferFilled(music.data(), size, nullptr);
}

void BM_VuMeter1BufferFilled(benchmark::State& state) {
    BenchWindow window;
    for (auto _ : state) {
        StoreMusic(window.Form);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VuMeter1BufferFilled);

// The scopes leave early, drawing only half a picture, when they find no trigger in time.
void BM_Draw(benchmark::State& state, void (TVuForm::*routine)()) {
    BenchWindow window;
    TVuForm* form = &window.Form;
    StoreMusic(*form);
    form->DrawShow();
    (form->*routine)();
    if (routine != &TVuForm::DrawShow && form->PaintBox->Surface().Pixel(0, 0) != platform::clGreen)
        state.SkipWithError("the store gives no trigger: the picture was not drawn");
    for (auto _ : state) {
        (form->*routine)();
        benchmark::DoNotOptimize(form->PaintBox->Surface().Image().constBits());
    }
}
BENCHMARK_CAPTURE(BM_Draw, DrawSpec, &TVuForm::DrawSpec);
BENCHMARK_CAPTURE(BM_Draw, DrawScope1, &TVuForm::DrawScope1);
BENCHMARK_CAPTURE(BM_Draw, DrawScope2, &TVuForm::DrawScope2);
BENCHMARK_CAPTURE(BM_Draw, DrawShow, &TVuForm::DrawShow);

} // namespace
