// Read and write access to the window's private state, for tests.
#pragma once

#include "VuUnit.h"

struct VuFormInspector {
    TVuForm& f;
    double InputPeak() const { return f.FInputPeak; }
    int DrawMode() const { return f.FDrawMode; }
    std::int32_t MixerFound() const { return f.FMixerFound; }
    std::uint32_t Volume() const { return f.FVolume; }
    const void* Player() const { return f.FPlayer; }
};
