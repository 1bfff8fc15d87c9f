// The one main of the benchmark programs: the application object, on the offscreen platform unless
// QT_QPA_PLATFORM names another, around Google Benchmark's runner. One iteration of a per-buffer
// benchmark handles one captured buffer, so its time is the time per buffer.
#include "platform/widgets/Application.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::TApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
