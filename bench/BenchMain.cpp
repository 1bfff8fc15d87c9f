// The one main of the benchmark programs: the application object, on the offscreen platform unless
// QT_QPA_PLATFORM names another, around Google Benchmark's runner. One iteration of a per-buffer
// benchmark handles one captured buffer, so its time is the time per buffer.
#include "platform/widgets/Application.h"

#include <benchmark/benchmark.h>

#include <clocale>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::TApplication application(argc, argv);
    // libmpv refuses a locale whose numbers are not written as in C; the application object has
    // just set the user's.
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
