// Read and write access to the window's private state, for tests.
#pragma once

#include "VuUnit.h"
#include "platform/raster/Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

// Holds a reference, so the form must outlive the inspector. The non-const pointers lead into the
// form's own data, and a test that writes through them changes what the form uses next.
struct VuFormInspector {
    TVuForm& f;
    double InputPeak() const { return f.FInputPeak; }
    int DrawMode() const { return f.FDrawMode; }
    std::int32_t MixerFound() const { return f.FMixerFound; }
    std::uint32_t Volume() const { return f.FVolume; }
    const void* Player() const { return f.FPlayer; }
    float* Left() { return f.FSamples.Left; }
    float* Right() { return f.FSamples.Right; }
    std::int32_t* SpecLeft() { return f.FSpecLeft; }
    std::int32_t* SpecRight() { return f.FSpecRight; }
    // Copies the bins, all of the left channel before the right, so a test can compare the result
    // with a later one after the form has moved on.
    std::vector<std::int32_t> Bins() const {
        std::vector<std::int32_t> bins(std::begin(f.FSpecLeft), std::end(f.FSpecLeft));
        bins.insert(bins.end(), std::begin(f.FSpecRight), std::end(f.FSpecRight));
        return bins;
    }
    void ClearBins() {
        std::fill(std::begin(f.FSpecLeft), std::end(f.FSpecLeft), 0);
        std::fill(std::begin(f.FSpecRight), std::end(f.FSpecRight), 0);
    }
    const platform::TBitmap* Bitmap() const { return f.FBitmap; }
};
