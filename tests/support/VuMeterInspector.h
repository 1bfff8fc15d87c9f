// Read access to a meter's private state, for tests.
#pragma once

#include "VuMeter.h"

// An aggregate over a const meter, which must outlive it. Getters returning references or pointers
// show the meter's live state, so copy a value that is to be compared across a change.
struct VuMeterInspector {
    using TBitmap = platform::TBitmap;
    using TColor = platform::TColor;
    using WAVEFORMATEX = platform::WAVEFORMATEX;

    const TVuMeter& m;
    int Queued() const { return m.FQueued; }
    int CurrentBuffer() const { return m.FCurrentBuffer; }
    bool Active() const { return m.FActive; }
    bool DeviceOpen() const { return m.FDeviceOpen; }
    bool Recording() const { return m.FRecording; }
    const QString& LastError() const { return m.FLastError; }
    const WAVEFORMATEX& Format() const { return m.FWaveFormat; }
    int BufferSize() const { return m.FBufferSize; }
    // The index is passed straight to the array here and in the other indexed getters, so the
    // caller keeps it in range.
    const char* Buffer(int slot) const { return m.FBuffers[slot]; }
    int Top() const { return m.FTopSegment; }
    float Threshold(int row) const { return m.FThresholds[row]; }
    TColor Lit(int row) const { return m.FLitColors[row]; }
    TColor Dim(int row) const { return m.FDimColors[row]; }
    int LitIndex(int column) const { return m.FLitIndex[column]; }
    double Hold(int column) const { return m.FPeakHold[column]; }
    int Column(int i) const { return m.FColumns[i]; }
    // Dereferences the pointer, so the meter must already have its bitmap.
    const TBitmap& Bitmap() const { return *m.FBitmap; }
};
