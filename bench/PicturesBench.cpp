// The strip's share of the capture path, which runs some 23 times a second: storing a buffer and
// drawing each of the four pictures from a music-like store. The window captures from the
// scripted driver, so no sound device is touched.
#include "ScriptedWaveDriver.h"
#include "VuUnit.h"
#include "platform/PaintBox.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

namespace {

TVuForm* form = nullptr;
std::array<std::int16_t, 2 * 2048> music{};

// A chord with overtones, falling through zero at frame 1 so that both scopes trigger there and
// draw in full; the right channel lags a little.
void MakeMusic() {
    constexpr double kRate = 48000;
    constexpr std::array<std::pair<double, double>, 4> partials{
        {{110, 9000}, {440, 6000}, {1320, 3000}, {3520, 1000}}};
    for (int i = 0; i < 2048; ++i)
        for (int channel = 0; channel < 2; ++channel) {
            double value = 0;
            for (const auto& [frequency, amplitude] : partials)
                value -= amplitude *
                         std::sin(2 * std::numbers::pi * frequency * (i - 1 - 3 * channel) / kRate);
            music[2 * i + channel] = static_cast<std::int16_t>(std::lround(value));
        }
}

void StoreMusic() {
    std::int32_t size = sizeof music;
    form->VuMeter1BufferFilled(music.data(), size, nullptr);
}

void BM_VuMeter1BufferFilled(benchmark::State& state) {
    for (auto _ : state) {
        StoreMusic();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VuMeter1BufferFilled);

// The scopes leave early, drawing only half a picture, when they find no trigger in time.
void BM_Draw(benchmark::State& state, void (TVuForm::*routine)()) {
    StoreMusic();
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

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedWaveDriver driver;
    auto window = std::make_unique<TVuForm>();
    window->TestTimer->stop();
    form = window.get();
    MakeMusic();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
